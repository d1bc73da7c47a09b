// Raw deflate of a whole entry held in memory, in one call (libdeflate): about twice as fast as
// zlib at its default level, with output no larger. It cannot continue a stream or start from a
// dictionary, so it serves entries read whole; larger ones go through zlib in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Text.h"

struct libdeflate_compressor;

namespace kestrune {

class TWholeDeflater {
public:
    // Throws EZCompressionError when the compressor's memory cannot be had.
    TWholeDeflater();
    ~TWholeDeflater();
    TWholeDeflater(const TWholeDeflater&) = delete;
    TWholeDeflater& operator=(const TWholeDeflater&) = delete;

    // Appends to out the complete raw deflate stream (final block included) of data[0 .. size).
    void DeflateAppend(const uint8_t* data, size_t size, TBytes& out);

private:
    libdeflate_compressor* compressor_;
};

}  // namespace kestrune
