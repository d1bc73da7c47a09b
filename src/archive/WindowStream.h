// A window onto a stretch of the archive stream: an entry's compressed bytes and nothing else.
#pragma once

#include <cstdint>

#include "platform/Stream.h"

namespace kestrune {

// Reads the Length bytes of Archive that begin at Start, as a stream of its own whose position 0
// is Start. It keeps its own position and moves the archive stream to it before each read, so
// other use of the archive stream in between does not disturb it; reading past the window's end
// gives 0. It never owns the archive stream. Writing throws EWriteError.
class TWindowStream : public TStream {
public:
    TWindowStream(TStream& Archive, int64_t Start, int64_t Length);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return length_; }

private:
    TStream& archive_;
    int64_t start_;
    int64_t length_;
    int64_t position_ = 0;
};

}  // namespace kestrune
