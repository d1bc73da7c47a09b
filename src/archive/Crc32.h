// The CRC-32 that ZIP stores for every entry (polynomial 0xEDB88320, reflected, as zlib's crc32).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrune {

// Continues crc over size bytes at data; Crc32(0, data, size) is the CRC-32 of those bytes, and
// feeding a buffer in pieces gives the same value as feeding it whole.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace kestrune
