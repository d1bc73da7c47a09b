#include "detect/OtherFamilies.h"

#include <bitset>
#include <memory>
#include <string_view>

#include "archive/Encoding.h"

namespace kestrune {

namespace {

constexpr bool In(uint32_t b, uint32_t from, uint32_t to) { return b >= from && b <= to; }

// What a byte 80–FF reads as in a single-byte family, for the language model below.
enum TCharClass : uint8_t {
    kSymbol,        // punctuation, symbols, box drawing, Greek, controls: not in names' words
    kCyrillicUpper,
    kCyrillicLower,
    kLatinUpper,    // accented capitals
    kLatinLower,    // the accented letters German, French and Spanish use
    kLatinRare,     // other accented letters
};

struct TSingleByteChar {
    TCharClass kind = kSymbol;
    uint8_t weight = 0;  // how common the letter is, 0–4
};

// Russian letter frequencies in four tiers (lower-case form): о е а и н т с р в л к м д п у are
// most of any text; ъ and ё almost never appear.
uint8_t CyrillicWeight(char16_t lower) {
    static const std::u16string common = u"оеаинтсрвлкмдпу", medium = u"яыьгзбчйхжшю", rare = u"цщэфіїєґў";
    if (common.find(lower) != std::u16string::npos) return 4;
    if (medium.find(lower) != std::u16string::npos) return 3;
    if (rare.find(lower) != std::u16string::npos) return 1;
    return 0;
}

TSingleByteChar Classify(char16_t c) {
    static const std::u16string latinLower = u"éèàüäößçêâôîûëïñáíóúù", latinUpper = u"ÉÈÀÜÄÖÇÊÂÔÎÛËÏÑÁÍÓÚÙ";
    static const std::u16string latinRare = u"ãõåæøìòýÿðþœšžÃÕÅÆØÌÒÝŸÐÞŒŠŽ";
    if (In(c, 0x0430, 0x044F) || In(c, 0x0450, 0x045F)) return {kCyrillicLower, CyrillicWeight(c)};
    if (In(c, 0x0410, 0x042F) || In(c, 0x0400, 0x040F)) {
        const char16_t lower = c >= 0x0410 ? char16_t(c + 0x20) : char16_t(c + 0x50);
        return {kCyrillicUpper, CyrillicWeight(lower)};
    }
    if (latinLower.find(c) != std::u16string::npos) return {kLatinLower, 3};
    if (latinUpper.find(c) != std::u16string::npos) return {kLatinUpper, 2};
    if (latinRare.find(c) != std::u16string::npos) return {kLatinRare, 1};
    return {kSymbol, 0};
}

using TSingleByteTable = std::array<TSingleByteChar, 128>;

constexpr bool IsSingleByte(TOtherFamily family) { return family >= kCp1251; }

// Which double-byte codes each family maps to a character, and what every high byte reads as in
// each single-byte family, read once from the converters themselves.
struct TOtherTables {
    std::bitset<65536> gbk, big5, uhc;
    std::array<TSingleByteTable, kOtherFamilies> singleByte{};

    TOtherTables() {
        Fill(gbk, 936);
        Fill(big5, 950);
        Fill(uhc, 949);
        for (int f = kCp1251; f < kOtherFamilies; ++f) {
            const auto encoding = TEncoding::GetEncoding(kOtherFamilyCodePages[size_t(f)]);
            for (int b = 0x80; b <= 0xFF; ++b) {
                const std::u16string text = encoding->GetString(TBytes{uint8_t(b)});
                singleByte[size_t(f)][size_t(b - 0x80)] = text.size() == 1 ? Classify(text[0]) : TSingleByteChar{};
            }
        }
    }
    static void Fill(std::bitset<65536>& table, uint16_t codePage) {
        const auto encoding = TEncoding::GetEncoding(codePage);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const std::u16string text = encoding->GetString(TBytes{uint8_t(lead), uint8_t(trail)});
                // User-defined areas (private use) count as unmapped: no name means them.
                table[size_t(lead << 8 | trail)] = text.size() == 1 && text[0] != u'\uFFFD' && text[0] != u'\u001A' &&
                                                   !In(text[0], 0xE000, 0xF8FF) && text[0] >= 0x80;
            }
        }
    }
};

const TOtherTables& Tables() {
    static const TOtherTables tables;
    return tables;
}

// Points of a double-byte character. Within each family the rows that hold the common characters
// score high and the rest low; the rows are also where Korean, Chinese and Japanese bytes differ:
// hangul (B0–C8) reads as hanzi in GBK and Big5, but Chinese text reaches beyond those rows, and
// Big5's most common hanzi (A4–AF) are rows of symbols and kana in the others.
int32_t GbkPoints(uint8_t lead, uint8_t trail) {
    if (trail < 0xA1) return 0;                // GBK's additions: rare characters
    if (In(lead, 0xB0, 0xC8)) return 5;        // GB2312 level 1, the rows hangul shares
    if (In(lead, 0xC9, 0xD7)) return 8;        // GB2312 level 1
    if (In(lead, 0xD8, 0xF7)) return 3;        // GB2312 level 2
    if (lead == 0xA3) return 4;                // full-width digits and letters
    if (lead == 0xA1) return 3;                // punctuation
    if (lead == 0xA4 || lead == 0xA5) return 0;  // kana: Japanese, not Chinese
    return 1;
}

int32_t Big5Points(uint8_t lead, uint8_t) {
    if (In(lead, 0xA4, 0xAF)) return 8;  // the most common hanzi (few strokes)
    if (In(lead, 0xB0, 0xC6)) return 5;  // common hanzi, the rows hangul shares
    if (In(lead, 0xC9, 0xF9)) return 3;  // less common hanzi
    if (In(lead, 0xA1, 0xA3)) return 2;  // punctuation and symbols
    return 0;
}

// The hangul syllables that make most of Korean text score high, the other 2000 of KS X 1001 low:
// bytes of another family that fall on hangul rows read as rare syllables far more often.
constexpr char16_t kCommonHangul[] =
    u"가각간감강개거건게결경계고공과관광교구국군권그근글금기길김까나난날남내넘네년노누는니다단달담당대더데도독동되된될두드든"
    u"들등디따때또라란랑래러런럼레려력련로록론료루류르를름리린림마만많말매면명모목무문물미민바박반발방배번법변별보복본부분불비"
    u"사산살상새생서석선설성세소속손송수순스습시식신실심아안않알았야약양어언얼업없었에여역연열영예오온와완왕외요용우운울원월위"
    u"유육으은을음의이인일임입있자작잘장재저적전절점정제조족종주준중즈지직진질집차참창처천철체초최추출충치카컴크키타터테토통트"
    u"티파판패퍼페편평포표프피하학한할함합항해했행향허현형호화환활회후휴흐히";

int32_t UhcPoints(uint8_t lead, uint8_t trail) {
    if (In(lead, 0xB0, 0xC8) && trail >= 0xA1) {
        static const std::array<bool, 25 * 94> common = [] {
            std::array<bool, 25 * 94> table{};
            const auto encoding = TEncoding::GetEncoding(949);
            for (const char16_t syllable : std::u16string_view(kCommonHangul)) {
                const TBytes code = encoding->GetBytes(std::u16string(1, syllable));
                if (code.size() == 2 && In(code[0], 0xB0, 0xC8) && code[1] >= 0xA1)
                    table[size_t((code[0] - 0xB0) * 94 + (code[1] - 0xA1))] = true;
            }
            return table;
        }();
        return common[size_t((lead - 0xB0) * 94 + (trail - 0xA1))] ? 8 : 4;
    }
    if (In(lead, 0xCA, 0xFD) && trail >= 0xA1) return 1;  // hanja, rare in names
    if (In(lead, 0xA1, 0xAC) && trail >= 0xA1) return 1;  // symbols, jamo, kana, Greek, Cyrillic
    return 2;                                            // UHC's additional hangul
}

TNameReading ReadDoubleByte(TOtherFamily family, TByteView name) {
    const TOtherTables& tables = Tables();
    const auto& legal = family == kGbk ? tables.gbk : family == kBig5 ? tables.big5 : tables.uhc;
    TNameReading reading;
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t b = name[i];
        if (b < 0x80) continue;
        if (family == kGbk && b == 0x80) {  // the euro sign, a single byte in code page 936
            reading.points -= 4;
            continue;
        }
        if (i + 1 >= name.size() || !legal[size_t(b << 8 | name[i + 1])]) return {false, 0, 0};
        const uint8_t trail = name[++i];
        reading.points += family == kGbk ? GbkPoints(b, trail) : family == kBig5 ? Big5Points(b, trail) : UhcPoints(b, trail);
    }
    return reading;
}

constexpr bool IsAsciiLetter(uint8_t b) { return In(b | 0x20, 'a', 'z'); }

// The word a character belongs to, as far as the language model looks: the letter before it.
enum TPrevious : uint8_t { kNone, kAscii, kCyrillicUp, kCyrillicLow, kLatinHigh };

int32_t CyrillicPoints(const TSingleByteChar& c, TPrevious previous, bool asciiLetterNext) {
    if (previous == kAscii || asciiLetterNext) return -4;  // one word in two scripts
    if (c.kind == kCyrillicLower) return c.weight;
    if (previous == kCyrillicLow) return -4;                // a capital inside a word
    return previous == kCyrillicUp ? c.weight / 2 : c.weight;  // capitals: a word's first, or all of it
}

int32_t LatinPoints(const TSingleByteChar& c, TPrevious previous, bool asciiLetterNext) {
    const bool amongAscii = previous == kAscii || asciiLetterNext;
    switch (c.kind) {
        case kLatinLower: return amongAscii ? 4 : 0;
        case kLatinRare: return amongAscii ? 1 : -1;
        default: return previous == kNone && asciiLetterNext ? 2 : -3;  // a capital begins a word
    }
}

TNameReading ReadSingleByte(TOtherFamily family, TByteView name) {
    const TSingleByteTable& table = Tables().singleByte[size_t(family)];
    TNameReading reading;
    TPrevious previous = kNone;
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t b = name[i];
        if (b < 0x80) {
            previous = IsAsciiLetter(b) ? kAscii : kNone;
            continue;
        }
        const TSingleByteChar& c = table[size_t(b - 0x80)];
        const bool asciiLetterNext = i + 1 < name.size() && IsAsciiLetter(name[i + 1]);
        switch (c.kind) {
            case kCyrillicUpper:
            case kCyrillicLower:
                reading.points += CyrillicPoints(c, previous, asciiLetterNext);
                previous = c.kind == kCyrillicUpper ? kCyrillicUp : kCyrillicLow;
                break;
            case kSymbol:
                reading.points -= 6;
                previous = kNone;
                break;
            default:
                reading.points += LatinPoints(c, previous, asciiLetterNext);
                previous = kLatinHigh;
                break;
        }
    }
    return reading;
}

}  // namespace

TNameReading ReadInOtherFamily(TOtherFamily family, TByteView name) {
    return IsSingleByte(family) ? ReadSingleByte(family, name) : ReadDoubleByte(family, name);
}

bool ReadsAsGb18030(TByteView name) {
    static const std::unique_ptr<TEncoding> gb18030 = TEncoding::GetEncoding(kGb18030CodePage);
    const std::u16string text = gb18030->GetString(name);
    return !text.empty() && text.find(u'\uFFFD') == std::u16string::npos;
}

}  // namespace kestrune
