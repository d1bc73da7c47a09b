// `list`: the entries as a table (with -v, one with every detail), or as one JSON object; and the
// entry names the bash completion offers.
#pragma once

#include "cli/CliOptions.h"

namespace kestrune::cli {

int RunList(const TOptions& options);

// Prints each entry name of ARCHIVE on its own line, quoted for bash and written as a pattern that
// matches only that name; prints nothing for an archive of more than kMaxCompletedNames entries.
int RunCompleteNames(const TOptions& options);
inline constexpr int kMaxCompletedNames = 5000;

}  // namespace kestrune::cli
