#include "archive/ZipRecords.h"

#include <array>

namespace kestrune {

TMessage FormatMessage(std::u16string format, TMessage argument) {
    return TMessage::Id(std::move(format), {std::move(argument)});
}

void ReadExactly(TStream& stream, TBytes& bytes, int64_t count) {
    if (count > 0) ReadExactly(stream, std::span<uint8_t>(bytes.data(), size_t(count)));
}

void ReadExactly(TStream& stream, std::span<uint8_t> bytes) {
    if (bytes.empty()) return;
    if (stream.Read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) throw EZipException(ZipMessages::kReadError);
}

void ReadExactly(TStream& stream, uint16_t& field) {
    uint8_t raw[2];
    if (stream.Read(raw, 2) != 2) throw EZipException(ZipMessages::kReadError);
    field = uint16_t(raw[0] | raw[1] << 8);
}

void ReadExactly(TStream& stream, uint32_t& field) {
    uint8_t raw[4];
    if (stream.Read(raw, 4) != 4) throw EZipException(ZipMessages::kReadError);
    field = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
}

void WriteExactly(TStream& stream, const TBytes& bytes, int64_t count) {
    if (count <= 0) return;
    if (stream.Write(bytes.data(), count) != count) throw EZipException(ZipMessages::kWriteError);
}

void WriteExactly(TStream& stream, uint16_t value) {
    const uint8_t raw[2] = {uint8_t(value), uint8_t(value >> 8)};
    if (stream.Write(raw, 2) != 2) throw EZipException(ZipMessages::kWriteError);
}

void WriteExactly(TStream& stream, uint32_t value) {
    const uint8_t raw[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (stream.Write(raw, 4) != 4) throw EZipException(ZipMessages::kWriteError);
}

std::u16string CompressionMethodName(TZipCompression method) {
    switch (method & 0x7F) {
        case 0: return u"Stored";
        case 1: return u"Shrunk";
        case 2: return u"Reduced1";
        case 3: return u"Reduced2";
        case 4: return u"Reduced3";
        case 5: return u"Reduced4";
        case 6: return u"Imploded";
        case 7: return u"Tokenized";
        case 8: return u"Deflated";
        case 9: return u"Deflated64";
        case 10: return u"Imploded(TERSE)";
        case 12: return u"BZIP2";
        case 14: return u"LZMA";
        case 18: return u"TERSE";
        case 19: return u"LZ77";
        case 93: return u"Zstandard";
        case 95: return u"XZ";
        case 97: return u"WavPack";
        case 98: return u"PPMd version I, Rev 1";
        default: return u"Unknown";
    }
}

}  // namespace kestrune
