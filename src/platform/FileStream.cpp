#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace kestrune {

namespace {
constexpr size_t kBufferSize = 64 * 1024;

std::u16string SystemErrorText(int error) { return Utf8ToUtf16(std::strerror(error)); }

int OpenFlags(TFileMode mode) {
    switch (mode) {
        case TFileMode::fmOpenRead: return O_RDONLY;
        case TFileMode::fmOpenReadWrite: return O_RDWR;
        case TFileMode::fmCreate: return O_RDWR | O_CREAT | O_TRUNC;
        case TFileMode::fmReplace:
        case TFileMode::fmCreateNew: return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    return O_RDONLY;
}

bool Creates(TFileMode mode) { return mode != TFileMode::fmOpenRead && mode != TFileMode::fmOpenReadWrite; }
}  // namespace

TFileStream::TFileStream(const std::u16string& fileName, TFileMode mode)
    : fileName_(fileName) {
    if (fileName.find(u'\0') != std::u16string::npos) throw EArgumentException();  // the kernel would cut the name there
    const std::string path = Utf16ToUtf8(fileName);
    fd_ = ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
    // Something is there already (a fresh extraction seldom meets one, so the unlink is not paid
    // for every file). Unlinking takes away a planted link itself, never its target; a folder
    // stays (EISDIR) and the second exclusive open fails on it.
    if (fd_ < 0 && errno == EEXIST && mode == TFileMode::fmReplace) {
        ::unlink(path.c_str());
        fd_ = ::open(path.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
    }
    // A created file is empty, and creating over a folder already fails with EISDIR; an opened
    // one needs its size, and a folder must be refused by hand (reading one opens fine).
    if (fd_ >= 0 && !Creates(mode)) {
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            errno = EISDIR;
        } else {
            fileSize_ = info.st_size;
        }
    }
    if (fd_ < 0) {
        const std::u16string full = ExpandFileName(fileName), why = SystemErrorText(errno);
        if (Creates(mode))
            throw EFCreateError(PlatformMessages::kCannotCreate, {full, why});
        throw EFOpenError(PlatformMessages::kCannotOpen, {full, why});
    }
}

std::unique_ptr<TFileStream> TFileStream::CreateTemporaryBeside(const std::u16string& Target) {
    if (Target.find(u'\0') != std::u16string::npos) throw EArgumentException();
    std::string name = Utf16ToUtf8(Target) + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw EFCreateError(PlatformMessages::kCannotCreate, {ExpandFileName(Target), SystemErrorText(errno)});
    // mkstemp makes the file private (0600); the archive is to look like the file it replaces, or
    // like any file made anew.
    struct stat replaced {};
    const bool replacing = ::stat(Utf16ToUtf8(Target).c_str(), &replaced) == 0;
    ::fchmod(fd, replacing ? replaced.st_mode & 0777 : 0666 & ~ProcessUmask());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<TFileStream>(new TFileStream(Utf8ToUtf16(name), fd));
}

std::unique_ptr<TFileStream> TFileStream::Adopt(int fd, std::u16string FileName) {
    return std::unique_ptr<TFileStream>(new TFileStream(std::move(FileName), fd));
}

std::unique_ptr<TFileStream> TFileStream::OpenListedFile(const std::u16string& FileName, int64_t Size, bool ThroughLink) {
    if (FileName.find(u'\0') != std::u16string::npos) throw EArgumentException();
    const int fd = ::open(Utf16ToUtf8(FileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (ThroughLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const std::u16string why = SystemErrorText(errno);
        throw EFOpenError(PlatformMessages::kCannotOpen, {ExpandFileName(FileName), why});
    }
    std::unique_ptr<TFileStream> stream(new TFileStream(FileName, fd));
    stream->fileSize_ = Size;
    return stream;
}

TFileStream::~TFileStream() {
    try {
        Flush();
    } catch (...) {
        // Destructors must not throw; callers that care about the last write call Flush().
    }
    ::close(fd_);
}

bool TFileStream::SetPermissions(uint32_t mode) { return SetOpenFilePermissions(fd_, mode); }

bool TFileStream::SetModificationTime(int64_t unixTime) { return SetOpenFileModificationTime(fd_, unixTime); }

void TFileStream::Flush() {
    if (!dirty_) return;
    int64_t done = 0;
    while (done < bufferLength_) {
        const ssize_t put = ::pwrite(fd_, Buffer() + done, size_t(bufferLength_ - done), bufferStart_ + done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            DropBuffer();
            ThrowWriteError(error);
        }
        done += put;
    }
    fileSize_ = std::max(fileSize_, bufferStart_ + bufferLength_);
    DropBuffer();
}

void TFileStream::ThrowWriteError(int error) const {
    throw EWriteError(PlatformMessages::kCannotWrite, {ExpandFileName(fileName_), SystemErrorText(error)});
}

uint8_t* TFileStream::Buffer() {
    if (buffer_.empty()) buffer_ = TRawBuffer(kBufferSize);
    return buffer_.data();
}

void TFileStream::DropBuffer() {
    dirty_ = false;
    bufferLength_ = 0;
}

int64_t TFileStream::ReadDirect(void* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, static_cast<uint8_t*>(buffer) + done, size_t(count - done), position_ + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError();
        if (got == 0) break;
        done += got;
        // A short read that reaches the known end of the file: asking again would only hear so.
        if (position_ + done >= fileSize_ && done < count) break;
    }
    return done;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (dirty_) Flush();
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const bool inBuffer = position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_;
        if (inBuffer) {
            const int64_t n = std::min(count - done, bufferStart_ + bufferLength_ - position_);
            std::memcpy(out + done, Buffer() + (position_ - bufferStart_), size_t(n));
            done += n;
            position_ += n;
            continue;
        }
        if (count - done >= int64_t(kBufferSize)) {  // large reads bypass the buffer
            const int64_t n = ReadDirect(out + done, count - done);
            position_ += n;
            return done + n;
        }
        bufferStart_ = position_;
        bufferLength_ = ReadDirect(Buffer(), int64_t(kBufferSize));
        if (bufferLength_ == 0) break;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Inside the bytes not yet written or right after them, with room: into the buffer. Writing
    // an archive rewrites each local header once its data is written; while header and data are
    // still in the buffer that costs no system call, so small entries go out 64 KiB at a time.
    const int64_t offset = position_ - bufferStart_;
    if (dirty_ && offset >= 0 && offset <= bufferLength_ && offset + count <= int64_t(kBufferSize)) {
        std::memcpy(Buffer() + offset, buffer, size_t(count));
        bufferLength_ = std::max(bufferLength_, offset + count);
        position_ += count;
        return count;
    }
    Flush();
    DropBuffer();
    bufferStart_ = position_;
    if (count >= int64_t(kBufferSize)) {  // large writes go straight to the file
        int64_t done = 0;
        while (done < count) {
            const ssize_t put = ::pwrite(fd_, static_cast<const uint8_t*>(buffer) + done, size_t(count - done), position_ + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) ThrowWriteError(put < 0 ? errno : ENOSPC);
            done += put;
        }
        position_ += count;
        fileSize_ = std::max(fileSize_, position_);
        return count;
    }
    std::memcpy(Buffer() + bufferLength_, buffer, size_t(count));
    bufferLength_ += count;
    dirty_ = true;
    position_ += count;
    return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    position_ = SeekTarget(offset, origin, position_, Size());
    return position_;
}

int64_t TFileStream::Size() {
    return dirty_ ? std::max(fileSize_, bufferStart_ + bufferLength_) : fileSize_;
}

void TFileStream::SetSize(int64_t newSize) {
    Flush();
    DropBuffer();
    if (::ftruncate(fd_, newSize) != 0) ThrowWriteError(errno);
    fileSize_ = newSize;
    position_ = std::min(position_, newSize);
}

}  // namespace kestrune
