// Many small byte strings that live as long as one structure (the names of a central directory,
// the places an extraction claims), kept without an allocation each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kestrune {

// Keeps bytes at fixed places until it is destroyed: in chunks that never move, so that views
// into them stay valid while more bytes are kept.
class TByteStore {
public:
    std::span<const uint8_t> Keep(std::span<const uint8_t> bytes);
    std::string_view Keep(std::string_view text) {
        const std::span<const uint8_t> kept = Keep(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        return {reinterpret_cast<const char*>(kept.data()), kept.size()};
    }
    // UTF-16 text, kept on a two-byte boundary.
    std::u16string_view Keep(std::u16string_view text);

private:
    static constexpr size_t kChunkSize = 256 * 1024;
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    size_t used_ = 0, capacity_ = 0;  // of the last chunk
};

}  // namespace kestrune
