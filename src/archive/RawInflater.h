// The raw deflate decoders behind the inflate stream: zlib's, and, when the engine is built with
// it, ISA-L's, which decodes the same data about three times as fast on x86-64. Both take input
// and fill output the same way, so the inflate stream drives either one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrune {

class TRawInflater {
public:
    enum class TStatus {
        Running,  // more input or more output room is needed
        Ended,    // the deflate stream's final block is complete
        Failed,   // the data is damaged; ErrorText() says how
    };

    virtual ~TRawInflater() = default;

    // The compressed bytes to decode next, in place of the previous ones: bytes of the previous
    // call not yet taken (InputLeft()) must come first. They must stay in place until taken.
    virtual void SetInput(const uint8_t* input, uint32_t size) = 0;
    // Decodes into output (at most size bytes, size below 4 GiB) and reports how far it came.
    virtual TStatus Inflate(uint8_t* output, uint32_t size, uint32_t& produced) = 0;
    // Compressed bytes of the last SetInput not yet decoded. After Ended: the bytes that follow
    // the deflate stream, which the caller hands back to the archive.
    virtual uint32_t InputLeft() const = 0;
    // After Failed: zlib's text for the failure ("invalid block type", "data error" ...).
    virtual std::u16string ErrorText() const = 0;
};

std::unique_ptr<TRawInflater> MakeZlibInflater();
// ISA-L's decoder where the engine was built with it, else zlib's. ISA-L names its failures
// differently: whoever needs zlib's text for a failure decodes the data again with zlib.
std::unique_ptr<TRawInflater> MakeFastInflater();
// Whether MakeFastInflater gives ISA-L's decoder.
bool FastInflaterIsIsal();

// zlib's text for a failure of a zlib stream: the stream's own message, else the code's.
std::u16string ZlibErrorText(const char* streamMessage, int code);

}  // namespace kestrune
