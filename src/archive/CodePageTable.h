// The characters of a code page of one- and two-byte characters (Shift_JIS, GBK, Big5, UHC and
// the single-byte pages), read from ICU once and shared by every thread: decoding a name then
// costs a table lookup per character instead of a pass through ICU's converter. Only
// well-formed text is decoded here; anything else is left to ICU, whose handling of bad bytes
// stays the one answer.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

struct UConverter;

namespace kestrune {

class TCodePageTable;

// What ICU offers under a converter name, found once per name for the whole process.
struct TIcuConverterName {
    const char* Name = nullptr;             // the name, kept for good; null when ICU has no such converter
    const TCodePageTable* Table = nullptr;  // null when the page decodes through ICU only
};

class TCodePageTable {
public:
    // Whether ICU opens a converter by this name, and the table of its code page unless the page
    // has characters of more than two bytes or keeps state between characters.
    static TIcuConverterName Find(const char* icuName);

    // Decodes bytes that are wholly well-formed in this code page into out; false (out then
    // undefined) when some byte or pair is not a character of the page.
    bool Decode(std::span<const uint8_t> bytes, std::u16string& out) const;

    explicit TCodePageTable(std::unique_ptr<UConverter, void (*)(UConverter*)> converter);

private:
    using TRow = std::array<char16_t, 256>;  // by trail byte; 0 where the pair is not a character

    const TRow& RowOf(uint8_t lead) const {
        const TRow* row = rows_[lead].load(std::memory_order_acquire);
        return row ? *row : MakeRow(lead);
    }
    const TRow& MakeRow(uint8_t lead) const;

    // Decodes into `to`, which has room for one unit per byte; the units written, or none.
    std::optional<size_t> DecodeInto(std::span<const uint8_t> bytes, char16_t* to) const;

    std::array<char16_t, 256> singles_{};
    std::bitset<256> isSingle_;  // any other byte is a lead byte, or no character at all
    // Bytes 20–7E are the characters U+0020–U+007E. Not all of 00–7F: IBM's pages (932, 437)
    // exchange 1A, 1C and 7F.
    bool printableAsciiIsItself_ = true;
    // Rows of the pairs are read from ICU the first time a lead byte is met: a name touches few.
    mutable std::array<std::atomic<const TRow*>, 256> rows_{};
    mutable std::array<std::unique_ptr<TRow>, 256> ownedRows_;
    mutable std::mutex rowsLock_;  // guards the converter and the making of rows
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter_;
};

}  // namespace kestrune
