#include "archive/BZip2DecompressionStream.h"

#include "platform/Exceptions.h"

namespace kestrune {

namespace {
// libbz2 has no message text of its own for a stream: these follow zlib's wording.
std::u16string BZip2Text(int code) {
    switch (code) {
        case BZ_DATA_ERROR: return u"data error";
        case BZ_DATA_ERROR_MAGIC: return u"data error: not bzip2 data";
        case BZ_MEM_ERROR: return u"insufficient memory";
        case BZ_CONFIG_ERROR: return u"libbz2 is misbuilt";
        default: return u"stream error";
    }
}
}  // namespace

TBZip2DecompressionStream::TBZip2DecompressionStream(TStream& archive, int64_t compressedSizeHint)
    : TDecompressionStream(archive, compressedSizeHint) {
    // small = 0: the fast decoder, at most about 3.7 MB for 900 KB blocks.
    const int code = BZ2_bzDecompressInit(&bzstream_, 0, 0);
    if (code != BZ_OK) throw EZDecompressionError(BZip2Text(code));
}

TBZip2DecompressionStream::~TBZip2DecompressionStream() { BZ2_bzDecompressEnd(&bzstream_); }

size_t TBZip2DecompressionStream::Decode(uint8_t* out, size_t count) {
    const auto input = Input();
    bzstream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    bzstream_.avail_in = static_cast<unsigned>(input.size());
    bzstream_.next_out = reinterpret_cast<char*>(out);
    bzstream_.avail_out = static_cast<unsigned>(count);
    const int code = BZ2_bzDecompress(&bzstream_);
    Consume(input.size() - bzstream_.avail_in);
    if (code == BZ_STREAM_END) EndData();
    else if (code != BZ_OK) throw EZDecompressionError(BZip2Text(code));
    return count - bzstream_.avail_out;
}

}  // namespace kestrune
