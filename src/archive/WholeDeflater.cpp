#include "archive/WholeDeflater.h"

#include <libdeflate.h>

#include "platform/Exceptions.h"

namespace kestrune {

namespace {
// The lowest level whose output stayed no larger than zlib's default level on every set we
// measured (word lists 3 % smaller, C headers 0.5 % smaller, where level 6 came out 0.1 % larger);
// it is still the lazy matcher, levels 8 and up search exhaustively at twice the time.
constexpr int kLevel = 7;
}  // namespace

TWholeDeflater::TWholeDeflater() : compressor_(libdeflate_alloc_compressor(kLevel)) {
    if (!compressor_) throw EZCompressionError();
}

TWholeDeflater::~TWholeDeflater() { libdeflate_free_compressor(compressor_); }

void TWholeDeflater::DeflateAppend(const uint8_t* data, size_t size, TBytes& out) {
    const size_t start = out.size();
    // The bound covers any input (stored blocks at worst), so the call cannot run out of room.
    out.resize(start + libdeflate_deflate_compress_bound(compressor_, size));
    const size_t made = libdeflate_deflate_compress(compressor_, data, size, out.data() + start, out.size() - start);
    if (made == 0) throw EZCompressionError();
    out.resize(start + made);
}

}  // namespace kestrune
