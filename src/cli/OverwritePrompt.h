// The overwrite question on the terminal, one existing file at a time.
#pragma once

#include "extract/Extraction.h"

namespace kestrune::cli {

// Asks on standard error and reads the answer from standard input: [y]es, [n]o, [A]ll, [N]one,
// [r]ename (then the new name), anything else asks again; the end of input aborts.
TOverwriteAnswer AskOverwriteOnTerminal(const TOverwriteQuestion& question, std::u16string& newName);

}  // namespace kestrune::cli
