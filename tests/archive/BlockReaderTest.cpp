#include "TestSupport.h"
#include "archive/BlockReader.h"
#include "platform/MemoryStream.h"

namespace kestrune::test {
namespace {

TBytes Counting(size_t size) {
    TBytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

// Spans of every length, across block edges and up to the end: each holds the stream's own
// bytes at the reader's position, and only the end cuts one short.
TEST(BlockReaderTest, SpansAcrossBlockEdgesHoldTheStreamsBytes) {
    const TBytes source = Counting(10'000);
    TBytesStream stream(source);
    stream.SetPosition(3);
    TBlockReader reader(stream, 64);
    size_t at = 3;
    for (size_t length = 0; at < source.size(); length = (length + 5) % 65) {
        ASSERT_EQ(reader.Position(), int64_t(at));
        const std::span<const uint8_t> taken = reader.Take(length);
        const size_t expected = std::min(length, source.size() - at);
        ASSERT_EQ(taken.size(), expected);
        ASSERT_TRUE(std::equal(taken.begin(), taken.end(), source.begin() + ptrdiff_t(at)));
        at += expected;
    }
    EXPECT_TRUE(reader.Take(1).empty());
}

// Reading stops at the limit unless a span reaches past it, and the stream is handed back
// standing at the first byte not taken.
TEST(BlockReaderTest, ReadsStopAtTheLimitAndTheStreamIsHandedBackWhereTakingStopped) {
    const TBytes source = Counting(1000);
    TBytesStream stream(source);
    TBlockReader reader(stream, 256, 100);
    reader.Take(10);
    EXPECT_EQ(stream.Position(), 100);  // one read up to the limit, not a whole block
    reader.Take(120);
    EXPECT_EQ(stream.Position(), 130);  // past the limit only as far as the span reaches
    reader.ReturnUnread();
    EXPECT_EQ(stream.Position(), 130);
    EXPECT_EQ(reader.Take(1)[0], source[130]);
}

}  // namespace
}  // namespace kestrune::test
