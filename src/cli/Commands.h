// The commands of kestrune-cli. Each returns the process exit code; failures of the engine
// travel out as exceptions, which main prints.
#pragma once

#include <string>

#include "cli/CliOptions.h"
#include "extract/Extraction.h"
#include "platform/Exceptions.h"

namespace kestrune::cli {

// "kestrune-cli: <entry>: <reason>" for an entry that failed, the entry shown escaped.
std::string EntryFailureLine(const TEntryResult& result);
// "kestrune-cli: <subject>: <message>", or without the subject when the failure has none; both
// escaped for display, since either may carry a name or a path.
std::string FailureLine(const Exception& failure);

int RunExtract(const TOptions& options);
int RunTest(const TOptions& options);
int RunCreate(const TOptions& options);

}  // namespace kestrune::cli
