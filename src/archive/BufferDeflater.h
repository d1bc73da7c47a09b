// Raw deflate of a buffer held in memory, in one call (libdeflate): about twice as fast as zlib
// at its default level, with output no larger on the data we measured. It makes whole streams
// only, so a piece of a larger entry is deflated on its own (no history from the piece before)
// and then left open: its final block made an ordinary one, and an empty stored block after it
// brings it to a byte boundary, where the next piece's stream goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/RawBuffer.h"
#include "platform/Text.h"

struct libdeflate_compressor;

namespace kestrune {

class TBufferDeflater {
public:
    // Throws EZCompressionError when the compressor's memory cannot be had.
    TBufferDeflater();
    ~TBufferDeflater();
    TBufferDeflater(const TBufferDeflater&) = delete;
    TBufferDeflater& operator=(const TBufferDeflater&) = delete;

    // Appends to out the raw deflate data of data[0 .. size): a complete stream when last, else
    // one left open for the next piece's. Throws EZCompressionError should the data not decode.
    void DeflateAppend(const uint8_t* data, size_t size, bool last, TBytes& out);

private:
    void LeaveOpen(TBytes& out, size_t start, size_t size);

    libdeflate_compressor* compressor_;
    TRawBuffer decoded_;  // where checking the piece's blocks puts its bytes
};

}  // namespace kestrune
