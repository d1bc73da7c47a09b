// ISO-2022-JP as Windows reads code pages 50220, 50221 and 50222: every one of them accepts the
// designations ESC ( B (ASCII), ESC ( J (JIS X 0201 Roman, read as ASCII), ESC $ @ and ESC $ B
// (JIS X 0208), ESC ( I (JIS X 0201 katakana) and SO/SI around half-width katakana. The JIS
// bytes are turned into Shift_JIS and decoded with code page 932, so the result uses the same
// Unicode mappings as a Shift_JIS name.
#include <vector>

#include "archive/Encoding.h"

namespace kestrune {

namespace {

constexpr uint8_t kEsc = 0x1B, kShiftOut = 0x0E, kShiftIn = 0x0F;

enum class TCharset { Ascii, Kanji, Katakana };

bool IsJisByte(uint8_t b) { return b >= 0x21 && b <= 0x7E; }

void JisToShiftJis(uint8_t j1, uint8_t j2, TBytes& out) {
    uint8_t s1 = uint8_t(((j1 - 0x21) >> 1) + 0x81);
    if (s1 > 0x9F) s1 += 0x40;
    uint8_t s2;
    if (j1 & 1) s2 = uint8_t(j2 + (j2 >= 0x60 ? 0x20 : 0x1F));
    else s2 = uint8_t(j2 + 0x7E);
    out.push_back(s1);
    out.push_back(s2);
}

// Returns false for a Shift_JIS pair outside the JIS X 0208 rows (user-defined, IBM extensions).
bool ShiftJisToJis(uint8_t s1, uint8_t s2, uint8_t& j1, uint8_t& j2) {
    if (s1 >= 0xE0) s1 -= 0x40;
    int row = (s1 - 0x81) * 2 + 0x21;
    if (s2 >= 0x9F) {
        ++row;
        j2 = uint8_t(s2 - 0x7E);
    } else {
        j2 = uint8_t(s2 - (s2 >= 0x80 ? 0x20 : 0x1F));
    }
    j1 = uint8_t(row);
    return row >= 0x21 && row <= 0x7E && IsJisByte(j2);
}

class TIso2022JpEncoding : public TEncoding {
public:
    explicit TIso2022JpEncoding(uint16_t codePage) : TEncoding(codePage), shiftJis_(GetEncoding(932)) {}

    std::u16string GetString(TByteView bytes) const override {
        TBytes sjis;
        sjis.reserve(bytes.size());
        TCharset charset = TCharset::Ascii;
        bool shiftedOut = false;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t b = bytes[i];
            if (b == kEsc && i + 2 < bytes.size()) {
                const uint8_t e1 = bytes[i + 1], e2 = bytes[i + 2];
                if (e1 == 0x28 && (e2 == 0x42 || e2 == 0x4A)) charset = TCharset::Ascii;
                else if (e1 == 0x24 && (e2 == 0x40 || e2 == 0x42)) charset = TCharset::Kanji;
                else if (e1 == 0x28 && e2 == 0x49) charset = TCharset::Katakana;
                else {
                    sjis.push_back(b);  // not a designation we know: the ESC stays as it is
                    continue;
                }
                i += 2;
                continue;
            }
            if (b == kShiftOut || b == kShiftIn) {
                shiftedOut = b == kShiftOut;
                continue;
            }
            if ((shiftedOut || charset == TCharset::Katakana) && b >= 0x21 && b <= 0x5F) {
                sjis.push_back(uint8_t(b + 0x80));  // half-width katakana A1–DF
            } else if (charset == TCharset::Kanji && IsJisByte(b)) {
                if (i + 1 < bytes.size() && IsJisByte(bytes[i + 1])) {
                    JisToShiftJis(b, bytes[i + 1], sjis);
                    ++i;
                } else {
                    sjis.push_back(0xFF);  // half a character: unmapped in 932, so a substitute
                }
            } else {
                sjis.push_back(b);
            }
        }
        return shiftJis_->GetString(sjis);
    }

    TBytes GetBytes(std::u16string_view text) const override {
        const TBytes sjis = shiftJis_->GetBytes(text);
        TBytes out;
        TCharset charset = TCharset::Ascii;
        bool shiftedOut = false;
        auto designate = [&](TCharset wanted) {
            if (shiftedOut && wanted != TCharset::Katakana) {
                out.push_back(kShiftIn);
                shiftedOut = false;
            }
            if (charset == wanted) return;
            static const uint8_t kAscii[] = {kEsc, 0x28, 0x42}, kKanji[] = {kEsc, 0x24, 0x42}, kKana[] = {kEsc, 0x28, 0x49};
            const uint8_t* sequence = wanted == TCharset::Ascii ? kAscii : wanted == TCharset::Kanji ? kKanji : kKana;
            out.insert(out.end(), sequence, sequence + 3);
            charset = wanted;
        };
        for (size_t i = 0; i < sjis.size(); ++i) {
            const uint8_t b = sjis[i];
            const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            uint8_t j1 = 0, j2 = 0;
            if (lead && i + 1 < sjis.size() && ShiftJisToJis(b, sjis[i + 1], j1, j2)) {
                designate(TCharset::Kanji);
                out.push_back(j1);
                out.push_back(j2);
                ++i;
            } else if (b >= 0xA1 && b <= 0xDF) {
                if (CodePage() == 50222) {  // 50222 marks half-width katakana with SO/SI
                    designate(TCharset::Ascii);
                    if (!shiftedOut) out.push_back(kShiftOut);
                    shiftedOut = true;
                } else {
                    designate(TCharset::Katakana);
                }
                out.push_back(uint8_t(b - 0x80));
            } else {
                designate(TCharset::Ascii);
                out.push_back(b < 0x80 ? b : uint8_t('?'));
                if (lead && i + 1 < sjis.size()) ++i;
            }
        }
        designate(TCharset::Ascii);
        return out;
    }

private:
    std::unique_ptr<TEncoding> shiftJis_;
};

}  // namespace

std::unique_ptr<TEncoding> MakeIso2022JpEncoding(uint16_t codePage) { return std::make_unique<TIso2022JpEncoding>(codePage); }

}  // namespace kestrune
