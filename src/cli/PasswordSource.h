// Where the password of encrypted entries comes from: --password, --password-file, else the
// terminal when the first encrypted entry is met.
#pragma once

#include <optional>
#include <string>

#include "archive/ZipFileEx.h"
#include "cli/CliOptions.h"

namespace kestrune::cli {

// The password a --password-file value names: the file's contents without one final LF or CRLF;
// for "-", one line of standard input, read without echo when it is a terminal. Throws EFOpenError
// naming the file when it cannot be read.
std::string ReadPasswordFile(const std::string& file);

// The password event of an archive: the given password, else the file's, else asked on the
// terminal once for the whole run, also when several archive objects read the archive at the same
// time; none without a terminal. The file is read here, once, so a failure shows before any work.
TPasswordEvent PasswordSource(const TOptions& options);

}  // namespace kestrune::cli
