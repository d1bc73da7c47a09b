#include "archive/EntryCheckStream.h"

#include <algorithm>

#include "archive/Crc32.h"
#include "archive/ZipRecords.h"

namespace kestrune {

TEntryCheckStream::TEntryCheckStream(std::vector<std::unique_ptr<TStream>> Layers, uint64_t ExpectedSize, bool CheckCrc,
                                     uint32_t ExpectedCrc)
    : layers_(std::move(Layers)), expectedSize_(ExpectedSize), checkCrc_(CheckCrc), expectedCrc_(ExpectedCrc) {}

TEntryCheckStream::~TEntryCheckStream() {
    while (!layers_.empty()) layers_.pop_back();
}

int64_t TEntryCheckStream::Read(void* buffer, int64_t count) {
    const uint64_t left = expectedSize_ - delivered_;
    if (left == 0) {
        CheckEnd();
        return 0;
    }
    const int64_t want = int64_t(std::min<uint64_t>(uint64_t(std::max<int64_t>(count, 0)), left));
    if (want == 0) return 0;
    const int64_t got = layers_.back()->Read(buffer, want);
    if (got <= 0) return 0;
    crc_ = Crc32(crc_, buffer, size_t(got));
    delivered_ += uint64_t(got);
    if (delivered_ == expectedSize_) CheckEnd();
    return got;
}

void TEntryCheckStream::CheckEnd() {
    if (endChecked_) return;
    endChecked_ = true;
    // Data past the size (a deflate stream that goes on, stored bytes the sizes disagree on) would
    // be silently cut off: a damaged entry, not a shorter one.
    uint8_t beyond;
    if (layers_.back()->Read(&beyond, 1) > 0) throw EZipException(ZipMessages::kSizeMismatch);
    if (checkCrc_ && crc_ != expectedCrc_) throw EZipException(ZipMessages::kCrcMismatch);
}

void TEntryCheckStream::Finish() {
    if (delivered_ < expectedSize_) throw EReadError();
    CheckEnd();
}

int64_t TEntryCheckStream::Write(const void*, int64_t) { throw EWriteError(); }

int64_t TEntryCheckStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t here = int64_t(delivered_);
    const int64_t target = origin == TSeekOrigin::soCurrent ? here + offset : origin == TSeekOrigin::soBeginning ? offset : -1;
    if (target < here) throw EReadError();
    uint8_t scratch[4096];
    while (int64_t(delivered_) < target)
        if (Read(scratch, std::min<int64_t>(target - int64_t(delivered_), sizeof scratch)) == 0) break;
    return int64_t(delivered_);
}

}  // namespace kestrune
