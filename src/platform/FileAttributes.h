// What the file system keeps beside a file's bytes: its permission bits and modification time,
// read for archiving and restored after extraction; and the process's file-creation mask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

struct TFileStatus {
    uint32_t Mode = 0;              // type and permission bits, as stat gives them
    int64_t ModificationTime = 0;   // seconds since 1970, UTC
    uint64_t Device = 0;            // with Inode, which file it is
    uint64_t Inode = 0;
};

// The status of the file itself (a link is not followed); none when it cannot be read.
std::optional<TFileStatus> FileStatus(const std::u16string& path);

// The process's umask, read without changing it (changing it, even for a moment, would race with
// other threads creating files).
uint32_t ProcessUmask();

// Set on the file itself, never through a link planted at the path. False when the file system
// refuses; the caller decides whether that matters.
bool SetFileModificationTime(const std::u16string& path, int64_t unixTime);
// The permission bits and the time set on a file this process holds open: no path is looked up
// again.
bool SetOpenFilePermissions(int fd, uint32_t mode);
bool SetOpenFileModificationTime(int fd, int64_t unixTime);

}  // namespace kestrune
