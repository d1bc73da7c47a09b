// A file that appears under its name only when it is complete. Its bytes go to an unnamed file in
// its folder (O_TMPFILE), or where the file system has none to a hidden temporary name; Commit
// gives it its name in one step. Until then nothing stands under the name, and whatever stood
// there before is untouched; a failure, an exception or a signal leaves nothing (after kill -9 on
// the fallback path, at most a hidden ".kestrune-….tmp").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileStream.h"
#include "platform/Folder.h"

namespace kestrune {

class TAtomicFile {
public:
    // A new file for `name` in Folder, which must outlive it. Nobody else reads an entry meant to
    // be private while it is written: an unnamed file, which no one can open, is created with Mode
    // (its final permission bits) at once; a hidden temporary no more open than 0600 and Mode.
    // Throws EFCreateError naming the file.
    TAtomicFile(const TFolder& Folder, std::string name, uint32_t Mode);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    TFileStream& Stream() { return *stream_; }

    enum class TPlacement { Replace, KeepExisting };
    // Writes what is buffered, sets Mode and Time on the descriptor, then names the file. Replace:
    // one rename over whatever non-folder stands there. KeepExisting: never replaces anything and
    // answers false when the name is taken (the file then goes, as uncommitted). Throws
    // EWriteError for a failed write and EFCreateError when the name cannot be given.
    bool Commit(TPlacement placement, std::optional<int64_t> Time);
    // Another name for a file whose Commit found its name taken; Commit may be called again.
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Name() const { return name_; }
    // Which file it is (device and inode), for telling files this run made from others, and
    // the mode it was created with.
    const TFileStatus& Status() const { return status_; }

private:
    bool LinkUnnamed(const std::string& to);
    bool Place(TPlacement placement);
    [[noreturn]] void ThrowCreateError(int error) const;

    const TFolder& folder_;
    std::string name_;
    uint32_t mode_;
    std::string hidden_;  // the fallback's temporary name; empty for an unnamed file
    std::unique_ptr<TFileStream> stream_;
    TFileStatus status_;
    bool committed_ = false;
    bool prepared_ = false;  // flushed, mode and time set
};

}  // namespace kestrune
