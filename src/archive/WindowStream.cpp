#include "archive/WindowStream.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace kestrune {

TWindowStream::TWindowStream(TStream& Archive, int64_t Start, int64_t Length)
    : archive_(Archive), start_(Start), length_(std::max<int64_t>(0, Length)) {}

int64_t TWindowStream::Read(void* buffer, int64_t count) {
    const int64_t want = std::min(count, length_ - position_);
    if (want <= 0) return 0;
    archive_.SetPosition(start_ + position_);
    const int64_t got = archive_.Read(buffer, want);
    if (got > 0) position_ += got;
    return std::max<int64_t>(got, 0);
}

int64_t TWindowStream::Write(const void*, int64_t) { throw EWriteError(); }

int64_t TWindowStream::Seek(int64_t offset, TSeekOrigin origin) {
    position_ = std::min(SeekTarget(offset, origin, position_, length_), length_);
    return position_;
}

}  // namespace kestrune
