#include "archive/RawInflater.h"

#include <zlib.h>

#if KESTRUNE_WITH_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace kestrune {

namespace {

constexpr int kRawWindowBits = -15;  // raw deflate: no zlib header or trailer, 32 KiB window

std::u16string ZlibText(const z_stream& stream, int code) { return ZlibErrorText(stream.msg, code); }

class TZlibInflater final : public TRawInflater {
public:
    TZlibInflater() {
        const int code = inflateInit2(&stream_, kRawWindowBits);
        if (code != Z_OK) throw EZDecompressionError(ZlibText(stream_, code));
    }
    ~TZlibInflater() override { inflateEnd(&stream_); }

    void SetInput(const uint8_t* input, uint32_t size) override {
        stream_.next_in = const_cast<Bytef*>(input);
        stream_.avail_in = size;
    }

    TStatus Inflate(uint8_t* output, uint32_t size, uint32_t& produced) override {
        stream_.next_out = output;
        stream_.avail_out = size;
        const int code = inflate(&stream_, Z_NO_FLUSH);
        produced = size - stream_.avail_out;
        if (code == Z_STREAM_END) return TStatus::Ended;
        if (code == Z_OK || code == Z_BUF_ERROR) return TStatus::Running;  // Z_BUF_ERROR: no room or no input
        // A raw stream cannot ask for a dictionary except through damaged data.
        code_ = code == Z_NEED_DICT ? Z_DATA_ERROR : code;
        return TStatus::Failed;
    }

    uint32_t InputLeft() const override { return stream_.avail_in; }
    std::u16string ErrorText() const override { return ZlibText(stream_, code_); }

private:
    z_stream stream_{};
    int code_ = Z_OK;
};

#if KESTRUNE_WITH_ISAL
class TIsalInflater final : public TRawInflater {
public:
    // The state holds 100 KiB of tables and history; isal_inflate_init sets what it reads, so
    // it is not zero-filled first.
    TIsalInflater() : state_(std::make_unique_for_overwrite<inflate_state>()) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_DEFLATE;  // raw deflate; the CRC-32 is checked by the reader
    }

    void SetInput(const uint8_t* input, uint32_t size) override {
        state_->next_in = const_cast<uint8_t*>(input);
        state_->avail_in = size;
    }

    TStatus Inflate(uint8_t* output, uint32_t size, uint32_t& produced) override {
        state_->next_out = output;
        state_->avail_out = size;
        const int code = isal_inflate(state_.get());
        produced = size - state_->avail_out;
        if (code < 0 || code == ISAL_NEED_DICT) return TStatus::Failed;
        return state_->block_state == ISAL_BLOCK_FINISH ? TStatus::Ended : TStatus::Running;
    }

    // ISA-L pulls up to 8 bytes ahead into its bit buffer; once the stream has ended, the whole
    // bytes still in that buffer follow the deflate data and count as not taken.
    uint32_t InputLeft() const override {
        const bool ended = state_->block_state == ISAL_BLOCK_FINISH;
        return state_->avail_in + (ended ? uint32_t(state_->read_in_length / 8) : 0);
    }

    // ISA-L's failure codes have no text of zlib's; MakeFastInflater's users decode again with zlib.
    std::u16string ErrorText() const override { return u"data error"; }

private:
    std::unique_ptr<inflate_state> state_;
};
#endif

}  // namespace

std::u16string ZlibErrorText(const char* streamMessage, int code) {
    const char* text = streamMessage != nullptr ? streamMessage : zError(code);
    return Utf8ToUtf16(text != nullptr ? text : "zlib error");
}

std::unique_ptr<TRawInflater> MakeZlibInflater() { return std::make_unique<TZlibInflater>(); }

std::unique_ptr<TRawInflater> MakeFastInflater() {
#if KESTRUNE_WITH_ISAL
    return std::make_unique<TIsalInflater>();
#else
    return MakeZlibInflater();
#endif
}

bool FastInflaterIsIsal() { return KESTRUNE_WITH_ISAL != 0; }

}  // namespace kestrune
