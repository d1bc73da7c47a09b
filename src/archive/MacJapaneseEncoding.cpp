// Mac Japanese (code page 10001). ICU has no converter for it, so this one is ours, over Apple's
// mapping as generated into MacJapaneseTable.inc: Shift_JIS double bytes with Apple's extension
// rows (lead bytes 85–88), the JIS standard's choices where Microsoft's differ, and Apple's own
// single bytes (5C yen sign, 80 backslash, A0, FD–FF).
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/Encoding.h"

namespace kestrune {

namespace {

using namespace std::literals;

struct TMacJapanesePair {
    uint16_t code;
    std::u16string_view text;
};

#include "archive/MacJapaneseTable.inc"

constexpr char16_t kSubstitute = u'\uFFFD';
constexpr uint8_t kSubstituteByte = 0x3F;  // '?', as code page 932 writes what it lacks

constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

std::u16string_view PairText(uint16_t code) {
    const auto* end = std::end(kMacJapanesePairs);
    const auto* found = std::lower_bound(std::begin(kMacJapanesePairs), end, code,
                                         [](const TMacJapanesePair& pair, uint16_t c) { return pair.code < c; });
    return found != end && found->code == code ? found->text : std::u16string_view{};
}

// The table turned round for writing: each text with the code that decodes to it. Apple's table
// decodes no two codes alike, so the inverse is unique. Longer texts are tried first.
class TMacJapaneseInverse {
public:
    TMacJapaneseInverse() {
        for (size_t b = 0; b < kMacJapaneseSingleBytes.size(); ++b)
            if (!kMacJapaneseSingleBytes[b].empty()) Add(kMacJapaneseSingleBytes[b], uint16_t(b));
        for (const auto& pair : kMacJapanesePairs) Add(pair.text, pair.code);
        std::sort(sequences_.begin(), sequences_.end(),
                  [](const TMacJapanesePair& a, const TMacJapanesePair& b) { return a.text.size() > b.text.size(); });
    }

    TBytes Encode(std::u16string_view text) const {
        TBytes bytes;
        bytes.reserve(text.size() * 2);
        while (!text.empty()) {
            const size_t used = EncodeSequence(text, bytes);
            if (used > 0) {
                text.remove_prefix(used);
                continue;
            }
            const auto found = characters_.find(text.front());
            if (found != characters_.end()) {
                AppendCode(found->second, bytes);
            } else {
                bytes.push_back(kSubstituteByte);
                // A surrogate pair is one character and gets one substitute.
                if (text.size() > 1 && IsHighSurrogate(text[0]) && IsLowSurrogate(text[1])) text.remove_prefix(1);
            }
            text.remove_prefix(1);
        }
        return bytes;
    }

private:
    static bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    static void AppendCode(uint16_t code, TBytes& bytes) {
        if (code > 0xFF) bytes.push_back(uint8_t(code >> 8));
        bytes.push_back(uint8_t(code));
    }

    void Add(std::u16string_view text, uint16_t code) {
        if (text.size() == 1) characters_.emplace(text[0], code);
        else sequences_.push_back({code, text});
    }

    // The code units of the longest sequence text begins with, 0 when it begins with none.
    size_t EncodeSequence(std::u16string_view text, TBytes& bytes) const {
        for (const auto& sequence : sequences_) {
            if (text.substr(0, sequence.text.size()) != sequence.text) continue;
            AppendCode(sequence.code, bytes);
            return sequence.text.size();
        }
        return 0;
    }

    std::unordered_map<char16_t, uint16_t> characters_;
    std::vector<TMacJapanesePair> sequences_;
};

class TMacJapaneseEncoding : public TEncoding {
public:
    TMacJapaneseEncoding() : TEncoding(10001) {}

    // A lead byte whose next byte cannot be a trail byte becomes one substitute and the next byte
    // is read afresh, so "81 20 41" keeps its space and its A, as code page 932 does.
    std::u16string GetString(TByteView bytes) const override {
        std::u16string text;
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t b = bytes[i];
            std::u16string_view piece;
            if (!IsLeadByte(b)) {
                piece = kMacJapaneseSingleBytes[b];
            } else if (i + 1 < bytes.size() && IsTrailByte(bytes[i + 1])) {
                piece = PairText(uint16_t(b << 8 | bytes[i + 1]));
                ++i;
            }
            if (piece.empty()) text += kSubstitute;
            else text += piece;
        }
        return text;
    }

    TBytes GetBytes(std::u16string_view text) const override {
        static const TMacJapaneseInverse inverse;
        return inverse.Encode(text);
    }
};

}  // namespace

std::unique_ptr<TEncoding> MakeMacJapaneseEncoding() { return std::make_unique<TMacJapaneseEncoding>(); }

}  // namespace kestrune
