// `extract --stdout`: the selected entries' data, checked, written one after the other to
// standard output, as unzip -p does; nothing is created on disk.
#pragma once

#include "cli/CliOptions.h"

namespace kestrune::cli {

// Refuses (exit 1) when standard output is a terminal, unless --force. Folders are passed over.
// An entry whose size or CRC-32 turns out wrong has already been written when that is known: the
// failure is reported after its data and the next entry follows; then the exit status is 1.
int RunExtractToStdout(const TOptions& options);

}  // namespace kestrune::cli
