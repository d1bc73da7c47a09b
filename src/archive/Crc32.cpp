#include "archive/Crc32.h"

#include <zlib.h>

#include <algorithm>

namespace kestrune {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
    const auto* bytes = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (size > 0) {  // zlib takes a 32-bit length: larger buffers go in pieces
        const size_t piece = std::min<size_t>(size, 1u << 30);
        value = crc32(value, bytes, uInt(piece));
        bytes += piece;
        size -= piece;
    }
    return uint32_t(value);
}

}  // namespace kestrune
