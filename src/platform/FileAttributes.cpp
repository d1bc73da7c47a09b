#include "platform/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Text.h"

namespace kestrune {

namespace {
TFileStatus StatusOf(const struct stat& info) {
    return TFileStatus{uint32_t(info.st_mode), int64_t(info.st_mtim.tv_sec), int64_t(info.st_size),
                       uint64_t(info.st_dev), uint64_t(info.st_ino)};
}
}  // namespace

TFileKind KindOf(const TFileStatus& status) {
    switch (status.Mode & S_IFMT) {
        case S_IFREG: return TFileKind::Regular;
        case S_IFDIR: return TFileKind::Folder;
        case S_IFLNK: return TFileKind::SymbolicLink;
        case S_IFIFO: return TFileKind::Fifo;
        case S_IFSOCK: return TFileKind::Socket;
        case S_IFCHR: return TFileKind::CharacterDevice;
        case S_IFBLK: return TFileKind::BlockDevice;
    }
    return TFileKind::Unknown;
}

std::optional<TFileStatus> FileStatus(const std::u16string& path) {
    struct stat info {};
    if (path.find(u'\0') != std::u16string::npos || ::lstat(Utf16ToUtf8(path).c_str(), &info) != 0) return std::nullopt;
    return StatusOf(info);
}

std::optional<TFileStatus> FileStatusAt(int folderFd, const char* name) {
    struct stat info {};
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return StatusOf(info);
}

std::optional<TFileStatus> OpenFileStatus(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return StatusOf(info);
}

std::optional<TFileStatus> LinkedFileStatus(const std::u16string& path) {
    struct stat info {};
    if (path.find(u'\0') != std::u16string::npos || ::stat(Utf16ToUtf8(path).c_str(), &info) != 0) return std::nullopt;
    return StatusOf(info);
}

uint32_t ProcessUmask() {
    // Linux reports it in /proc/self/status since 4.7 as "Umask:\t0022".
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return uint32_t(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    // Without /proc the only way is to set it and put it back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return uint32_t(mask) & 0777;
}

namespace {
struct TModificationTimes {
    struct timespec times[2] = {};
    explicit TModificationTimes(int64_t unixTime) {
        times[0].tv_nsec = UTIME_OMIT;  // the access time stays what reading it made it
        times[1].tv_sec = time_t(unixTime);
    }
};
}  // namespace

bool SetFileModificationTime(const std::u16string& path, int64_t unixTime) {
    const TModificationTimes set(unixTime);
    return ::utimensat(AT_FDCWD, Utf16ToUtf8(path).c_str(), set.times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SetOpenFilePermissions(int fd, uint32_t mode) { return ::fchmod(fd, mode_t(mode)) == 0; }

bool SetOpenFileModificationTime(int fd, int64_t unixTime) {
    const TModificationTimes set(unixTime);
    return ::futimens(fd, set.times) == 0;
}

}  // namespace kestrune
