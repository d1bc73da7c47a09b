// What the file system keeps beside a file's bytes: its kind, permission bits, modification time,
// size and identity (device and inode), read for archiving, and the bits and time restored after
// extraction; and the process's file-creation mask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

struct TFileStatus {
    uint32_t Mode = 0;              // type and permission bits, as stat gives them
    int64_t ModificationTime = 0;   // seconds since 1970, UTC
    int64_t Size = 0;               // bytes of a regular file; a link's target length
    // Together they name one file on the machine, whatever path reaches it.
    uint64_t Device = 0;
    uint64_t Inode = 0;

    bool SameFileAs(const TFileStatus& other) const { return Device == other.Device && Inode == other.Inode; }
};

// The kinds of file a folder can hold, from the type bits of a mode.
enum class TFileKind { Regular, Folder, SymbolicLink, Fifo, Socket, CharacterDevice, BlockDevice, Unknown };
TFileKind KindOf(const TFileStatus& status);

// The status of the file itself (a link is not followed); none when it cannot be read.
std::optional<TFileStatus> FileStatus(const std::u16string& path);
// The status of the entry `name` of the open folder `folderFd`, a link not followed; none when
// it is gone, with errno telling why.
std::optional<TFileStatus> FileStatusAt(int folderFd, const char* name);
// The status of a file this process holds open.
std::optional<TFileStatus> OpenFileStatus(int fd);
// The status of what the path leads to, links followed; none when it cannot be read (a dangling
// link among others).
std::optional<TFileStatus> LinkedFileStatus(const std::u16string& path);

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
