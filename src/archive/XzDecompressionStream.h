// Method 95: one .xz stream, decoded by liblzma.
#pragma once

#include "archive/LzmaCodecStream.h"

namespace kestrune {

// Ends with the first .xz stream; its checks (CRC-32, CRC-64, SHA-256) are verified on the way.
// See TDecompressionStream for how it reads and ends.
class TXzDecompressionStream : public TLzmaCodecStream {
public:
    explicit TXzDecompressionStream(TStream& archive, int64_t compressedSizeHint = 0);
};

}  // namespace kestrune
