#include "archive/DecryptionStream.h"

#include <algorithm>

#include "archive/ZipRecords.h"

namespace kestrune {

void ReadEncryptionFields(TStream& source, uint8_t* out, int64_t count) {
    if (source.ReadFully(out, count) != count) throw EZipException(ZipMessages::kReadError);
}

TDecryptionStream::TDecryptionStream(TStream& source, int64_t size)
    : source_(source), sourcePosition_(source.Position()), size_(std::max<int64_t>(size, 0)) {}

int64_t TDecryptionStream::Read(void* buffer, int64_t count) {
    const int64_t want = std::min(count, size_ - position_);
    if (want <= 0) return 0;
    source_.SetPosition(sourcePosition_);
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t got = source_.ReadFully(out, want);
    sourcePosition_ += got;
    position_ += got;
    Decrypt(out, size_t(got));
    if (position_ == size_) AtEndOfData(source_);
    return got;
}

int64_t TDecryptionStream::Write(const void*, int64_t) { throw EZipException(ZipMessages::kNotOpenForWrite); }

int64_t TDecryptionStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t target = SeekTarget(offset, origin, position_, size_);
    if (target < position_) throw EZipException(ZipMessages::kReadError);
    uint8_t scratch[4096];
    while (position_ < target)
        if (Read(scratch, std::min<int64_t>(target - position_, sizeof scratch)) == 0) break;
    return position_;
}

}  // namespace kestrune
