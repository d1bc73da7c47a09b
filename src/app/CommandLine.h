// The window's own options, answered before any window or display is needed: `kestrune --help`
// and `kestrune --version` print and end. Any other first argument names the archive, so only
// these exact words count.
#pragma once

#include <optional>
#include <string>

namespace kestrune {

// What to print and exit 0 for, when the first argument (or none) asks for it.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv);

}  // namespace kestrune
