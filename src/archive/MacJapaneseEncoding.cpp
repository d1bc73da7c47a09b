// Mac Japanese (code page 10001). ICU has no converter for it, so this one is ours: Shift_JIS
// double bytes as code page 932 reads them, except the characters where Apple's mapping follows
// the JIS standard rather than Microsoft's, and Apple's own single bytes. Apple's extension rows
// (lead bytes 85–88 before the kanji begin) have no source table on this platform; they read
// as code page 932 reads them, which gives substitutes for most of them.
#include <array>
#include <utility>

#include "archive/Encoding.h"

namespace kestrune {

namespace {

// Single bytes where Mac Japanese differs from ASCII and JIS X 0201.
constexpr std::array<std::pair<uint8_t, char16_t>, 6> kSingleByteDifferences{{
    {0x5C, u'\u00A5'},  // yen sign where ASCII has the backslash
    {0x80, u'\u005C'},  // the backslash moved here
    {0xA0, u'\u00A0'},  // no-break space
    {0xFD, u'\u00A9'},  // copyright sign
    {0xFE, u'\u2122'},  // trade mark sign
    {0xFF, u'\u2026'},  // horizontal ellipsis
}};

// Double bytes that code page 932 maps to Microsoft's choices and Apple to the JIS standard's.
constexpr std::array<std::pair<uint16_t, char16_t>, 6> kDoubleByteDifferences{{
    {0x8160, u'\u301C'},  // wave dash (932: fullwidth tilde)
    {0x8161, u'\u2016'},  // double vertical line (932: parallel to)
    {0x817C, u'\u2212'},  // minus sign (932: fullwidth hyphen-minus)
    {0x8191, u'\u00A2'},  // cent sign (932: fullwidth)
    {0x8192, u'\u00A3'},  // pound sign (932: fullwidth)
    {0x81CA, u'\u00AC'},  // not sign (932: fullwidth)
}};

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

class TMacJapaneseEncoding : public TEncoding {
public:
    TMacJapaneseEncoding() : TEncoding(10001), shiftJis_(GetEncoding(932)) {}

    std::u16string GetString(const TBytes& bytes) const override {
        std::u16string text;
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t b = bytes[i];
            if (IsLeadByte(b) && i + 1 < bytes.size()) {
                text += DecodePair(b, bytes[i + 1]);
                ++i;
            } else if (IsLeadByte(b)) {
                text += u'\uFFFD';  // a lead byte with nothing after it
            } else {
                text += DecodeSingle(b);
            }
        }
        return text;
    }

    TBytes GetBytes(std::u16string_view text) const override {
        TBytes bytes;
        for (char16_t c : text) {
            if (EncodeDifference(c, bytes)) continue;
            const TBytes piece = shiftJis_->GetBytes(std::u16string_view(&c, 1));
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        return bytes;
    }

private:
    static char16_t DecodeSingle(uint8_t b) {
        for (const auto& [byte, c] : kSingleByteDifferences)
            if (byte == b) return c;
        if (b < 0x80) return b;
        if (b >= 0xA1 && b <= 0xDF) return char16_t(0xFF61 + (b - 0xA1));  // half-width katakana
        return u'\uFFFD';
    }

    char16_t DecodePair(uint8_t lead, uint8_t trail) const {
        const uint16_t code = uint16_t(lead << 8 | trail);
        for (const auto& [pair, c] : kDoubleByteDifferences)
            if (pair == code) return c;
        const std::u16string decoded = shiftJis_->GetString(TBytes{lead, trail});
        return decoded.size() == 1 ? decoded[0] : u'\uFFFD';
    }

    static bool EncodeDifference(char16_t c, TBytes& bytes) {
        for (const auto& [byte, mapped] : kSingleByteDifferences)
            if (mapped == c) return bytes.push_back(byte), true;
        for (const auto& [pair, mapped] : kDoubleByteDifferences)
            if (mapped == c) return bytes.push_back(uint8_t(pair >> 8)), bytes.push_back(uint8_t(pair)), true;
        return false;
    }

    std::unique_ptr<TEncoding> shiftJis_;
};

}  // namespace

std::unique_ptr<TEncoding> MakeMacJapaneseEncoding() { return std::make_unique<TMacJapaneseEncoding>(); }

}  // namespace kestrune
