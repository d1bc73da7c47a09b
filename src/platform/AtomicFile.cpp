#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace kestrune {

namespace {

constexpr int kCreateFlags = O_RDWR | O_CLOEXEC;
// Enough tries that a clash of 48 random bits never ends the run.
constexpr int kHiddenNameTries = 16;

// Whether O_TMPFILE failed because this kernel or file system has no unnamed files.
bool NoUnnamedFilesHere(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

int CreateUnnamed(const TFolder& folder, uint32_t mode) {
    if (FileSystemFallbacks().NoUnnamedFiles) return -1;
    const int fd = ::openat(folder.Fd(), ".", O_TMPFILE | kCreateFlags, mode_t(mode));
    if (fd < 0 && NoUnnamedFilesHere(errno)) errno = EOPNOTSUPP;
    return fd;
}

}  // namespace

TAtomicFile::TAtomicFile(const TFolder& Folder, std::string name, uint32_t Mode)
    : folder_(Folder), name_(std::move(name)), mode_(Mode) {
    int fd = CreateUnnamed(folder_, Mode);
    const uint32_t createMode = Mode & 0600;
    if (fd < 0 && errno != EOPNOTSUPP && !FileSystemFallbacks().NoUnnamedFiles) ThrowCreateError(errno);
    for (int attempt = 0; fd < 0 && attempt < kHiddenNameTries; ++attempt) {
        hidden_ = HiddenTemporaryName();
        fd = ::openat(folder_.Fd(), hidden_.c_str(), kCreateFlags | O_CREAT | O_EXCL | O_NOFOLLOW, mode_t(createMode));
        if (fd < 0 && errno != EEXIST) ThrowCreateError(errno);
    }
    if (fd < 0) ThrowCreateError(EEXIST);
    stream_ = TFileStream::Adopt(fd, folder_.PathOf(name_));
    // The mode the umask and the folder's default ACL left, and the file's identity.
    status_ = OpenFileStatus(fd).value_or(TFileStatus{});
}

TAtomicFile::~TAtomicFile() {
    stream_.reset();
    if (!committed_ && !hidden_.empty()) ::unlinkat(folder_.Fd(), hidden_.c_str(), 0);
}

void TAtomicFile::ThrowCreateError(int error) const {
    throw EFCreateError(PlatformMessages::kCannotCreate, {folder_.PathOf(name_), Utf8ToUtf16(std::strerror(error))});
}

bool TAtomicFile::Commit(TPlacement placement, std::optional<int64_t> Time) {
    if (!prepared_) {
        stream_->Flush();
        // Failures to set these lose no data: the file keeps what it was created with.
        if ((status_.Mode & 07777) != (mode_ & 07777)) stream_->SetPermissions(mode_);
        if (Time) stream_->SetModificationTime(*Time);
        prepared_ = true;
    }
    committed_ = Place(placement);
    return committed_;
}

// An unnamed file gets a name through its /proc link, which needs no capability (unlike
// AT_EMPTY_PATH).
bool TAtomicFile::LinkUnnamed(const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(stream_->Descriptor());
    return ::linkat(AT_FDCWD, self.c_str(), folder_.Fd(), to.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool TAtomicFile::Place(TPlacement placement) {
    const int dir = folder_.Fd();
    const bool keep = placement == TPlacement::KeepExisting;
    if (hidden_.empty()) {
        if (LinkUnnamed(name_)) return true;
        if (errno != EEXIST) ThrowCreateError(errno);
        if (keep) return false;
        // Something has the name: a link under a hidden name, then one rename over it.
        for (int attempt = 0; attempt < kHiddenNameTries && hidden_.empty(); ++attempt) {
            const std::string hidden = HiddenTemporaryName();
            if (LinkUnnamed(hidden)) hidden_ = hidden;
            else if (errno != EEXIST) ThrowCreateError(errno);
        }
        if (hidden_.empty()) ThrowCreateError(EEXIST);
    }
    if (!keep) {
        if (::renameat(dir, hidden_.c_str(), dir, name_.c_str()) != 0) ThrowCreateError(errno);
        return true;
    }
    if (::renameat2(dir, hidden_.c_str(), dir, name_.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) ThrowCreateError(errno);
    // A file system without RENAME_NOREPLACE: a hard link fails on a taken name as well.
    if (::linkat(dir, hidden_.c_str(), dir, name_.c_str(), 0) != 0) {
        if (errno == EEXIST) return false;
        ThrowCreateError(errno);
    }
    ::unlinkat(dir, hidden_.c_str(), 0);
    hidden_.clear();
    return true;
}

}  // namespace kestrune
