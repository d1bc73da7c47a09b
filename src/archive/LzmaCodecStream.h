// The part of the LZMA (method 14) and XZ (method 95) streams that drives liblzma.
#pragma once

#include <lzma.h>

#include "archive/DecompressionStream.h"

namespace kestrune {

// liblzma sets aside an LZMA dictionary whole before decoding, at the size the data asks for. The
// largest 7-Zip writes is 1.5 GiB; a larger request comes from a damaged or hostile archive.
constexpr uint64_t kLargestLzmaDictionary = uint64_t(1536) << 20;

// Decodes through an lzma_stream that a subclass has set up; damaged data raises
// EZDecompressionError with the text xz prints for the fault ("Compressed data is corrupt").
class TLzmaCodecStream : public TDecompressionStream {
public:
    ~TLzmaCodecStream() override;

protected:
    using TDecompressionStream::TDecompressionStream;

    size_t Decode(uint8_t* out, size_t count) override;
    // Raises EZDecompressionError for a failing liblzma result.
    [[noreturn]] static void Fail(lzma_ret code);

    lzma_stream lzma_ = LZMA_STREAM_INIT;
};

}  // namespace kestrune
