#include "archive/HuffmanCode.h"

#include <array>

namespace kestrune {

namespace {
// Deflate sends a code's first bit first; the table is indexed by the input bits as they come.
uint32_t Reversed(uint32_t code, unsigned length) {
    uint32_t result = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) result = result << 1 | (code & 1);
    return result;
}
}  // namespace

bool THuffmanCode::Build(std::span<const uint8_t> lengths, bool allowIncomplete) {
    std::array<uint32_t, kMaxLength + 1> count{};
    unsigned longest = 0;
    for (const uint8_t length : lengths) {
        if (length > kMaxLength) return false;
        ++count[length];
        if (length > longest) longest = length;
    }
    // Room left at each length: negative is too many codes, positive at the end an unused gap.
    int64_t room = 1;
    for (unsigned length = 1; length <= kMaxLength; ++length) {
        room = room * 2 - count[length];
        if (room < 0) return false;
    }
    if (room > 0 && longest != 0 && !(allowIncomplete && longest == 1)) return false;

    // The first code of each length, as deflate assigns them: shorter codes first, then by symbol.
    std::array<uint32_t, kMaxLength + 2> next{};
    for (unsigned length = 1; length <= kMaxLength; ++length) next[length + 1] = (next[length] + count[length]) << 1;

    entries_.assign(size_t(1) << kPrimaryBits, TEntry{});
    const unsigned subBits = longest > kPrimaryBits ? longest - kPrimaryBits : 0;
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) continue;
        const uint32_t bits = Reversed(next[length]++, length);
        const TEntry entry{uint16_t(symbol), uint8_t(length), 0};
        if (length <= kPrimaryBits) {
            // Every index whose first `length` bits are the code leads to it.
            for (uint32_t i = bits; i <= kPrimaryMask; i += 1u << length) entries_[i] = entry;
            continue;
        }
        TEntry& link = entries_[bits & kPrimaryMask];
        if (link.subBits == 0) link = {uint16_t(entries_.size()), 0, uint8_t(subBits)};
        const size_t base = link.value;
        if (base == entries_.size()) entries_.resize(entries_.size() + (size_t(1) << subBits));
        for (uint32_t i = bits >> kPrimaryBits; i < (1u << subBits); i += 1u << (length - kPrimaryBits)) entries_[base + i] = entry;
    }
    return true;
}

}  // namespace kestrune
