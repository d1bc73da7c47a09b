// The one little-endian reader and writer of the engine: fields at named offsets of a record held
// in memory. Records are read from the stream whole and decoded here, and encoded here whole
// before one write.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <utility>

#include "platform/Text.h"

namespace kestrune {

class TLittleEndianReader {
public:
    explicit TLittleEndianReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t U8(size_t at) const { return uint8_t(Value(at, 1)); }
    uint16_t U16(size_t at) const { return uint16_t(Value(at, 2)); }
    uint32_t U32(size_t at) const { return uint32_t(Value(at, 4)); }
    uint64_t U64(size_t at) const { return Value(at, 8); }
    size_t Size() const { return bytes_.size(); }

private:
    // The records' sizes are fixed by the code that reads them, so a field beyond the bytes is
    // a fault of ours, not of the archive.
    uint64_t Value(size_t at, size_t width) const {
        if (at > bytes_.size() || width > bytes_.size() - at) throw std::out_of_range("little-endian field beyond its record");
        uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, bytes_.data() + at, width);  // one load where the width is known
        } else {
            for (size_t i = width; i-- > 0;) v = v << 8 | bytes_[at + i];
        }
        return v;
    }

    std::span<const uint8_t> bytes_;
};

class TLittleEndianWriter {
public:
    explicit TLittleEndianWriter(size_t size) : bytes_(size, 0) {}

    void U8(size_t at, uint8_t v) { Put(at, v, 1); }
    void U16(size_t at, uint16_t v) { Put(at, v, 2); }
    void U32(size_t at, uint32_t v) { Put(at, v, 4); }
    void U64(size_t at, uint64_t v) { Put(at, v, 8); }
    void Bytes(size_t at, std::span<const uint8_t> more) {
        if (at > bytes_.size() || more.size() > bytes_.size() - at) throw std::out_of_range("bytes beyond their record");
        std::copy(more.begin(), more.end(), bytes_.begin() + std::ptrdiff_t(at));
    }
    TBytes Take() { return std::move(bytes_); }

private:
    void Put(size_t at, uint64_t v, size_t width) {
        if (at > bytes_.size() || width > bytes_.size() - at) throw std::out_of_range("little-endian field beyond its record");
        for (size_t i = 0; i < width; ++i, v >>= 8) bytes_[at + i] = uint8_t(v);
    }

    TBytes bytes_;
};

}  // namespace kestrune
