// What `kestrune-cli --version` prints.
#pragma once

#include <string>

namespace kestrune::cli {

// "kestrune-cli <version> (ICU <version>, zlib <version>)\n", with the versions of the ICU and
// zlib libraries loaded at run time, which decide how names are decoded and data inflated.
std::string VersionText();

}  // namespace kestrune::cli
