// Raw deflate (window bits -15: no zlib header or trailer) over an archive stream, both ways.
#pragma once

#include <zlib.h>

#include <memory>

#include "archive/DecompressionStream.h"
#include "archive/RawInflater.h"
#include "platform/RawBuffer.h"
#include "platform/Stream.h"

namespace kestrune {

// Compresses what is written to it and appends the output to the archive stream. Finish (or
// freeing it, which swallows failures) finishes the deflate stream, which leaves the archive
// stream just past the compressed data. After a failed write the stream is broken: it takes no
// more input and freeing it writes nothing more. Level -1 (zlib's default), memory level 8,
// default strategy. Reading or seeking is an error.
class TZCompressionStream : public TStream {
public:
    explicit TZCompressionStream(TStream& archive);
    ~TZCompressionStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return written_; }
    void Finish() override;

private:
    void Deflate(int flush);

    TStream& archive_;
    z_stream zstream_{};
    TRawBuffer output_;
    int64_t written_ = 0;
    bool finished_ = false;
    bool broken_ = false;
};

// Raw inflate over the archive stream (see TDecompressionStream for how it reads and ends).
// Damaged data raises EZDecompressionError with zlib's text ("data error", "invalid block type" ...).
// It decodes with ISA-L where the engine is built with it; when ISA-L finds the data damaged,
// the stream decodes it again from its start with zlib and goes on with zlib, so that a failure
// carries zlib's text and whatever zlib accepts still reads.
class TZDecompressionStream : public TDecompressionStream {
public:
    explicit TZDecompressionStream(TStream& archive, int64_t compressedSizeHint = 0);
    ~TZDecompressionStream() override;

private:
    size_t Decode(uint8_t* out, size_t count) override;
    // Starts over with zlib from the first compressed byte and skips what was handed out.
    void DecodeAgainWithZlib();

    std::unique_ptr<TRawInflater> inflater_;
    bool onZlib_;
    uint64_t delivered_ = 0;  // bytes handed out so far
};

}  // namespace kestrune
