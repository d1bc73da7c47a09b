#include "archive/HeaderBytes.h"

#include <algorithm>
#include <cstring>

namespace kestrune {

void THeaderBytes::assign(std::span<const uint8_t> bytes) {
    std::unique_ptr<uint8_t[]> copy;
    if (!bytes.empty()) {
        copy = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    }
    owned_ = std::move(copy);
    data_ = owned_.get();
    size_ = bytes.size();
}

std::span<uint8_t> THeaderBytes::Zeroed(size_t count) {
    owned_ = count > 0 ? std::make_unique<uint8_t[]>(count) : nullptr;
    data_ = owned_.get();
    size_ = count;
    return {owned_.get(), count};
}

bool THeaderBytes::Same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return std::ranges::equal(a, b);
}

}  // namespace kestrune
