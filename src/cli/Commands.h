// The commands of kestrune-cli. Each returns the process exit code; failures of the engine
// travel out as exceptions, which main prints.
#pragma once

#include "cli/CliOptions.h"

namespace kestrune::cli {

int RunList(const TOptions& options);
int RunExtract(const TOptions& options);
int RunTest(const TOptions& options);
int RunCreate(const TOptions& options);

}  // namespace kestrune::cli
