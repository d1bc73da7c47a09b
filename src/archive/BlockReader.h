// Reads a stream on in large blocks and hands out the next bytes as a span into its buffer, so
// that many small records (central headers) are parsed in place rather than read field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/RawBuffer.h"
#include "platform/Stream.h"

namespace kestrune {

class TBlockReader {
public:
    // blockSize bounds the longest span Take can hand out whole. Reads stop at the stream
    // position readsUpTo unless a Take asks for bytes beyond it.
    TBlockReader(TStream& stream, size_t blockSize, int64_t readsUpTo = INT64_MAX);

    // The next count bytes (fewer only where the stream ends); valid until the next Take.
    std::span<const uint8_t> Take(size_t count);
    // The stream position of the next byte Take would hand out.
    int64_t Position() const { return streamPosition_ - int64_t(end_ - at_); }
    // Leaves the stream standing at Position(), for readers that go on without this one.
    void ReturnUnread();

private:
    TStream& stream_;
    TRawBuffer buffer_;
    size_t at_ = 0, end_ = 0;
    int64_t streamPosition_;
    int64_t readsUpTo_;
};

}  // namespace kestrune
