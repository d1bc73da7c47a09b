#include "platform/Stream.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/RawBuffer.h"

namespace kestrune {

namespace {
// Large enough that a copy costs few system calls, small enough to stay in cache.
constexpr int64_t kCopyBlockSize = 256 * 1024;
}  // namespace

int64_t TStream::Size() {
    const int64_t position = Position();
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    SetPosition(position);
    return size;
}

void TStream::SetSize(int64_t) { throw EWriteError(); }

int64_t TStream::SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position : size;
    return std::max<int64_t>(0, base + offset);
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const int64_t got = Read(out, count);
        if (got <= 0) throw EReadError();
        out += got;
        count -= got;
    }
}

int64_t TStream::ReadFully(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    while (got < count) {
        const int64_t n = Read(out + got, count - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const int64_t put = Write(in, count);
        if (put <= 0) throw EWriteError();
        in += put;
        count -= put;
    }
}

void TStream::CopyFrom(TStream& source, int64_t count, const std::function<void(int64_t)>& onBlock) {
    TRawBuffer block(static_cast<size_t>(std::clamp<int64_t>(count, 0, kCopyBlockSize)));
    while (count > 0) {
        const int64_t want = std::min<int64_t>(count, static_cast<int64_t>(block.size()));
        const int64_t got = source.ReadFully(block.data(), want);
        WriteBuffer(block.data(), got);
        if (got < want) throw EReadError();
        count -= got;
        if (onBlock) onBlock(got);
    }
}

}  // namespace kestrune
