#include "archive/BlockReader.h"

#include <algorithm>
#include <cstring>

namespace kestrune {

TBlockReader::TBlockReader(TStream& stream, size_t blockSize, int64_t readsUpTo)
    : stream_(stream), buffer_(blockSize), streamPosition_(stream.Position()), readsUpTo_(readsUpTo) {}

std::span<const uint8_t> TBlockReader::Take(size_t count) {
    count = std::min(count, buffer_.size());
    if (end_ - at_ < count) {
        // Keep the unread tail and fill the rest of the block behind it.
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
        while (end_ < count) {
            const int64_t room = int64_t(buffer_.size() - end_);
            const int64_t wanted = std::min(room, std::max(int64_t(count - end_), readsUpTo_ - streamPosition_));
            const int64_t got = stream_.Read(buffer_.data() + end_, wanted);
            if (got <= 0) break;
            end_ += size_t(got);
            streamPosition_ += got;
        }
    }
    const size_t taken = std::min(count, end_ - at_);
    const std::span<const uint8_t> bytes(buffer_.data() + at_, taken);
    at_ += taken;
    return bytes;
}

void TBlockReader::ReturnUnread() {
    stream_.SetPosition(Position());
    streamPosition_ = Position();
    at_ = end_ = 0;
}

}  // namespace kestrune
