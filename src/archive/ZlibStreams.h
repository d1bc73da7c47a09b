// Raw deflate (window bits -15: no zlib header or trailer) over an archive stream, both ways.
#pragma once

#include <zlib.h>

#include <memory>

#include "archive/RawInflater.h"
#include "platform/RawBuffer.h"
#include "platform/Stream.h"

namespace kestrune {

// Compresses what is written to it and appends the output to the archive stream. Freeing it
// finishes the deflate stream, which leaves the archive stream just past the compressed data.
// Level -1 (zlib's default), memory level 8, default strategy. Reading or seeking is an error.
class TZCompressionStream : public TStream {
public:
    explicit TZCompressionStream(TStream& archive);
    ~TZCompressionStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return written_; }

private:
    void Deflate(int flush);

    TStream& archive_;
    z_stream zstream_{};
    TRawBuffer output_;
    int64_t written_ = 0;
};

// Decompresses from the archive stream, starting where it stood when made. It keeps its own
// input position, so other use of the archive stream between reads does not disturb it, and at
// the end of the deflate data it moves the archive stream back to just past the compressed bytes.
// A read returns fewer bytes than asked only at the end of the data or of the archive; damaged
// data raises EZDecompressionError with zlib's text ("data error", "invalid block type" ...).
// It decodes with ISA-L where the engine is built with it; when ISA-L finds the data damaged,
// the stream decodes it again from its start with zlib and goes on with zlib, so that a failure
// carries zlib's text and whatever zlib accepts still reads.
class TZDecompressionStream : public TStream {
public:
    // compressedSizeHint, when not 0, is how many compressed bytes the entry is said to hold: the
    // first chunks read no further, so that a small entry does not pull 64 KiB past its end.
    explicit TZDecompressionStream(TStream& archive, int64_t compressedSizeHint = 0);
    ~TZDecompressionStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Only forward seeks (by reading on) and asking for the position are supported.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Unknown before the end is reached: answers -1.
    int64_t Size() override { return -1; }

private:
    bool Refill();
    int64_t Decode(uint8_t* out, int64_t count, int64_t position);
    // Starts over with zlib from the first compressed byte and skips the first `position` bytes.
    void DecodeAgainWithZlib(int64_t position);

    TStream& archive_;
    std::unique_ptr<TRawInflater> inflater_;
    bool onZlib_;
    TRawBuffer input_;
    const int64_t startPosition_;  // archive position of the first compressed byte
    const int64_t sizeHint_;
    int64_t inputPosition_;  // archive position of the next compressed byte to fetch
    int64_t hintLeft_;       // compressed bytes the hint still promises
    int64_t produced_ = 0;
    bool inputEnded_ = false;
    bool finished_ = false;
};

}  // namespace kestrune
