// The modification time and Unix permissions an entry carries: read to restore them on the files
// extraction writes, and written from a file's status when an archive is made.
#pragma once

#include <cstdint>
#include <optional>

#include "archive/ZipRecords.h"
#include "platform/DosTime.h"
#include "platform/FileAttributes.h"

namespace kestrune {

// The high byte of "version made by" names the system that made the entry (APPNOTE 4.4.2.2).
constexpr uint8_t kMadeOnUnix = 3;

// The extended timestamp's modification time when the entry has one, else its MS-DOS time taken
// as local time (through the converter, where one is given); none when neither holds a time.
std::optional<int64_t> EntryModificationTime(const TZipHeader& header, TDosTimeConverter* converter = nullptr);

// The permission bits an extracted file or folder gets when the entry was made on Unix as a
// regular file or a folder: its mode without setuid, setgid and sticky, masked by `umask`. None
// otherwise (it keeps what it was created with, 0666 or 0777 less the umask).
std::optional<uint32_t> EntryPermissions(const TZipHeader& header, uint32_t umask);

// Whether the entry was made on Unix as a symbolic link: its data is the link's target.
bool IsSymbolicLinkEntry(const TZipHeader& header);

// Marks the header as made on Unix and stores the file's mode in the high half of the external
// attributes and its modification time in an extended timestamp (replacing one already there).
void SetUnixAttributes(TZipHeader& header, const TFileStatus& status);

}  // namespace kestrune
