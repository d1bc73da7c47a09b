// The commands of kestrune-cli. Each returns the process exit code; failures of the engine
// travel out as exceptions, which main prints.
#pragma once

#include <string>
#include <string_view>

#include "cli/CliOptions.h"
#include "extract/Extraction.h"
#include "platform/Exceptions.h"

namespace kestrune::cli {

// Text for a terminal, in UTF-8: control characters (C0, DEL, C1) shown as escapes ("\x1b",
// "\u009b") so that a name cannot move the cursor, ring the bell or break a line.
std::string Printable(std::u16string_view text);
// "kestrune-cli: <entry>: <reason>" for an entry that failed.
std::string EntryFailureLine(const TEntryResult& result);
// "kestrune-cli: <subject>: <message>", or without the subject when the failure has none.
std::string FailureLine(const Exception& failure);

int RunList(const TOptions& options);
int RunExtract(const TOptions& options);
int RunTest(const TOptions& options);
int RunCreate(const TOptions& options);

}  // namespace kestrune::cli
