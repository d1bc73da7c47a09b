// Method 93: one Zstandard frame, decoded by libzstd.
#pragma once

#include <zstd.h>

#include "archive/DecompressionStream.h"

namespace kestrune {

// Ends with the first frame. Windows up to libzstd's default limit (128 MiB) are accepted, as
// the zstd tool does without --memory. Damaged data raises EZDecompressionError with libzstd's
// text ("Data corruption detected"). See TDecompressionStream for how it reads and ends.
class TZstdDecompressionStream : public TDecompressionStream {
public:
    explicit TZstdDecompressionStream(TStream& archive, int64_t compressedSizeHint = 0);
    ~TZstdDecompressionStream() override;

private:
    size_t Decode(uint8_t* out, size_t count) override;

    ZSTD_DStream* zstream_;
};

}  // namespace kestrune
