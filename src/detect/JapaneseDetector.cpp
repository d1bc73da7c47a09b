#include <algorithm>
#include <array>

#include "archive/Encoding.h"
#include "detect/Detectors.h"

namespace kestrune {

namespace {

// What a byte that begins a step can be.
enum class TLeadClass : uint8_t {
    Reset,        // control bytes no name holds: throw away the score so far
    Neutral,      // counts for nothing
    ShiftCode,    // SO/SI of ISO-2022-JP with half-width katakana
    Escape,       // ESC: an ISO-2022-JP designation may follow
    ShiftJisLead, // Shift_JIS (and Mac Japanese) lead byte
    MacLead,      // lead byte of rows only Mac Japanese fills
    SingleShift2, // EUC-JP SS2 (half-width katakana) or a Shift_JIS lead
    NoBreakSpace, // A0: neither Shift_JIS nor EUC-JP begins with it
    KanaOrEuc,    // Shift_JIS half-width katakana, or an EUC-JP lead
    ShiftJisOrEuc,// lead byte of Shift_JIS kanji and of EUC-JP
    EucOnly,      // EUC-JP lead byte outside Shift_JIS
    EucExtended,  // EUC-JP lead of the IBM extension rows (51932)
    MacSingle,    // Mac Japanese single bytes (©, ™)
};

constexpr std::array<TLeadClass, 256> MakeLeadClasses() {
    std::array<TLeadClass, 256> table{};
    auto fill = [&](int from, int to, TLeadClass c) {
        for (int b = from; b <= to; ++b) table[size_t(b)] = c;
    };
    fill(0x00, 0x07, TLeadClass::Reset);          // 00–07: control
    fill(0x08, 0x0D, TLeadClass::Neutral);        // 08–0D: backspace … carriage return
    fill(0x0E, 0x0F, TLeadClass::ShiftCode);      // 0E–0F: SO, SI
    fill(0x10, 0x1A, TLeadClass::Neutral);        // 10–1A
    fill(0x1B, 0x1B, TLeadClass::Escape);         // 1B: ESC
    fill(0x1C, 0x80, TLeadClass::Neutral);        // 1C–80: ASCII and 80
    fill(0x81, 0x8D, TLeadClass::ShiftJisLead);   // 81–8D: Shift_JIS lead bytes
    fill(0x85, 0x86, TLeadClass::MacLead);        // 85–86: rows only Mac Japanese fills
    fill(0x8E, 0x8E, TLeadClass::SingleShift2);   // 8E: EUC-JP SS2 or Shift_JIS lead
    fill(0x8F, 0x9F, TLeadClass::ShiftJisLead);   // 8F–9F: Shift_JIS lead bytes
    fill(0xA0, 0xA0, TLeadClass::NoBreakSpace);   // A0
    fill(0xA1, 0xDF, TLeadClass::KanaOrEuc);      // A1–DF: half-width katakana / EUC-JP lead
    fill(0xE0, 0xEF, TLeadClass::ShiftJisOrEuc);  // E0–EF: Shift_JIS and EUC-JP lead bytes
    fill(0xF0, 0xF8, TLeadClass::EucOnly);        // F0–F8: EUC-JP lead bytes only
    fill(0xF9, 0xFC, TLeadClass::EucExtended);    // F9–FC: EUC-JP extension rows
    fill(0xFD, 0xFE, TLeadClass::MacSingle);      // FD–FE: Mac Japanese © ™
    fill(0xFF, 0xFF, TLeadClass::Reset);          // FF
    return table;
}

constexpr std::array<TLeadClass, 256> kLeadClasses = MakeLeadClasses();

// Counter indexes and the answer each stands for.
enum : int { kControl, kShiftJis, kMacJapanese, kEucJp20932, kEucJp51932, kJis50220, kJis50221, kJis50222, kCounters };
constexpr std::array<int32_t, kCounters> kAnswers{kAnswerNotText, 932, 10001, 20932, 51932, 50220, 50221, 50222};

constexpr bool In(uint8_t b, uint8_t from, uint8_t to) { return b >= from && b <= to; }

class TScore {
public:
    void Add(std::initializer_list<int> indexes) {
        for (int i : indexes) ++counters_[size_t(i)];
    }
    void Reset() {
        counters_.fill(0);
        counters_[kControl] = 1;
    }
    void DropIso2022() { counters_[kJis50220] = counters_[kJis50221] = counters_[kJis50222] = 0; }
    const TJapaneseScores& Counters() const { return counters_; }

private:
    TJapaneseScores counters_{};
};

void ScoreTrail(TLeadClass lead, uint8_t b, uint8_t t, TScore& score) {
    switch (lead) {
        case TLeadClass::ShiftJisLead: score.Add({kShiftJis, kMacJapanese}); break;
        case TLeadClass::MacLead: score.Add({kMacJapanese}); break;
        case TLeadClass::SingleShift2:
            if (In(t, 0x40, 0x7E) || In(t, 0x80, 0xA0) || In(t, 0xE0, 0xFC)) score.Add({kShiftJis, kMacJapanese});
            else if (In(t, 0xA1, 0xDF)) score.Add({kEucJp20932, kEucJp51932});
            break;
        case TLeadClass::KanaOrEuc:
            if (In(t, 0x00, 0x9F)) score.Add({kShiftJis, kMacJapanese});
            else if (In(t, 0xA1, 0xEF) && b == 0xAD) score.Add({kEucJp51932});  // row 13: NEC specials
            else if (In(t, 0xA1, 0xEF)) score.Add({kShiftJis, kMacJapanese, kEucJp20932, kEucJp51932});
            else if (In(t, 0xF0, 0xFE)) score.Add({kEucJp20932, kEucJp51932});
            break;
        case TLeadClass::ShiftJisOrEuc:
            if (In(t, 0x40, 0x7E) || In(t, 0x80, 0xA0)) score.Add({kShiftJis, kMacJapanese});
            else if (In(t, 0xA1, 0xFC)) score.Add({kShiftJis, kMacJapanese, kEucJp20932, kEucJp51932});
            else if (In(t, 0xFD, 0xFE)) score.Add({kEucJp20932, kEucJp51932});
            break;
        case TLeadClass::EucExtended:
            if (In(t, 0xA1, 0xFE)) score.Add({kEucJp51932});
            break;
        default: break;
    }
}

// Returns how many bytes the escape step used after the ESC: 2 for a designation, none when the
// pair is no designation (both bytes are scanned again), what is left when the input ends first.
size_t ScoreEscape(const uint8_t* e, size_t left, TScore& score) {
    if (left < 2) return left;  // the input is at its end
    if ((e[0] == 0x28 && e[1] == 0x42) || (e[0] == 0x24 && e[1] == 0x40) || (e[0] == 0x24 && e[1] == 0x42))
        score.Add({kJis50220, kJis50221, kJis50222});  // ASCII, JIS C 6226-1978, JIS X 0208-1983
    else if (e[0] == 0x28 && e[1] == 0x49)
        score.Add({kJis50221});  // JIS X 0201 katakana
    else if (e[0] == 0x28 && e[1] == 0x4A)
        score.Add({kJis50222});  // JIS X 0201 Roman
    else
        return 0;  // not a designation: scan both bytes again
    return 2;
}

int32_t AnswerOf(const TJapaneseScores& counters) {
    // The highest counter wins; equal counters go to the lower index.
    size_t best = 0;
    for (size_t i = 1; i < counters.size(); ++i)
        if (counters[i] > counters[best]) best = i;
    return counters[best] > 0 ? kAnswers[best] : int32_t(TEncoding::ANSI().CodePage());
}

}  // namespace

TJapaneseScores ScoreJapanese(const uint8_t* bytes, size_t size) {
    TScore score;
    bool sevenBit = true;
    for (size_t i = 0; i < size;) {
        const uint8_t b = bytes[i++];
        const TLeadClass lead = kLeadClasses[b];
        uint8_t last = b;  // the step's last single byte
        switch (lead) {
            case TLeadClass::Reset: score.Reset(); break;
            case TLeadClass::Neutral: break;
            case TLeadClass::ShiftCode: score.Add({kJis50222}); break;
            case TLeadClass::Escape: i += ScoreEscape(bytes + i, size - i, score); break;
            case TLeadClass::NoBreakSpace: score.Add({kControl}); break;
            case TLeadClass::EucOnly: score.Add({kEucJp20932, kEucJp51932}); break;
            case TLeadClass::MacSingle: score.Add({kMacJapanese, kEucJp20932, kEucJp51932}); break;
            default:
                if (i < size) {
                    const uint8_t t = bytes[i++];
                    ScoreTrail(lead, b, t, score);
                    last = t;
                }
        }
        if (last >= 0x80) sevenBit = false;
    }
    if (!sevenBit) score.DropIso2022();
    return score.Counters();
}

TBytes ReadWholeStream(TStream& stream) {
    TBytes bytes(size_t(std::max<int64_t>(0, stream.Size())));
    stream.SetPosition(0);
    size_t got = 0;
    while (got < bytes.size()) {
        const int64_t n = stream.Read(bytes.data() + got, int64_t(bytes.size() - got));
        if (n <= 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

TJapaneseScores ScoreJapanese(TStream& stream) {
    // The pass reads the whole stream from its start and leaves it at its end.
    const TBytes bytes = ReadWholeStream(stream);
    return ScoreJapanese(bytes.data(), bytes.size());
}

int32_t ScoreJapaneseCodePage(TByteView bytes) { return AnswerOf(ScoreJapanese(bytes.data(), bytes.size())); }

int32_t ScoreJapaneseCodePage(TStream& stream) { return AnswerOf(ScoreJapanese(stream)); }

int32_t DetectCodePage(TStream& stream) {
    const int32_t unicode = DetectUnicodeCodePage(stream);
    return unicode != kAnswerUndecided ? unicode : ScoreJapaneseCodePage(stream);
}

int32_t DetectCodePage(TByteView bytes) {
    const int32_t unicode = DetectUnicodeCodePage(bytes);
    return unicode != kAnswerUndecided ? unicode : ScoreJapaneseCodePage(bytes);
}

}  // namespace kestrune
