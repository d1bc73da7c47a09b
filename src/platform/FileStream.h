// A buffered file stream. The central directory is read a field at a time and headers are
// written the same way, so small reads and writes must be served from memory, not the kernel.
#pragma once

#include <memory>
#include <string>

#include "platform/RawBuffer.h"
#include "platform/Stream.h"

namespace kestrune {

enum class TFileMode {
    fmOpenRead,       // an existing file, read only
    fmOpenReadWrite,  // an existing file, read and write
    fmCreate,         // created, or emptied when it exists; read and write
    // Created afresh: whatever non-folder stands at the path (a file, a symbolic or hard link)
    // is removed first, and the new file is made without following links, so nothing that stood
    // there is written through. Read and write.
    fmReplace,
    // Created only when nothing stands at the path; read and write.
    fmCreateNew,
};

class TFileStream : public TStream {
public:
    // Throws EFOpenError ("ファイル %1 は開けません。 %2 ") or, for the creating modes, EFCreateError
    // ("ファイル "%1" を作成できません。%2"), with the full path and the system's error text;
    // EArgumentException for a name holding NUL.
    TFileStream(const std::u16string& fileName, TFileMode mode);
    // Writes what is still buffered; a failure here is lost, so call Flush() where it matters.
    ~TFileStream() override;

    // A new, empty file with a name of its own in Target's folder (Target's name and a unique
    // suffix), so that renaming it onto Target later replaces Target in one step. Read and write,
    // with the permission bits of the file Target names when there is one (a replaced private
    // file stays private), else those a file created anew gets. Throws EFCreateError naming Target.
    static std::unique_ptr<TFileStream> CreateTemporaryBeside(const std::u16string& Target);
    // A stream over a descriptor that it takes over (and closes); FileName names it in messages.
    static std::unique_ptr<TFileStream> Adopt(int fd, std::u16string FileName);
    // A regular file that the caller has just looked at, opened for reading with the size it saw:
    // without waiting for a writer when a FIFO was put at the path since (its reads then end at
    // once), and unless ThroughLink, never through a symbolic link put there. Throws EFOpenError
    // as the constructor does.
    static std::unique_ptr<TFileStream> OpenListedFile(const std::u16string& FileName, int64_t Size, bool ThroughLink);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;

    // Writes buffered bytes to the file. Write errors throw EWriteError
    // "ファイル "%1" に書き込めません。%2" with the full path and the system's error text.
    void Flush();
    const std::u16string& FileName() const { return fileName_; }
    int Descriptor() const { return fd_; }
    // Permission bits and modification time set on the open file itself, after a Flush (a later
    // write would move the time again). False when the file system refuses.
    bool SetPermissions(uint32_t mode);
    bool SetModificationTime(int64_t unixTime);

private:
    TFileStream(std::u16string fileName, int fd) : fileName_(std::move(fileName)), fd_(fd) {}
    void DropBuffer();
    [[noreturn]] void ThrowWriteError(int error) const;
    int64_t ReadDirect(void* buffer, int64_t count);

    std::u16string fileName_;
    int fd_ = -1;
    uint8_t* Buffer();  // allocated at the first buffered read or write

    TRawBuffer buffer_;
    int64_t bufferStart_ = 0;   // file offset of buffer_[0]
    int64_t bufferLength_ = 0;  // valid bytes in buffer_
    bool dirty_ = false;        // buffer_ holds bytes not yet written
    int64_t position_ = 0;
    int64_t fileSize_ = 0;      // size on disk, not counting a dirty buffer
};

}  // namespace kestrune
