#include "archive/Crc32.h"

#if KESTRUNE_WITH_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>

#include <algorithm>
#endif

namespace kestrune {

// ISA-L folds 64 bytes a step with carry-less multiplication (PCLMULQDQ), several times as fast
// as zlib's table-driven crc32 on the x86-64 machines we run on; it picks the code for the CPU at
// run time. Both compute the same reflected CRC-32 with the same pre- and post-inversion, so a
// crc from one continues in the other.
uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
#if KESTRUNE_WITH_ISAL
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
#else
    const auto* bytes = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (size > 0) {  // zlib takes a 32-bit length: larger buffers go in pieces
        const size_t piece = std::min<size_t>(size, 1u << 30);
        value = crc32(value, bytes, uInt(piece));
        bytes += piece;
        size -= piece;
    }
    return uint32_t(value);
#endif
}

}  // namespace kestrune
