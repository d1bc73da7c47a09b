#include "archive/BufferDeflater.h"

#include <libdeflate.h>
#include <zlib.h>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {
// The lowest level whose output stayed no larger than zlib's default level on every set we
// measured (word lists 3 % smaller, C headers 0.5 % smaller, where level 6 came out 0.1 % larger);
// it is still the lazy matcher, levels 8 and up search exhaustively at twice the time.
constexpr int kLevel = 7;

// zlib's inflate with Z_BLOCK stops after each block and tells in data_type where it stands
// (zlib.h): the number of unused bits in the last byte it took, 64 when that block was the final
// one, 128 when it stopped at a block boundary.
constexpr int kUnusedBits = 7, kFinalBlock = 64, kBlockBoundary = 128;

struct TRawInflate {
    z_stream stream{};
    TRawInflate() {
        if (inflateInit2(&stream, -15) != Z_OK) throw EZCompressionError();
    }
    ~TRawInflate() { inflateEnd(&stream); }
    TRawInflate(const TRawInflate&) = delete;
    TRawInflate& operator=(const TRawInflate&) = delete;
};
}  // namespace

TBufferDeflater::TBufferDeflater() : compressor_(libdeflate_alloc_compressor(kLevel)) {
    if (!compressor_) throw EZCompressionError();
}

TBufferDeflater::~TBufferDeflater() { libdeflate_free_compressor(compressor_); }

void TBufferDeflater::DeflateAppend(const uint8_t* data, size_t size, bool last, TBytes& out) {
    const size_t start = out.size();
    // The bound covers any input (stored blocks at worst), so the call cannot run out of room.
    out.resize(start + libdeflate_deflate_compress_bound(compressor_, size));
    const size_t made = libdeflate_deflate_compress(compressor_, data, size, out.data() + start, out.size() - start);
    if (made == 0) throw EZCompressionError();
    out.resize(start + made);
    if (!last) LeaveOpen(out, start, size);
}

// Walks the blocks of the stream out[start ..] to find the final block's header bit and the
// stream's last bit, as zlib's gzjoin example does to join gzip members.
void TBufferDeflater::LeaveOpen(TBytes& out, size_t start, size_t size) {
    if (decoded_.size() < size + 1) decoded_ = TRawBuffer(size + 1);
    TRawInflate inflate;
    z_stream& s = inflate.stream;
    uint8_t* const begin = out.data() + start;
    s.next_in = begin;
    s.avail_in = uInt(out.size() - start);
    s.next_out = decoded_.data();
    s.avail_out = uInt(size + 1);
    size_t headerByte = 0;  // the first block's header is the stream's first bit
    int headerBit = 0, endUnused = -1, code;
    while ((code = ::inflate(&s, Z_BLOCK)) == Z_OK) {
        if (!(s.data_type & kBlockBoundary)) continue;
        const int unused = s.data_type & kUnusedBits;
        if (s.data_type & kFinalBlock) {
            endUnused = unused;
            continue;
        }
        // The next block's header starts in the unused bits of the last byte taken, or the next byte.
        const size_t taken = size_t(s.next_in - begin);
        headerByte = unused ? taken - 1 : taken;
        headerBit = unused ? 8 - unused : 0;
    }
    if (code != Z_STREAM_END || endUnused < 0 || s.total_out != size || s.avail_in != 0) throw EZCompressionError();
    begin[headerByte] &= uint8_t(~(1u << headerBit));  // BFINAL off
    // An empty stored block: its 3 header bits (all 0) in the last byte's free bits, or one byte
    // more when fewer are free; then the byte boundary, LEN 0 and NLEN 0xFFFF.
    out.back() &= uint8_t(0xFF >> endUnused);
    if (endUnused < 3) out.push_back(0);
    out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
}

}  // namespace kestrune
