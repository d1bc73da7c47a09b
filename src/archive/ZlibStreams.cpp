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
        Finish();
    } catch (...) {
        // A destructor must not throw; callers that care call Finish first.
    }
    deflateEnd(&zstream_);
}

void TZCompressionStream::Finish() {
    if (finished_ || broken_) return;
    finished_ = true;
    Deflate(Z_FINISH);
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
    if (finished_ || broken_) throw EZCompressionError(u"Invalid stream operation");
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    // zlib keeps pointing into the caller's buffer until it has taken all of it: a write that fails
    // halfway leaves the stream broken, so that nothing reads that buffer once the caller freed it.
    struct TForgetInput {
        TZCompressionStream& stream;
        bool done = false;
        ~TForgetInput() {
            stream.zstream_.next_in = nullptr;
            stream.zstream_.avail_in = 0;
            if (!done) stream.broken_ = true;
        }
    } forget{*this};
    while (left > 0) {  // avail_in is 32-bit: feed very large writes in pieces
        const auto piece = static_cast<uInt>(std::min<int64_t>(left, 1 << 30));
        zstream_.next_in = const_cast<Bytef*>(in);
        zstream_.avail_in = piece;
        Deflate(Z_NO_FLUSH);
        in += piece;
        left -= piece;
    }
    forget.done = true;
    written_ += count;
    return count;
}

int64_t TZCompressionStream::Read(void*, int64_t) { throw EZCompressionError(u"Invalid stream operation"); }

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return written_;
    throw EZCompressionError(u"Invalid stream operation");
}

TZDecompressionStream::TZDecompressionStream(TStream& archive, int64_t compressedSizeHint)
    : TDecompressionStream(archive, compressedSizeHint), inflater_(MakeFastInflater()), onZlib_(!FastInflaterIsIsal()) {}

TZDecompressionStream::~TZDecompressionStream() = default;

size_t TZDecompressionStream::Decode(uint8_t* out, size_t count) {
    for (;;) {
        const auto input = Input();
        inflater_->SetInput(input.data(), static_cast<uint32_t>(input.size()));
        uint32_t produced = 0;
        const auto status = inflater_->Inflate(out, static_cast<uint32_t>(count), produced);
        Consume(input.size() - inflater_->InputLeft());
        const bool stuck = status == TRawInflater::TStatus::Running && produced == 0 && Input().size() == input.size() &&
                           (!input.empty() || SourceEnded());
        if (status == TRawInflater::TStatus::Failed || (stuck && !onZlib_)) {
            if (onZlib_) throw EZDecompressionError(inflater_->ErrorText());
            // Damaged, or the archive ended inside the data: ISA-L keeps the last few decodable
            // bytes back where zlib hands them out, so zlib decides how much of cut data arrives.
            DecodeAgainWithZlib();
            continue;
        }
        if (status == TRawInflater::TStatus::Ended) EndData();
        delivered_ += produced;
        return produced;
    }
}

void TZDecompressionStream::DecodeAgainWithZlib() {
    inflater_ = MakeZlibInflater();
    onZlib_ = true;
    RestartInput();
    const uint64_t target = delivered_;
    delivered_ = 0;
    TRawBuffer scratch(kChunkSize);
    while (delivered_ < target && !Finished()) {
        const size_t inputBefore = Input().size();
        const size_t made = Decode(scratch.data(), size_t(std::min<uint64_t>(target - delivered_, scratch.size())));
        if (made == 0 && Input().size() == inputBefore && !FetchInput()) break;
    }
}

}  // namespace kestrune
