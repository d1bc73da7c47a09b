// A canonical Huffman code of deflate, given by one code length per symbol, decoded by table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrune {

class THuffmanCode {
public:
    static constexpr unsigned kMaxLength = 15;

    struct TSymbol {
        uint16_t value;
        uint8_t length;  // bits the code takes; 0 when no code starts with the bits looked at
    };

    // Builds the code from the lengths (0: the symbol has no code). False when the lengths ask
    // for more codes than there is room for, or leave room unused other than where deflate
    // allows it: with allowIncomplete, a code of a single one-bit symbol; and a code of no symbols.
    bool Build(std::span<const uint8_t> lengths, bool allowIncomplete);

    // The symbol whose code the input starts with. bits holds the next kMaxLength input bits,
    // the first one lowest, as deflate packs them.
    TSymbol Decode(uint32_t bits) const {
        const TEntry* entry = &entries_[bits & kPrimaryMask];
        if (entry->subBits != 0) entry = &entries_[entry->value + ((bits >> kPrimaryBits) & ((1u << entry->subBits) - 1))];
        return {entry->value, entry->length};
    }

private:
    // Codes up to kPrimaryBits long are found with one look-up; longer ones through a link to a
    // second table indexed by their remaining bits, so a table stays small for the long codes
    // that few symbols have.
    static constexpr unsigned kPrimaryBits = 9;
    static constexpr uint32_t kPrimaryMask = (1u << kPrimaryBits) - 1;

    struct TEntry {
        uint16_t value = 0;   // the symbol, or for a link the second table's first entry
        uint8_t length = 0;   // 0: no code (or a link)
        uint8_t subBits = 0;  // a link: how many more bits index the second table
    };
    std::vector<TEntry> entries_;
};

}  // namespace kestrune
