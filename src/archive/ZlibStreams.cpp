#include "archive/ZlibStreams.h"

#include <algorithm>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace kestrune {

namespace {
constexpr size_t kChunkSize = 64 * 1024;
constexpr int kRawWindowBits = -15;  // raw deflate: no zlib header or trailer, 32 KiB window
constexpr int kMemoryLevel = 8;

std::u16string ZlibText(const z_stream& stream, int code) { return ZlibErrorText(stream.msg, code); }
}  // namespace

TZCompressionStream::TZCompressionStream(TStream& archive) : archive_(archive), output_(kChunkSize) {
    const int code = deflateInit2(&zstream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) throw EZCompressionError(ZlibText(zstream_, code));
}

TZCompressionStream::~TZCompressionStream() {
    try {
        Deflate(Z_FINISH);
    } catch (...) {
        // A destructor must not throw; a failing archive stream reports again on its next write.
    }
    deflateEnd(&zstream_);
}

void TZCompressionStream::Deflate(int flush) {
    for (;;) {
        zstream_.next_out = output_.data();
        zstream_.avail_out = static_cast<uInt>(output_.size());
        const int code = deflate(&zstream_, flush);
        if (code == Z_STREAM_ERROR) throw EZCompressionError(ZlibText(zstream_, code));
        archive_.WriteBuffer(output_.data(), int64_t(output_.size() - zstream_.avail_out));
        const bool drained = zstream_.avail_out != 0;
        if (flush == Z_FINISH ? code == Z_STREAM_END : drained && zstream_.avail_in == 0) return;
    }
}

int64_t TZCompressionStream::Write(const void* buffer, int64_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {  // avail_in is 32-bit: feed very large writes in pieces
        const auto piece = static_cast<uInt>(std::min<int64_t>(left, 1 << 30));
        zstream_.next_in = const_cast<Bytef*>(in);
        zstream_.avail_in = piece;
        Deflate(Z_NO_FLUSH);
        in += piece;
        left -= piece;
    }
    written_ += count;
    return count;
}

int64_t TZCompressionStream::Read(void*, int64_t) { throw EZCompressionError(u"Invalid stream operation"); }

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return written_;
    throw EZCompressionError(u"Invalid stream operation");
}

TZDecompressionStream::TZDecompressionStream(TStream& archive, int64_t compressedSizeHint)
    : archive_(archive),
      inflater_(MakeFastInflater()),
      onZlib_(!FastInflaterIsIsal()),
      input_(kChunkSize),
      startPosition_(archive.Position()),
      sizeHint_(compressedSizeHint),
      inputPosition_(startPosition_),
      hintLeft_(compressedSizeHint) {}

TZDecompressionStream::~TZDecompressionStream() = default;

bool TZDecompressionStream::Refill() {
    archive_.SetPosition(inputPosition_);
    const int64_t want = hintLeft_ > 0 ? std::min<int64_t>(hintLeft_, int64_t(input_.size())) : int64_t(input_.size());
    const int64_t got = archive_.Read(input_.data(), want);
    if (got <= 0) return false;
    inputPosition_ += got;
    hintLeft_ = std::max<int64_t>(0, hintLeft_ - got);
    inflater_->SetInput(input_.data(), static_cast<uint32_t>(got));
    return true;
}

int64_t TZDecompressionStream::Read(void* buffer, int64_t count) {
    const int64_t done = Decode(static_cast<uint8_t*>(buffer), count, produced_);
    produced_ += done;
    return done;
}

// position: how many bytes of the data lie before out[0], for a restart with zlib.
int64_t TZDecompressionStream::Decode(uint8_t* out, int64_t count, int64_t position) {
    int64_t done = 0;
    while (done < count && !finished_) {
        if (inflater_->InputLeft() == 0 && !inputEnded_) inputEnded_ = !Refill();
        const uint32_t inputBefore = inflater_->InputLeft();
        uint32_t produced = 0;
        const auto status = inflater_->Inflate(out + done, static_cast<uint32_t>(std::min<int64_t>(count - done, 1 << 30)), produced);
        done += produced;
        if (status == TRawInflater::TStatus::Ended) {
            finished_ = true;
            archive_.SetPosition(inputPosition_ - inflater_->InputLeft());  // just past the compressed data
        } else if (status == TRawInflater::TStatus::Failed) {
            if (onZlib_) throw EZDecompressionError(inflater_->ErrorText());
            DecodeAgainWithZlib(position + done);
        } else if (produced == 0 && inflater_->InputLeft() == inputBefore && (inputBefore > 0 || inputEnded_)) {
            // The archive ended inside the deflate data. ISA-L keeps the last few decodable
            // bytes back, zlib hands them out: zlib decides how much of cut data arrives.
            if (onZlib_) break;
            DecodeAgainWithZlib(position + done);
        }
    }
    return done;
}

void TZDecompressionStream::DecodeAgainWithZlib(int64_t position) {
    inflater_ = MakeZlibInflater();
    onZlib_ = true;
    inputPosition_ = startPosition_;
    hintLeft_ = sizeHint_;
    inputEnded_ = false;
    TRawBuffer scratch(kChunkSize);
    for (int64_t skipped = 0; skipped < position && !finished_;) {
        const int64_t got = Decode(scratch.data(), std::min<int64_t>(position - skipped, int64_t(scratch.size())), skipped);
        if (got == 0) break;
        skipped += got;
    }
}

int64_t TZDecompressionStream::Write(const void*, int64_t) { throw EZDecompressionError(u"Invalid stream operation"); }

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t target = origin == TSeekOrigin::soCurrent ? produced_ + offset
                         : origin == TSeekOrigin::soBeginning ? offset
                                                              : -1;
    if (target < produced_) throw EZDecompressionError(u"Invalid stream operation");
    uint8_t scratch[4096];
    while (produced_ < target)
        if (Read(scratch, std::min<int64_t>(target - produced_, sizeof scratch)) == 0) break;
    return produced_;
}

}  // namespace kestrune
