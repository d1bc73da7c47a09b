// Method 12: bzip2 data, decoded by libbz2.
#pragma once

#include <bzlib.h>

#include "archive/DecompressionStream.h"

namespace kestrune {

// One bzip2 stream over the archive stream (see TDecompressionStream for how it reads and ends).
// Damaged data raises EZDecompressionError "data error".
class TBZip2DecompressionStream : public TDecompressionStream {
public:
    explicit TBZip2DecompressionStream(TStream& archive, int64_t compressedSizeHint = 0);
    ~TBZip2DecompressionStream() override;

private:
    size_t Decode(uint8_t* out, size_t count) override;

    bz_stream bzstream_{};
};

}  // namespace kestrune
