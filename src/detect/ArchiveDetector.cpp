#include "detect/ArchiveDetector.h"

#include <algorithm>
#include <bitset>
#include <initializer_list>
#include <optional>
#include <span>

#include "archive/Encoding.h"
#include "detect/Detectors.h"
#include "detect/NameDetector.h"
#include "detect/OtherFamilies.h"

namespace kestrune {

namespace {

using TFamily = TArchiveNameDetector::TFamily;
// Named here as constants: clang 14 cannot use `using enum` on an enumeration nested in a class.
constexpr int kFamilies = TArchiveNameDetector::kFamilies;
constexpr TFamily kShiftJis = TArchiveNameDetector::kShiftJis;
constexpr TFamily kEucJp = TArchiveNameDetector::kEucJp;
constexpr TFamily kMacJapanese = TArchiveNameDetector::kMacJapanese;
constexpr std::array<uint16_t, kFamilies> kFamilyCodePages{932, 20932, 10001};

constexpr int32_t kUtf8WithoutMark = kNoUnicodeMark + 65001;

constexpr bool In(uint8_t b, uint8_t from, uint8_t to) { return b >= from && b <= to; }
constexpr bool IsShiftJisLead(uint8_t b) { return In(b, 0x81, 0x9F) || In(b, 0xE0, 0xFC); }
constexpr bool IsShiftJisTrail(uint8_t b) { return In(b, 0x40, 0x7E) || In(b, 0x80, 0xFC); }
constexpr bool IsEucByte(uint8_t b) { return In(b, 0xA1, 0xFE); }
constexpr bool IsAsciiLetter(uint8_t b) { return In(uint8_t(b | 0x20), 'a', 'z'); }

// Whether a Shift_JIS pair is a full-width kana: the strong evidence for Japanese.
constexpr bool IsShiftJisKana(uint16_t code) {
    const uint8_t lead = uint8_t(code >> 8), trail = uint8_t(code);
    return (lead == 0x82 && In(trail, 0x9F, 0xF1)) || (lead == 0x83 && In(trail, 0x40, 0x96));
}

// How plausible a name's text is in one reading, in points per character: kana and the common
// kanji of JIS level 1 score high, the rare level-2 kanji low. Half-width katakana score by how
// they follow each other: a sound mark after a kana that takes it, a long vowel or a small kana
// after a kana. EUC-JP kanji read as Shift_JIS are half-width katakana in no such order, and
// its kana rows (A4, A5) become the half-width punctuation ｡｢｣､･, which scores below nothing.
// A character scores at most 4 points per byte, so that readings of the same bytes compare fairly.
int32_t ShiftJisPairPoints(uint16_t code) {
    const uint8_t lead = uint8_t(code >> 8), trail = uint8_t(code);
    // Kanji of row 8E whose trail byte is a half-width kana are what EUC-JP's half-width katakana
    // (8E + kana) turn into: in a name legal both ways they count for little.
    if (lead == 0x8E && In(trail, 0xA1, 0xDF)) return 4;
    if (IsShiftJisKana(code)) return 8;                                                  // hiragana, katakana
    if (lead == 0x82) return In(trail, 0x4F, 0x9A) ? 6 : 0;                              // digits, letters
    if (lead == 0x83) return 0;                                                          // Greek
    if (lead == 0x81) return 4;                                                          // punctuation, symbols
    if (lead == 0x87) return 2;                                                          // circled digits, units
    if (code >= 0x889F && code <= 0x9872) return 8;                                      // JIS level 1 kanji
    if (code >= 0x989F && code <= 0xEAA4) return 2;                                      // JIS level 2 kanji
    return 0;
}

// What a pair read as Shift_JIS or Mac Japanese tells, looked up in one step: its
// ShiftJisPairPoints, whether it is a kana, and in which of the two it is no character.
using TPairTable = std::array<uint8_t, 65536>;
constexpr uint8_t kPointsMask = 0x0F;
constexpr uint8_t kKanaBit = 0x10;
constexpr uint8_t kNotShiftJisBit = 0x20;
constexpr uint8_t kNotMacJapaneseBit = 0x40;

// Which double-byte codes each family maps to a character, read once from the converters
// themselves, so that "legal" here means exactly "decodes without a substitute". User-defined
// areas (private use) count as unmapped: no name written on one system means them on another.
struct TCodeTables {
    TPairTable shiftJisPairs;
    std::bitset<65536> eucJp, eucJpSupplement;  // eucJpSupplement: 8F + the pair

    TCodeTables() {
        shiftJisPairs.fill(kNotShiftJisBit | kNotMacJapaneseBit);
        const auto shiftJisEncoding = TEncoding::GetEncoding(932);
        const auto macEncoding = TEncoding::GetEncoding(10001);
        const auto eucEncoding = TEncoding::GetEncoding(20932);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsShiftJisLead(uint8_t(lead)) || !IsShiftJisTrail(uint8_t(trail))) continue;
                const TBytes pair{uint8_t(lead), uint8_t(trail)};
                const uint16_t code = uint16_t(lead << 8 | trail);
                shiftJisPairs[code] = uint8_t(ShiftJisPairPoints(code) | (IsShiftJisKana(code) ? kKanaBit : 0) |
                                              (IsOneCharacter(shiftJisEncoding->GetString(pair)) ? 0 : kNotShiftJisBit) |
                                              (HasSubstitute(macEncoding->GetString(pair)) ? kNotMacJapaneseBit : 0));
            }
        }
        for (int lead = 0xA1; lead <= 0xFE; ++lead) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                const size_t code = size_t(lead << 8 | trail);
                eucJp[code] = IsOneCharacter(eucEncoding->GetString(TBytes{uint8_t(lead), uint8_t(trail)}));
                eucJpSupplement[code] = IsOneCharacter(eucEncoding->GetString(TBytes{0x8F, uint8_t(lead), uint8_t(trail)}));
            }
        }
    }

    static bool HasSubstitute(const std::u16string& text) {
        return text.empty() || text.find(u'\uFFFD') != std::u16string::npos;
    }
    static bool IsOneCharacter(const std::u16string& text) {
        if (text.size() != 1) return false;
        const char16_t c = text[0];
        return c != u'\uFFFD' && c != u'\u001A' && !(c >= 0xE000 && c <= 0xF8FF);
    }
};

const TCodeTables& CodeTables() {
    static const TCodeTables tables;
    return tables;
}

constexpr bool IsHalfWidthKana(uint8_t b) { return In(b, 0xA6, 0xDD); }
constexpr bool TakesSoundMark(uint8_t b) { return b == 0xB3 || In(b, 0xB6, 0xC4) || In(b, 0xCA, 0xCE); }  // ｳ, ｶ–ﾄ, ﾊ–ﾎ

// previous: the half-width katakana before this one, or 0.
int32_t HalfWidthPoints(uint8_t previous, uint8_t b) {
    if (b <= 0xA5) return -6;                                         // ｡｢｣､･
    if (b == 0xDE) return TakesSoundMark(previous) ? 4 : -6;          // ﾞ
    if (b == 0xDF) return In(previous, 0xCA, 0xCE) ? 4 : -6;          // ﾟ after ﾊ–ﾎ
    if (b == 0xB0 || In(b, 0xA7, 0xAF)) return IsHalfWidthKana(previous) ? 3 : -3;  // ｰ, ｧ–ｯ
    if (b == 0xA6) return 1;                                          // ｦ
    return 3;
}

int32_t EucPairPoints(uint8_t lead) {
    if (lead == 0xA4 || lead == 0xA5) return 8;  // hiragana, katakana
    if (lead == 0xA3) return 6;                  // digits, letters
    if (lead == 0xA1) return 4;                  // punctuation, symbols
    if (lead == 0xAD) return 2;                  // circled digits, units
    if (In(lead, 0xB0, 0xCF)) return 8;          // JIS level 1 kanji
    if (In(lead, 0xD0, 0xF4)) return 2;          // JIS level 2 kanji
    return 0;
}

using TReading = TNameReading;

struct TShiftJisReadings {
    TReading shiftJis, macJapanese;
};

// Shift_JIS as code page 932 maps it and Mac Japanese (Apple's rows, and its own single bytes),
// in one pass: the two score every character alike and differ only in what they can read.
TShiftJisReadings ReadShiftJisFamilies(TByteView name) {
    const TPairTable& pairs = CodeTables().shiftJisPairs;
    bool shiftJis = true, mac = true;
    int32_t points = 0, kana = 0;
    uint8_t previousKana = 0;
    constexpr TReading kIllegal{false, 0, 0};
    for (size_t i = 0; i < name.size() && (shiftJis || mac); ++i) {
        const uint8_t b = name[i];
        const uint8_t kanaBefore = previousKana;
        previousKana = 0;
        if (b < 0x80) {
            if (b == 0x7F) mac = false;  // Apple maps nothing to DEL
        } else if (IsShiftJisLead(b)) {
            if (i + 1 >= name.size()) return {kIllegal, kIllegal};
            // A lone double-byte character among single bytes whose trail byte is a letter is a
            // DOS code page's accented letter in a Latin word: é (82) in "élan", â (83) in "brât".
            const bool inLatinWord = (i == 0 || name[i - 1] < 0x80) && IsAsciiLetter(name[i + 1]) &&
                                     (i + 2 >= name.size() || name[i + 2] < 0x80);
            const uint8_t pair = pairs[size_t(b << 8 | name[++i])];
            shiftJis = shiftJis && (pair & kNotShiftJisBit) == 0;
            mac = mac && (pair & kNotMacJapaneseBit) == 0;
            if (inLatinWord) {
                points -= 2;
                continue;
            }
            points += pair & kPointsMask;
            kana += (pair & kKanaBit) != 0;
        } else if (In(b, 0xA1, 0xDF)) {
            points += HalfWidthPoints(kanaBefore, b);
            previousKana = b;
        } else {
            shiftJis = false;  // 80, A0, FD–FF: single bytes only Mac Japanese maps
        }
    }
    const auto reading = [&](bool legal) { return legal ? TReading{true, points, kana} : kIllegal; };
    return {reading(shiftJis), reading(mac)};
}

TReading ReadShiftJis(TByteView name) { return ReadShiftJisFamilies(name).shiftJis; }

TReading ReadEucJp(TByteView name) {
    const TCodeTables& tables = CodeTables();
    TReading reading;
    uint8_t previousKana = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t b = name[i];
        const uint8_t kana = previousKana;
        previousKana = 0;
        if (b < 0x80) continue;
        if (b == 0x8E) {  // SS2: half-width katakana, two bytes each
            if (i + 1 >= name.size() || !In(name[i + 1], 0xA1, 0xDF)) return {false, 0, 0};
            previousKana = name[++i];
            reading.points += HalfWidthPoints(kana, previousKana) + 2;
        } else if (b == 0x8F) {  // SS3: the supplementary kanji, rare in names
            if (i + 2 >= name.size() || !tables.eucJpSupplement[size_t(name[i + 1] << 8 | name[i + 2])]) return {false, 0, 0};
            reading.points -= 4;
            i += 2;
        } else if (IsEucByte(b)) {
            if (i + 1 >= name.size() || !tables.eucJp[size_t(b << 8 | name[i + 1])]) return {false, 0, 0};
            reading.points += EucPairPoints(b);
            reading.kana += b == 0xA4 || b == 0xA5;
            ++i;
        } else {
            return {false, 0, 0};
        }
    }
    return reading;
}

// A Unicode or ISO-2022-JP answer that a name keeps whatever the other names say.
bool IsOwnAnswer(int32_t answer) {
    if (answer >= kNoUnicodeMark) return true;
    switch (answer) {
        case 65001: case 65000: case 1200: case 1201: case 12000: case 12001:
        case 50220: case 50221: case 50222: return true;
        default: return false;
    }
}

// Only names that begin with a byte-order mark (or UTF-7's "+/v") or hold zero bytes need the
// per-name detector's whole pass; for the rest its answer follows from the bytes directly, as below.
bool StartsWith(TByteView name, std::initializer_list<uint8_t> prefix) {
    return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

bool StartsWithMark(TByteView name) {
    if (name.empty() || !(name[0] == 0xEF || name[0] == 0xFE || name[0] == 0xFF || name[0] == 0x2B)) return false;
    return StartsWith(name, {0xEF, 0xBB, 0xBF}) || StartsWith(name, {0xFE, 0xFF}) || StartsWith(name, {0xFF, 0xFE}) ||
           StartsWith(name, {0x2B, 0x2F, 0x76});
}

bool NeedsWholeDetector(TByteView name) {
    if (StartsWithMark(name)) return true;
    for (uint8_t b : name)
        if (b == 0x00) return true;
    return false;
}

// Zero, SO, SI and ESC are all below the space: a name without such bytes (nearly every one)
// needs none of the scans for them.
bool HasControlBytes(TByteView name) {
    return std::any_of(name.begin(), name.end(), [](uint8_t b) { return b < 0x20; });
}

// An ISO-2022-JP designation (ESC $ or ESC () or a shift-out: the per-name UTF-8 scan fails on it.
bool HasIso2022Marks(TByteView name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == 0x0E) return true;
        if (name[i] == 0x1B && i + 1 < name.size() && (name[i + 1] == 0x24 || name[i + 1] == 0x28)) return true;
    }
    return false;
}

std::array<TReading, kFamilies> ReadInJapaneseFamilies(TByteView name) {
    const TShiftJisReadings shiftJis = ReadShiftJisFamilies(name);
    std::array<TReading, kFamilies> readings;
    readings[kShiftJis] = shiftJis.shiftJis;
    readings[kEucJp] = ReadEucJp(name);
    readings[kMacJapanese] = shiftJis.macJapanese;
    return readings;
}

TReading ReadAs(int family, TByteView name) {
    switch (family) {
        case TArchiveNameDetector::kShiftJis: return ReadShiftJis(name);
        case TArchiveNameDetector::kEucJp: return ReadEucJp(name);
        default: return ReadShiftJisFamilies(name).macJapanese;
    }
}

// SO, SI or ESC: only these make the ISO-2022-JP counters of the Japanese scoring grow.
bool HasShiftOrEscape(TByteView name) {
    for (uint8_t b : name)
        if (b == 0x0E || b == 0x0F || b == 0x1B) return true;
    return false;
}

// The answer a name keeps whatever the other names say, or 0 for a legacy name. The same as
// the per-name detector's own answers: well-formed UTF-8 without an ISO-2022-JP mark is UTF-8,
// anything else goes to the Japanese scoring, whose ISO-2022-JP answers are its own answers.
int32_t OwnAnswer(TByteView name) {
    if (name.empty()) return int32_t(TEncoding::ANSI().CodePage());  // what the per-name detector answers
    if (!HasControlBytes(name) && !StartsWithMark(name)) return IsWellFormedUtf8(name) ? kUtf8WithoutMark : 0;
    if (NeedsWholeDetector(name)) {
        const int32_t answer = DetectNameCodePage(name);
        return IsOwnAnswer(answer) ? answer : 0;
    }
    if (!HasIso2022Marks(name) && IsWellFormedUtf8(name)) return kUtf8WithoutMark;
    if (!HasShiftOrEscape(name)) return 0;
    const int32_t answer = ScoreJapaneseCodePage(name);
    return IsOwnAnswer(answer) ? answer : 0;
}

struct TNameEvidence {
    int32_t ownAnswer = 0;  // 0: a legacy name
    std::array<TReading, kFamilies> readings{};
};

TNameEvidence Examine(TByteView name) {
    TNameEvidence evidence;
    evidence.ownAnswer = OwnAnswer(name);
    if (evidence.ownAnswer != 0) return evidence;
    evidence.readings = ReadInJapaneseFamilies(name);
    return evidence;
}

// Among the families that read the name without a substitute, the one whose text is most
// plausible; `preferred` wins ties. -1 when none reads it.
int BestReading(const TNameEvidence& evidence, int preferred) {
    int best = evidence.readings[size_t(preferred)].legal ? preferred : -1;
    for (int f = 0; f < kFamilies; ++f) {
        const TReading& r = evidence.readings[size_t(f)];
        if (r.legal && (best < 0 || r.points > evidence.readings[size_t(best)].points)) best = f;
    }
    return best;
}

// Illegal names are counted in halves, so that Mac Japanese can carry half a name's handicap:
// archives from old Macs are rare beside those from Windows, and one name with a byte only Apple
// maps (or a damaged one) must not turn every other name's wave dash and yen sign.
constexpr int64_t kIllegalHalves = 2;
constexpr int64_t kMacJapaneseHandicapHalves = 3;
// What a name that a family cannot decode costs that family's plausibility: about what a whole
// name of plausible text earns, so that one damaged name does not outweigh a dozen sound ones.
constexpr int64_t kIllegalNamePoints = 40;
// Japanese stands without competition when at least one legacy name in kKanaShare reads with kana.
constexpr int64_t kKanaShare = 8;  // tuned
// Without kana, a Japanese reading competes with three quarters of its points: its ideographs are
// evidence Chinese and Korean readings share.
constexpr int64_t kIdeographShare = 3;
// How many double-byte characters make OnlyHangulRows evidence.
constexpr int64_t kFewPairs = 6;
constexpr size_t kSampledNames = 32;

// What the first pass gathers about the Japanese families.
struct TJapaneseTally {
    std::array<int64_t, kFamilies> illegalHalves{}, points{}, legalOnlyElsewhere{};
    std::array<int64_t, 3> isoVotes{};  // 50220, 50221, 50222
    int64_t utf8Names = 0, utf8NamesEucCannotRead = 0;
    // TwoByteScripts of the names that are clearly UTF-8: not Shift_JIS's half-width katakana by
    // accident; for the other families, with a character of three bytes or more.
    uint32_t utf8Scripts = 0, utf8ScriptsBeyondTwoBytes = 0;
    std::array<int64_t, kFamilies> kanaNames{};  // kana evidence for each family, see TallyLegacyName
    std::vector<TByteView> legacy;
    std::vector<TByteView> unreadable;  // legacy names no Japanese family reads
};

// Half-width katakana in CP932 (A1–DF) pair up as well-formed two-byte UTF-8 when a kana of C2–DF
// comes before a byte of 80–BF (a kana, or the lead byte of a full-width character): ﾏｼ (CF BC)
// is Greek ϼ, ﾊｸﾄｳ (CA B8 C4 B3) is ʸĳ, ﾚ・ (DA 81 45) is Arabic ځE. The scripts such a name
// reads in as UTF-8 (one bit per lead-byte group: Latin-1, Latin extended, combining marks,
// Greek, Cyrillic, Armenian, Hebrew, Arabic, the rest), or 0 when the name is not of this kind:
// another byte above 7F, or not legal as Shift_JIS. The caller knows it is well-formed UTF-8.
uint32_t ScriptOfLead(uint8_t b) {
    return b <= 0xC3 ? 1u : b <= 0xCB ? 2u : b <= 0xCD ? 4u : b <= 0xCF ? 8u : b <= 0xD4 ? 16u
         : b == 0xD5 ? 32u : b <= 0xD7 ? 64u : b <= 0xDB ? 128u : 256u;
}

// The scripts of a name's two-byte UTF-8 sequences, in the bits above.
uint32_t TwoByteScripts(TByteView name) {
    uint32_t scripts = 0;
    for (uint8_t b : name)
        if (In(b, 0xC2, 0xDF)) scripts |= ScriptOfLead(b);
    return scripts;
}

// Well-formed UTF-8 (the caller knows) whose characters above 7F are all two-byte sequences.
bool OnlyTwoByteSequences(TByteView name) {
    for (uint8_t b : name)
        if (b >= 0xE0) return false;
    return !IsAscii(name);
}

uint32_t AccidentalScripts(TByteView name) {
    return OnlyTwoByteSequences(name) && ReadShiftJis(name).legal ? TwoByteScripts(name) : 0;
}

void TallyUtf8Name(TByteView name, TJapaneseTally& tally) {
    if (!!IsAscii(name)) return;
    ++tally.utf8Names;
    tally.utf8NamesEucCannotRead += !ReadEucJp(name).legal;
    if (AccidentalScripts(name) == 0) tally.utf8Scripts |= TwoByteScripts(name);
    if (!OnlyTwoByteSequences(name)) tally.utf8ScriptsBeyondTwoBytes |= TwoByteScripts(name);
}

void TallyLegacyName(TByteView name, const TNameEvidence& evidence, TJapaneseTally& tally) {
    tally.legacy.push_back(name);
    bool legalSomewhere = false;
    for (const TReading& r : evidence.readings) legalSomewhere = legalSomewhere || r.legal;
    // Mac Japanese reads almost every byte, EUC-JP names too: it earns only the names no other
    // family reads.
    const auto& r = evidence.readings;
    const bool macOnly = r[kMacJapanese].legal && !r[kShiftJis].legal && !r[kEucJp].legal;
    for (int f = 0; f < kFamilies; ++f) {
        const bool counts = r[size_t(f)].legal && (f != kMacJapanese || r[kShiftJis].legal || macOnly);
        if (counts) tally.points[size_t(f)] += r[size_t(f)].points;
        else tally.illegalHalves[size_t(f)] += kIllegalHalves;
        if (!r[size_t(f)].legal && legalSomewhere) ++tally.legalOnlyElsewhere[size_t(f)];
    }
    bool kanaSomewhere = false;
    for (const TReading& reading : r) kanaSomewhere = kanaSomewhere || (reading.legal && reading.kana > 0);
    // A family's kana evidence: the names it reads with kana, and those it cannot read that
    // another Japanese family reads with kana (an archive of two Japanese families).
    for (int f = 0; f < kFamilies; ++f) tally.kanaNames[size_t(f)] += r[size_t(f)].legal ? r[size_t(f)].kana > 0 : kanaSomewhere;
    if (!legalSomewhere) tally.unreadable.push_back(name);
}

// The bytes above 7F of the legacy names that are text: a name with control bytes fits no text
// form (the per-name detector's -2) and is no evidence to leave Japanese (and the system's code
// page) for.
int64_t HighBytesOfText(const std::vector<TByteView>& legacy) {
    int64_t count = 0;
    for (TByteView name : legacy) {
        if (std::any_of(name.begin(), name.end(), [](uint8_t b) { return b < 0x20; })) continue;
        for (uint8_t b : name) count += b >= 0x80;
    }
    return count;
}

// Hangul in KS X 1001 lies on rows B0–C8, where EUC-JP has its commonest kanji; Japanese text
// also reaches the rows beyond. An archive whose double-byte characters (at least a few) all stand
// on hangul and symbol rows reads as Korean, whatever EUC-JP makes of it.
bool OnlyHangulRows(const std::vector<TByteView>& legacy) {
    int64_t pairs = 0;
    for (TByteView name : legacy) {
        for (size_t i = 0; i < name.size(); ++i) {
            const uint8_t b = name[i];
            if (b < 0x80) continue;
            if (!(In(b, 0xB0, 0xC8) || In(b, 0xA1, 0xAC)) || i + 1 >= name.size() || name[i + 1] < 0xA1) return false;
            ++pairs, ++i;
        }
    }
    return pairs >= kFewPairs;
}

TJapaneseTally TallyJapanese(const std::vector<TByteView>& names) {
    TJapaneseTally tally;
    for (TByteView name : names) {
        const TNameEvidence evidence = Examine(name);
        if (evidence.ownAnswer >= 50220 && evidence.ownAnswer <= 50222) ++tally.isoVotes[size_t(evidence.ownAnswer - 50220)];
        if (evidence.ownAnswer == kUtf8WithoutMark) TallyUtf8Name(name, tally);
        if (evidence.ownAnswer == 0) TallyLegacyName(name, evidence, tally);
    }
    return tally;
}

// Fewest names the family cannot read first, then the most plausible text; not the per-name
// counters summed, whose ties hand a single odd byte the whole archive.
TFamily BestJapaneseFamily(const TJapaneseTally& tally) {
    std::array<int64_t, kFamilies> illegal = tally.illegalHalves;
    illegal[kMacJapanese] += kMacJapaneseHandicapHalves;
    int best = kShiftJis;
    for (int f = 1; f < kFamilies; ++f) {
        const bool fewerIllegal = illegal[size_t(f)] < illegal[size_t(best)];
        const bool asFewMorePlausible = illegal[size_t(f)] == illegal[size_t(best)] && tally.points[size_t(f)] > tally.points[size_t(best)];
        if (fewerIllegal || asFewMorePlausible) best = f;
    }
    return TFamily(best);
}

// One name in every SampleStep(n) of n names is read in the other families.
size_t SampleStep(size_t names) { return std::max<size_t>(1, names / kSampledNames); }

// The length of the folders two names share: up to the last '/' of their common beginning. No
// family here has '/' as a trail byte, so what follows starts on a character.
size_t SharedFolderLength(TByteView name, TByteView other) {
    const size_t common = std::min(name.size(), other.size());
    size_t folders = 0;
    for (size_t i = 0; i < common && name[i] == other[i]; ++i)
        if (name[i] == '/') folders = i + 1;
    return folders;
}

// What the families compete on: an even sample of kSampledNames names, spread over the archive
// (nine readings of every name would cost more than all the rest), each without the folders it
// shares with the sampled name before it. A folder is one piece of evidence however many names
// it holds: counted once per name, the few characters of a shared folder that happen to suit a
// wrong family outweigh every name's own words.
std::vector<TByteView> CompetingParts(const std::vector<TByteView>& names) {
    std::vector<TByteView> parts;
    parts.reserve(kSampledNames + 1);
    const size_t step = SampleStep(names.size());
    std::optional<TByteView> previous;
    for (size_t i = 0; i < names.size(); i += step) {
        const TByteView name = names[i];
        parts.push_back(name.subspan(previous ? SharedFolderLength(name, *previous) : 0));
        previous = name;
    }
    return parts;
}

// The Japanese side of the competition: each part in the Japanese family that reads it most
// plausibly (archives of two Japanese families), with kIdeographShare quarters of its points.
int64_t JapaneseScore(const std::vector<TByteView>& parts) {
    int64_t points = 0;
    for (const TByteView part : parts) {
        std::optional<int32_t> best;
        for (const TReading& r : ReadInJapaneseFamilies(part))
            if (r.legal && (!best || r.points > *best)) best = r.points;
        points += best ? *best : -kIllegalNamePoints;
    }
    return points * kIdeographShare / 4;
}

struct TOtherChoice {
    TOtherFamily family = kGbk;
    uint16_t codePage = 0;
    int64_t score = 0;
};

// The most plausible of the other families over the competing parts of `names`: points of the
// parts each reads, less kIllegalNamePoints for each it cannot. GB18030 stands in for GBK when
// GBK is chosen but cannot read some names that GB18030 reads.
TOtherChoice BestOtherFamily(const std::vector<TByteView>& names, const std::vector<TByteView>& parts) {
    std::array<int64_t, kOtherFamilies> score{};
    for (const TByteView part : parts)
        for (int f = 0; f < kOtherFamilies; ++f) {
            TNameReading r = ReadInOtherFamily(TOtherFamily(f), part);
            // GB18030's four-byte codes reach what GBK lacks: such a name is no evidence against.
            if (!r.legal && f == kGbk && ReadsAsGb18030(part)) r = {true, 0, 0};
            score[size_t(f)] += r.legal ? r.points : -kIllegalNamePoints;
        }
    int best = 0;
    for (int f = 1; f < kOtherFamilies; ++f)
        if (score[size_t(f)] > score[size_t(best)]) best = f;
    TOtherChoice choice{TOtherFamily(best), kOtherFamilyCodePages[size_t(best)], score[size_t(best)]};
    if (best == kGbk) {
        bool gbkFails = false, gb18030Reads = true;
        for (TByteView name : names)
            if (!ReadInOtherFamily(kGbk, name).legal) gbkFails = true, gb18030Reads = gb18030Reads && ReadsAsGb18030(name);
        if (gbkFails && gb18030Reads) choice.codePage = kGb18030CodePage;
    }
    return choice;
}

// Whether a name leaves the archive's family to the other names: it is neither legacy nor
// ISO-2022-JP, the two kinds of name that choose a family.
bool LeavesFamilyToOthers(TByteView name) {
    const int32_t own = OwnAnswer(name);
    return own != 0 && (own < 50220 || own > 50222);
}

}  // namespace

TArchiveNameDetector::TArchiveNameDetector(const std::vector<TBytes>& names)
    : TArchiveNameDetector(std::vector<TByteView>(names.begin(), names.end())) {}

TArchiveNameDetector::TArchiveNameDetector(const std::vector<TByteView>& names) {
    // Without a family, what the tally learns of UTF-8 names is never asked: an archive whose
    // names all answer for themselves (every modern one, all UTF-8) needs only this scan.
    if (std::all_of(names.begin(), names.end(), LeavesFamilyToOthers)) return;
    const TJapaneseTally tally = TallyJapanese(names);
    utf8Scripts_ = tally.utf8Scripts;
    utf8ScriptsBeyondTwoBytes_ = tally.utf8ScriptsBeyondTwoBytes;
    if (!tally.legacy.empty()) {
        const TFamily best = BestJapaneseFamily(tally);
        legacyFamily_ = best;
        family_ = kFamilyCodePages[size_t(best)];
        mixed_ = tally.legalOnlyElsewhere[size_t(best)] > 0;
        eucReadsUtf8Names_ = best == kEucJp && tally.utf8Names > 0 && tally.utf8NamesEucCannotRead == 0;
        // Kana in a good share of the names, with every name read by some Japanese family, are
        // strong evidence: Japanese stands. Ideographs alone are read by Chinese families too, and
        // a stray kana is what other bytes may make: then the others compete.
        const bool japaneseReadsWell = tally.unreadable.empty() && tally.kanaNames[size_t(best)] * kKanaShare >= int64_t(tally.legacy.size());
        if (japaneseReadsWell || HighBytesOfText(tally.legacy) == 0) return;
        // Each name in the Japanese family that reads it best: archives of two Japanese families.
        const std::vector<TByteView> parts = CompetingParts(tally.legacy);
        int64_t japaneseScore = JapaneseScore(parts);
        if (OnlyHangulRows(tally.legacy)) japaneseScore /= 2;
        const TOtherChoice other = BestOtherFamily(tally.legacy, parts);
        if (other.score > japaneseScore) {
            family_ = other.codePage;
            other_ = other.family;
            mixed_ = false;
            eucReadsUtf8Names_ = false;
        } else if (!tally.unreadable.empty()) {
            // Names no Japanese family reads beside Japanese ones: the other family that suits them.
            const TOtherChoice beside = BestOtherFamily(tally.unreadable, CompetingParts(tally.unreadable));
            besideJapanese_ = {beside.family, beside.codePage};
            mixed_ = true;  // every name then takes the more plausible of the families
        }
    } else if (tally.isoVotes[0] + tally.isoVotes[1] + tally.isoVotes[2] > 0) {
        size_t best = 0;
        for (size_t i = 1; i < tally.isoVotes.size(); ++i)
            if (tally.isoVotes[i] > tally.isoVotes[best]) best = i;
        family_ = uint16_t(50220 + best);
    }
}

// Whether a name that is UTF-8 by accident is read in the archive's family instead (see
// AccidentalScripts): the family reads it, and no clearly-UTF-8 name uses its script.
bool TArchiveNameDetector::ReadsAccidentalUtf8(TByteView name) const {
    if (!family_) return false;
    if (other_) {
        const uint32_t scripts = TwoByteScripts(name);
        return OnlyTwoByteSequences(name) && (scripts & utf8ScriptsBeyondTwoBytes_) == 0 && ReadInOtherFamily(*other_, name).legal;
    }
    // Half-width katakana: where the family is Shift_JIS, or where names of several families mix.
    if (legacyFamily_ != kShiftJis && !mixed_) return false;
    const uint32_t scripts = AccidentalScripts(name);
    return scripts != 0 && (scripts & utf8Scripts_) == 0;
}

int32_t TArchiveNameDetector::Answer(TByteView name) const {
    const int32_t ownAnswer = OwnAnswer(name);
    const bool sawLegacyNames = family_ && !other_ && *family_ == kFamilyCodePages[size_t(legacyFamily_)];
    if (ownAnswer == kUtf8WithoutMark && eucReadsUtf8Names_ && !IsAscii(name) && ReadEucJp(name).legal) {
        // Beside Shift_JIS names, the bytes may be half-width katakana as well: the more plausible wins.
        const bool halfWidth = mixed_ && ReadsAccidentalUtf8(name) && ReadShiftJis(name).points > ReadEucJp(name).points;
        return halfWidth ? 932 : int32_t(*family_);
    }
    if (ownAnswer == kUtf8WithoutMark && !IsAscii(name) && (sawLegacyNames || other_) && ReadsAccidentalUtf8(name))
        return other_ ? int32_t(*family_) : 932;
    if (ownAnswer != 0) return ownAnswer;
    if (other_) return int32_t(*family_);
    const int32_t fallback = family_ ? int32_t(*family_) : int32_t(TEncoding::ANSI().CodePage());
    // A text the first pass did not see (a comment) when no name was legacy: read it alone.
    if (sawLegacyNames) {
        if (!mixed_ && ReadAs(legacyFamily_, name).legal) return int32_t(*family_);
        TNameEvidence evidence;
        evidence.readings = ReadInJapaneseFamilies(name);
        const int best = BestReading(evidence, legacyFamily_);
        // Beside Japanese names, names of another family: the more plausible reading wins.
        if (besideJapanese_) {
            const TNameReading beside = ReadInOtherFamily(besideJapanese_->first, name);
            if (beside.legal && (best < 0 || beside.points > evidence.readings[size_t(best)].points)) return besideJapanese_->second;
        }
        if (best >= 0) return kFamilyCodePages[size_t(best)];
    }
    const int32_t own = DetectNameCodePage(name);
    return own == kAnswerNotText ? fallback : own;
}

}  // namespace kestrune
