// What kestrune-cli says about itself: the whole help (--help), one command's help (help COMMAND,
// COMMAND --help) and the hint after bad usage.
#pragma once

#include <optional>
#include <string>

#include "cli/CliOptions.h"

namespace kestrune::cli {

// Usage of every command, what they do, every option, the exit codes and the code-page names.
std::string FullHelp();
// One command's usage, what it does and its options.
std::string CommandHelp(TCommand command);
// The one line after a usage error's message: where to read more.
std::string UsageHint(std::optional<TCommand> command);

}  // namespace kestrune::cli
