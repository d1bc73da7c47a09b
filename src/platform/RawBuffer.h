// A fixed-size byte buffer whose contents start undefined. Streams keep one each, and many
// streams are short-lived (one per extracted file): zero-filling 64 KiB for each would cost
// more than a small file's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrune {

class TRawBuffer {
public:
    TRawBuffer() = default;
    explicit TRawBuffer(size_t size) : size_(size), data_(std::make_unique_for_overwrite<uint8_t[]>(size)) {}

    uint8_t* data() { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    size_t size_ = 0;
    std::unique_ptr<uint8_t[]> data_;
};

}  // namespace kestrune
