// The CRC-32 is computed by ISA-L or zlib depending on the build; both must give the standard
// ZIP checksum for every length and alignment (the fast code takes 16, 64 and 256-byte paths
// with head and tail handling), and continuing a crc over pieces must equal the whole.
#include <zlib.h>

#include "TestSupport.h"
#include "archive/Crc32.h"

namespace kestrune::test {
namespace {

TBytes Noise(size_t size) {
    TBytes data(size);
    uint32_t x = 2463534242u;
    for (auto& b : data) x ^= x << 13, x ^= x >> 17, x ^= x << 5, b = uint8_t(x);
    return data;
}

TEST(Crc32Test, MatchesTheBitwiseCrcAndZlibForEveryLengthAndAlignment) {
    const size_t lengths[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 1000, 4096, 65537};
    const TBytes buffer = Noise(65537 + 16);
    for (size_t length : lengths) {
        for (size_t offset = 0; offset < 16; ++offset) {
            SCOPED_TRACE(std::to_string(length) + " bytes at offset " + std::to_string(offset));
            const TBytes piece(buffer.begin() + std::ptrdiff_t(offset), buffer.begin() + std::ptrdiff_t(offset + length));
            const uint32_t got = Crc32(0, buffer.data() + offset, length);
            EXPECT_EQ(got, BitwiseCrc32(piece));
            EXPECT_EQ(got, uint32_t(crc32(0, buffer.data() + offset, uInt(length))));
        }
    }
}

TEST(Crc32Test, KnownValuesAndContinuationOverPieces) {
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);  // the standard check value
    EXPECT_EQ(Crc32(0, "", 0), 0u);
    EXPECT_EQ(Crc32(0x12345678, "", 0), 0x12345678u);  // nothing added, nothing changed
    const TBytes data = Noise(3000);
    const uint32_t whole = Crc32(0, data.data(), data.size());
    for (size_t cut : {size_t(1), size_t(15), size_t(64), size_t(1001), size_t(2999)}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(Crc32(Crc32(0, data.data(), cut), data.data() + cut, data.size() - cut), whole);
        // zlib's crc continued by ours and the other way round: the same checksum.
        EXPECT_EQ(Crc32(uint32_t(crc32(0, data.data(), uInt(cut))), data.data() + cut, data.size() - cut), whole);
        EXPECT_EQ(uint32_t(crc32(Crc32(0, data.data(), cut), data.data() + cut, uInt(data.size() - cut))), whole);
    }
}

}  // namespace
}  // namespace kestrune::test
