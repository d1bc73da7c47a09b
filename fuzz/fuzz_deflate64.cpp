// Deflate64 data from arbitrary bytes, decoded twice: all at once from a plain stream, and in
// reads of varying size from a stream that hands out a few bytes at a time. Both must give the
// same bytes and fail alike, with EZDecompressionError only: the decoder's state carries over
// between reads and input chunks exactly.
#include <cstdlib>
#include <string>

#include "archive/Deflate64DecompressionStream.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStream.h"

using namespace kestrune;

namespace {

// Bounds each run: a few bytes of Deflate64 can stand for gigabytes.
constexpr size_t kOutputLimit = 1 << 20;

// Hands out at most `chunk` bytes a read.
class TStingyStream : public TBytesStream {
public:
    TStingyStream(TBytes bytes, int64_t chunk) : TBytesStream(std::move(bytes)), chunk_(chunk) {}
    int64_t Read(void* buffer, int64_t count) override { return TBytesStream::Read(buffer, std::min(count, chunk_)); }

private:
    int64_t chunk_;
};

struct TOutcome {
    TBytes output;
    std::u16string failure;
    bool failed = false;
};

TOutcome Decode(TStream& source, size_t firstPiece) {
    TOutcome outcome;
    try {
        TDeflate64DecompressionStream decoder(source);
        for (size_t piece = firstPiece; outcome.output.size() < kOutputLimit; piece = piece * 7 % 5003 + 1) {
            const size_t at = outcome.output.size();
            const size_t want = std::min(piece, kOutputLimit - at);
            outcome.output.resize(at + want);
            const int64_t got = decoder.Read(outcome.output.data() + at, int64_t(want));
            outcome.output.resize(at + size_t(got));
            if (got == 0) break;
        }
    } catch (const EZDecompressionError& e) {
        outcome.failed = true;
        outcome.failure = e.Message();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how stingy the second stream is; the rest is the data.
    const TBytes bytes(data + 1, data + size);
    TBytesStream plain(bytes);
    const TOutcome whole = Decode(plain, kOutputLimit);
    TStingyStream stingy(bytes, data[0] % 13 + 1);
    const TOutcome pieces = Decode(stingy, data[0] % 61 + 1);
    if (whole.failed != pieces.failed || whole.failure != pieces.failure) std::abort();
    // A failing read hands out nothing of what it decoded, so only complete runs compare bytes.
    if (!whole.failed && whole.output != pieces.output) std::abort();
    return 0;
}
