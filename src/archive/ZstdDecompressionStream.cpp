#include "archive/ZstdDecompressionStream.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace kestrune {

TZstdDecompressionStream::TZstdDecompressionStream(TStream& archive, int64_t compressedSizeHint)
    : TDecompressionStream(archive, compressedSizeHint), zstream_(ZSTD_createDStream()) {
    if (zstream_ == nullptr) throw EZDecompressionError(u"Allocation error : not enough memory");
}

TZstdDecompressionStream::~TZstdDecompressionStream() { ZSTD_freeDStream(zstream_); }

size_t TZstdDecompressionStream::Decode(uint8_t* out, size_t count) {
    const auto input = Input();
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer output{out, count, 0};
    const size_t code = ZSTD_decompressStream(zstream_, &output, &in);
    Consume(in.pos);
    if (ZSTD_isError(code)) throw EZDecompressionError(Utf8ToUtf16(ZSTD_getErrorName(code)));
    // 0: the frame is complete and all its output has been handed out.
    if (code == 0) EndData();
    return output.pos;
}

}  // namespace kestrune
