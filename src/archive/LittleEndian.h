// Little-endian decoding of record bytes already read into memory.
#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace kestrune {

inline uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Walks a record front to back; the caller sizes the record, so reads stay inside it.
class TLittleEndianCursor {
public:
    explicit TLittleEndianCursor(const TBytes& bytes) : p_(bytes.data()) {}
    uint16_t U16() {
        const uint16_t v = uint16_t(p_[0] | p_[1] << 8);
        p_ += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t v = ReadLE32(p_);
        p_ += 4;
        return v;
    }

private:
    const uint8_t* p_;
};

}  // namespace kestrune
