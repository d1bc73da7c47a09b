#include "archive/LzmaCodecStream.h"

#include "platform/Exceptions.h"

namespace kestrune {

TLzmaCodecStream::~TLzmaCodecStream() { lzma_end(&lzma_); }

void TLzmaCodecStream::Fail(lzma_ret code) {
    // liblzma has no message texts of its own: these are the ones the xz tool prints.
    switch (code) {
        case LZMA_MEM_ERROR: throw EZDecompressionError(u"Cannot allocate memory");
        case LZMA_MEMLIMIT_ERROR: throw EZDecompressionError(u"Memory usage limit reached");
        case LZMA_FORMAT_ERROR: throw EZDecompressionError(u"File format not recognized");
        case LZMA_OPTIONS_ERROR: throw EZDecompressionError(u"Unsupported options");
        case LZMA_DATA_ERROR: throw EZDecompressionError(u"Compressed data is corrupt");
        case LZMA_BUF_ERROR: throw EZDecompressionError(u"Unexpected end of input");
        default: throw EZDecompressionError(u"Internal error (bug)");
    }
}

size_t TLzmaCodecStream::Decode(uint8_t* out, size_t count) {
    const auto input = Input();
    lzma_.next_in = input.data();
    lzma_.avail_in = input.size();
    lzma_.next_out = out;
    lzma_.avail_out = count;
    // LZMA_RUN, never LZMA_FINISH: the end of the data is found by the codec, not by the input.
    const lzma_ret code = lzma_code(&lzma_, LZMA_RUN);
    Consume(input.size() - lzma_.avail_in);
    if (code == LZMA_STREAM_END) EndData();
    else if (code != LZMA_OK && code != LZMA_BUF_ERROR) Fail(code);
    return count - lzma_.avail_out;
}

}  // namespace kestrune
