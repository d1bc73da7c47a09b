// Archive-level name detection: a first pass over every stored name of an archive gathers
// evidence, then each name is answered in its light. Names whose own bytes show their form keep
// the per-name answer (UTF-8 that is well-formed, byte-order marks, UTF-16/UTF-32 zero patterns,
// ISO-2022-JP escapes); the legacy names share one family (Shift_JIS, EUC-JP or Mac Japanese),
// chosen by which family reads every name, and how plausible the text it reads is. When no
// Japanese family reads them with kana, the common families beyond Japanese (OtherFamilies.h)
// compete on a plausibility score: points of the text each reads, less a fixed cost per name
// it cannot read, over a sample of the names in which a folder shared by many names counts once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "detect/OtherFamilies.h"
#include "platform/Text.h"

namespace kestrune {

class TArchiveNameDetector {
public:
    // The first pass. Keeps no reference to the names and nothing per name.
    explicit TArchiveNameDetector(const std::vector<TByteView>& names);
    explicit TArchiveNameDetector(const std::vector<TBytes>& names);

    // The code page the archive's legacy names share: 932, 20932, 10001, one of OtherFamilies.h's
    // (or GB18030, 54936), or an ISO-2022-JP code page when only such names are there; none when
    // every name has its own Unicode answer.
    std::optional<uint16_t> Family() const { return family_; }
    // Whether some names are legal only in another family, so that each legacy name is read in
    // the family that suits it best.
    bool Mixed() const { return mixed_; }

    // The answer for one name, in the per-name detector's terms (a code page, or 65536 + the code
    // page of a Unicode form found without a mark). Never -2: a name that fits no text form gets
    // the archive's family, or the system ANSI code page when there is none.
    int32_t Answer(TByteView name) const;

    // The legacy families, in the order ties are settled.
    enum TFamily { kShiftJis, kEucJp, kMacJapanese, kFamilies };

private:
    std::optional<uint16_t> family_;
    TFamily legacyFamily_ = kShiftJis;
    bool mixed_ = false;
    // EUC-JP names can be well-formed UTF-8 by accident (0.1 % of dictionary words are). When the
    // legacy names are EUC-JP and EUC-JP reads every UTF-8 name too, nothing shows real UTF-8 in
    // the archive, and those names are read as EUC-JP. Real Japanese UTF-8 has continuation bytes
    // below A1, which EUC-JP cannot read.
    bool eucReadsUtf8Names_ = false;
    bool ReadsAccidentalUtf8(TByteView name) const;

    // The family is one beyond Japanese (OtherFamilies.h): every legacy name is read in it.
    std::optional<TOtherFamily> other_;
    // Beside a Japanese family: the other family (and its code page) for the names no Japanese
    // family reads, and for those it reads more plausibly.
    std::optional<std::pair<TOtherFamily, uint16_t>> besideJapanese_;
    // The scripts (as lead-byte groups) of the two-byte UTF-8 sequences in names that are clearly
    // UTF-8; a CP932 archive's half-width katakana that are UTF-8 by accident in another script
    // are read as CP932.
    uint32_t utf8Scripts_ = 0;
    // The same for another family's names that are UTF-8 by accident: names with a character of
    // three bytes or more are clearly UTF-8.
    uint32_t utf8ScriptsBeyondTwoBytes_ = 0;
};

}  // namespace kestrune
