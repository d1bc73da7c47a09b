// `convert`: a copy of an archive whose names are stored so that every tool reads them right:
// as UTF-8 with the UTF-8 flag, or in a chosen code page with an Info-ZIP Unicode Path field
// (0x7075) beside each name that is not ASCII. Names are decoded as `list` decodes them; the
// entries' stored data, times, modes, flags (but bit 11), data descriptors and extra fields (but
// old 0x7075/0x6375 fields) are copied byte for byte, nothing is decompressed or recompressed.
#pragma once

#include "cli/CliOptions.h"

namespace kestrune::cli {

// Plans every entry before anything is written and refuses (exit 1, nothing written) an entry
// under strong or central-directory encryption (flag bits 6, 13), a name or entry comment with
// bytes no encoding decoded, or one the target code page cannot hold. Writes a temporary file
// beside OUTPUT, reads it back (names as planned; every entry's data checked, encrypted ones only
// with a password, else their structure, which it says), then renames it onto OUTPUT. OUTPUT
// naming ARCHIVE itself is refused unless --in-place.
int RunConvert(const TOptions& options);

}  // namespace kestrune::cli
