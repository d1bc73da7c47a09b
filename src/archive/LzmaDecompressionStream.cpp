#include "archive/LzmaDecompressionStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {
constexpr uint16_t kFlagLzmaEndMarker = 0x0002;  // bit 1 for method 14: an end marker ends the data
constexpr uint16_t kPropertiesSize = 5;
constexpr uint32_t kSmallestDictionary = 4096;   // liblzma never uses less

uint64_t SizeFromHeader(const TZipHeader& header) {
    const bool marked = (header.Flag & kFlagLzmaEndMarker) != 0;
    const bool sizeKnown = (header.Flag & kFlagDataDescriptor) == 0;
    return marked || !sizeKnown ? LZMA_VLI_UNKNOWN : header.UncompressedSize64;
}
}  // namespace

TLzmaDecompressionStream::TLzmaDecompressionStream(TStream& archive, const TZipHeader& header, int64_t compressedSizeHint)
    : TLzmaCodecStream(archive, compressedSizeHint), uncompressedSize_(SizeFromHeader(header)) {}

size_t TLzmaDecompressionStream::Decode(uint8_t* out, size_t count) {
    if (headerFilled_ == header_.size()) return TLzmaCodecStream::Decode(out, count);
    const auto input = Input();
    const size_t take = std::min(input.size(), header_.size() - headerFilled_);
    std::memcpy(header_.data() + headerFilled_, input.data(), take);
    Consume(take);
    headerFilled_ += take;
    if (headerFilled_ == header_.size()) StartDecoder();
    return 0;
}

void TLzmaDecompressionStream::StartDecoder() {
    const uint16_t propertiesSize = uint16_t(header_[2] | header_[3] << 8);
    // The properties byte packs lc + 9 lp + 45 pb; liblzma handles lc + lp <= 4 only.
    const uint8_t packed = header_[4];
    const uint32_t lc = packed % 9, lp = packed / 9 % 5, pb = packed / 45;
    if (propertiesSize != kPropertiesSize || packed >= 9 * 5 * 5 || lc + lp > 4) Fail(LZMA_OPTIONS_ERROR);

    lzma_options_lzma options{};
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    uint64_t dictionary = uint64_t(header_[5]) | uint64_t(header_[6]) << 8 | uint64_t(header_[7]) << 16 | uint64_t(header_[8]) << 24;
    // Back-references never reach further than the data's own size, so a larger dictionary is
    // only memory set aside; a reference past the smaller one is reported as damaged data.
    if (uncompressedSize_ != LZMA_VLI_UNKNOWN) dictionary = std::min<uint64_t>(dictionary, uncompressedSize_);
    const uint32_t usable = uint32_t(std::clamp<uint64_t>(dictionary, kSmallestDictionary, kLargestLzmaDictionary));
    options.dict_size = usable;
    dictionary_ = TDictionaryReservation(usable);
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = uint32_t(uncompressedSize_);
    options.ext_size_high = uint32_t(uncompressedSize_ >> 32);

    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_ret code = lzma_raw_decoder(&lzma_, filters);
    if (code != LZMA_OK) Fail(code);
}

}  // namespace kestrune
