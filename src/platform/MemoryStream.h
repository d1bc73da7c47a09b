// In-memory streams: TMemoryStream grows as it is written; TBytesStream starts over a byte array.
#pragma once

#include "platform/Stream.h"
#include "platform/Text.h"

namespace kestrune {

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(TBytes bytes) : data_(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t newSize) override;

    const TBytes& Bytes() const { return data_; }

private:
    TBytes data_;
    int64_t position_ = 0;
};

// A memory stream over the given bytes, positioned at their start.
class TBytesStream : public TMemoryStream {
public:
    explicit TBytesStream(TBytes bytes) : TMemoryStream(std::move(bytes)) {}
};

}  // namespace kestrune
