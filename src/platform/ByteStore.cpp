#include "platform/ByteStore.h"

#include <algorithm>
#include <cstring>

namespace kestrune {

std::span<const uint8_t> TByteStore::Keep(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};
    // A store moved from has no chunk left, whatever its counts still say.
    if (chunks_.empty() || capacity_ - used_ < bytes.size()) {
        capacity_ = std::max(kChunkSize, bytes.size());
        chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(capacity_));
        used_ = 0;
    }
    uint8_t* at = chunks_.back().get() + used_;
    std::memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {at, bytes.size()};
}

std::u16string_view TByteStore::Keep(std::u16string_view text) {
    if (text.empty()) return {};
    used_ = std::min(capacity_, used_ + (used_ & 1));  // chunks themselves start on a boundary
    const std::span<const uint8_t> kept = Keep(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size() * 2));
    return {reinterpret_cast<const char16_t*>(kept.data()), text.size()};
}

}  // namespace kestrune
