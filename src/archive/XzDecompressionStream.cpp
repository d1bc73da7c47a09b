#include "archive/XzDecompressionStream.h"

namespace kestrune {

namespace {
// The dictionary and liblzma's own tables, which stay below a mebibyte.
constexpr uint64_t kMemoryLimit = kLargestLzmaDictionary + (uint64_t(1) << 20);
}  // namespace

TXzDecompressionStream::TXzDecompressionStream(TStream& archive, int64_t compressedSizeHint)
    : TLzmaCodecStream(archive, compressedSizeHint) {
    // No LZMA_CONCATENATED: an entry holds one stream, and what follows it is not ours to read.
    const lzma_ret code = lzma_stream_decoder(&lzma_, kMemoryLimit, 0);
    if (code != LZMA_OK) Fail(code);
}

}  // namespace kestrune
