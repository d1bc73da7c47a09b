// Pieces deflated one by one and left open must make one deflate stream that zlib, an independent
// decoder, inflates to the pieces' bytes one after another, whatever bit each piece ends on.
#include <zlib.h>

#include "TestSupport.h"
#include "archive/BufferDeflater.h"

namespace kestrune::test {
namespace {

// Bytes of the kind a row asks for: runs of one byte, words from a short list, or noise.
TBytes Sample(char kind, size_t size, uint32_t seed) {
    static const std::string_view words[] = {"zip ", "名前 ", "entry\n", "表 ", "deflate "};
    TBytes data;
    uint32_t x = seed * 2654435761u + 1;
    while (data.size() < size) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        if (kind == 'n') data.push_back(uint8_t(x));
        else if (kind == 'r') data.insert(data.end(), 1 + x % 300, uint8_t('a' + x % 3));
        else data.insert(data.end(), words[x % std::size(words)].begin(), words[x % std::size(words)].end());
    }
    data.resize(size);
    return data;
}

TBytes Inflate(const TBytes& stream, size_t expected) {
    TBytes out(expected + 1);
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
    s.next_in = const_cast<Bytef*>(stream.data());
    s.avail_in = uInt(stream.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END) << (s.msg ? s.msg : "");
    EXPECT_EQ(s.avail_in, 0u);  // nothing after the final block
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

TEST(BufferDeflaterTest, PiecesLeftOpenInflateAsOneStream) {
    struct TRow {
        const char* fault;
        std::string kinds;  // of the pieces in turn: 'w' words, 'r' runs, 'n' noise (stored blocks)
        std::vector<size_t> pieces;
    };
    std::vector<TRow> rows = {
        {"a single piece is a whole stream", "w", {5000}},
        {"a piece of one byte between others", "w", {70000, 1, 3000}},
        {"long runs end in a few bits", "r", {65536, 65536, 17}},
        {"stored blocks end on a byte boundary", "n", {70000, 70000, 10}},
        {"stored and coded blocks in turn", "nw", {300, 40000, 2, 9000}},
    };
    TRow varied{"every bit a piece can end on", "wr", {}};
    for (size_t i = 0; i < 60; ++i) varied.pieces.push_back(1 + (i * 7919) % 4000);
    rows.push_back(varied);
    TBufferDeflater deflater;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.fault);
        TBytes whole, stream;
        for (size_t p = 0; p < row.pieces.size(); ++p) {
            const TBytes piece = Sample(row.kinds[p % row.kinds.size()], row.pieces[p], uint32_t(p + 1));
            deflater.DeflateAppend(piece.data(), piece.size(), p + 1 == row.pieces.size(), stream);
            whole.insert(whole.end(), piece.begin(), piece.end());
        }
        EXPECT_TRUE(Inflate(stream, whole.size()) == whole);
    }
}

}  // namespace
}  // namespace kestrune::test
