// The legacy families beyond Japanese that archive-level detection weighs when no Japanese family
// reads an archive's names well: Chinese (GBK, Big5), Korean (UHC), Cyrillic (CP866, CP1251,
// KOI8-R) and Western (CP1252, CP850, CP437). Each reading of a name gives whether the family
// decodes it without a substitute and its plausibility: points per character, at most 4 per
// byte like the Japanese readings, so that the same bytes compare fairly across families.
//
// Single-byte families decode every byte, so their legality says nothing: their plausibility
// comes from a small model of names in their languages instead. Letters score by how common they
// are (Russian letter frequencies; the accented letters of German, French and Spanish) and by
// where they stand: a capital starts a word, an accented Latin letter sits among ASCII letters,
// a Cyrillic word is all Cyrillic. Symbols, box drawing, control characters and Greek letters
// (the same bytes read in the wrong family) score below nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/Text.h"

namespace kestrune {

struct TNameReading {
    bool legal = true;
    int32_t points = 0;
    int32_t kana = 0;  // full-width kana read (Japanese readings only): the strong evidence for Japanese
};

enum TOtherFamily { kGbk, kBig5, kUhc, kCp1251, kKoi8R, kCp866, kCp1252, kCp850, kCp437, kOtherFamilies };
// In the order ties are settled.
constexpr std::array<uint16_t, kOtherFamilies> kOtherFamilyCodePages{936, 950, 949, 1251, 20866, 866, 1252, 850, 437};
constexpr uint16_t kGb18030CodePage = 54936;

TNameReading ReadInOtherFamily(TOtherFamily family, TByteView name);
// GB18030 decodes the name without a substitute (its four-byte codes reach what GBK lacks).
bool ReadsAsGb18030(TByteView name);

}  // namespace kestrune
