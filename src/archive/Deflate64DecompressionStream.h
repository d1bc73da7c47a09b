// Method 9: Deflate64, deflate's enhanced form. No common library decodes it, so this is our own.
#pragma once

#include "archive/DecompressionStream.h"
#include "archive/HuffmanCode.h"
#include "platform/RawBuffer.h"

namespace kestrune {

// Deflate with a 64 KiB window, length code 285 taking 16 extra bits (lengths 3 to 65538) and
// distance codes 30 and 31 (distances up to 65536). Damaged data raises EZDecompressionError
// with the text zlib gives for the same fault in deflate data ("invalid distance too far back").
// See TDecompressionStream for how it reads and ends.
class TDeflate64DecompressionStream : public TDecompressionStream {
public:
    explicit TDeflate64DecompressionStream(TStream& archive, int64_t compressedSizeHint = 0);

private:
    enum class TState { kBlockHeader, kStored, kCodes, kEnded, kCutShort };

    size_t Decode(uint8_t* out, size_t count) override;

    // Blocks.
    bool ReadBlockHeader();
    bool ReadDynamicCodes();
    size_t CopyStored(uint8_t* out, size_t count);
    size_t DecodeCodes(uint8_t* out, size_t count);
    void EndBlock();

    // Bits, first bit lowest, topped up from the compressed input.
    bool Fill(unsigned count);
    uint32_t Take(unsigned count);
    // The next symbol of code, or -1 when the data ends inside it.
    int NextSymbol(const THuffmanCode& code, const char16_t* invalidText);

    // The window: the last 64 KiB of output, which matches copy from.
    void Emit(uint8_t* out, uint8_t byte) {
        window_.data()[written_ & kWindowMask] = byte;
        *out = byte;
        ++written_;
    }

    static constexpr uint64_t kWindowMask = 0xFFFF;

    TState state_ = TState::kBlockHeader;
    bool lastBlock_ = false;
    uint64_t bits_ = 0;
    unsigned bitCount_ = 0;
    uint32_t storedLeft_ = 0;
    uint32_t matchLeft_ = 0;
    uint32_t matchDistance_ = 0;
    const THuffmanCode* literals_ = nullptr;
    const THuffmanCode* distances_ = nullptr;
    THuffmanCode dynamicLiterals_;
    THuffmanCode dynamicDistances_;
    TRawBuffer window_;
    uint64_t written_ = 0;
};

}  // namespace kestrune
