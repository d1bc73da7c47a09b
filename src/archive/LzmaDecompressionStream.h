// Method 14: LZMA in the ZIP form, decoded by liblzma.
#pragma once

#include <array>

#include "archive/DictionaryBudget.h"
#include "archive/LzmaCodecStream.h"
#include "archive/ZipRecords.h"

namespace kestrune {

// The data starts with a 2-byte LZMA SDK version, a 2-byte properties size (always 5) and the 5
// property bytes, then the raw LZMA1 data. With flag bit 1 the data ends with LZMA's end marker;
// without it, after the entry's uncompressed size (the marker may still follow). See
// TDecompressionStream for how it reads and ends.
class TLzmaDecompressionStream : public TLzmaCodecStream {
public:
    // header is the entry's local header: its flag and uncompressed size say where the data ends.
    TLzmaDecompressionStream(TStream& archive, const TZipHeader& header, int64_t compressedSizeHint = 0);
    // Frees the dictionary before its reservation is given back.
    ~TLzmaDecompressionStream() override { lzma_end(&lzma_); }

private:
    size_t Decode(uint8_t* out, size_t count) override;
    void StartDecoder();

    std::array<uint8_t, 9> header_{};
    size_t headerFilled_ = 0;
    uint64_t uncompressedSize_;  // LZMA_VLI_UNKNOWN when the data ends with the marker
    // The dictionary's share of the process's budget, held while the decoder lives.
    TDictionaryReservation dictionary_;
};

}  // namespace kestrune
