// Name-encoding detection over the raw bytes of one stored name. Answers are code pages, or
// 65536 + the code page for a Unicode form recognised without a byte-order mark (bit 16 set
// exactly then), -2 for control or zero bytes that fit no text form, -1 for no answer yet.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Stream.h"
#include "platform/Text.h"

namespace kestrune {

constexpr int32_t kNoUnicodeMark = 65536;  // added to the code page of a form found without a mark
constexpr int32_t kAnswerNotText = -2;
constexpr int32_t kAnswerUndecided = -1;

// Byte-order marks, then UTF-16/UTF-32 by the pattern of zero bytes, then a UTF-8 bit-pattern
// scan; the system ANSI code page for an empty stream. Moves the stream's position and leaves
// it where the last step left it; raises nothing of its own.
int32_t DetectUnicodeCodePage(TStream& stream);
// The same over bytes held in memory.
int32_t DetectUnicodeCodePage(TByteView bytes);

// DetectUnicodeCodePage, and when that is undecided, the Japanese scoring below. Never -1.
int32_t DetectCodePage(TStream& stream);
int32_t DetectCodePage(TByteView bytes);

// The eight score counters of the Japanese pass, by index: control bytes, Shift_JIS,
// Mac Japanese, EUC-JP 20932, EUC-JP 51932, ISO-2022-JP 50220, 50221, 50222.
using TJapaneseScores = std::array<int32_t, 8>;
// The pass itself, from position 0, with the ISO-2022-JP counters dropped when a byte of 80 or
// above ended a step.
TJapaneseScores ScoreJapanese(TStream& stream);
TJapaneseScores ScoreJapanese(const uint8_t* bytes, size_t size);

// One pass scoring control bytes, Shift_JIS, Mac Japanese, EUC-JP and ISO-2022-JP from
// position 0; the system ANSI code page when nothing scores.
int32_t ScoreJapaneseCodePage(TStream& stream);
int32_t ScoreJapaneseCodePage(TByteView bytes);

// Every byte of the stream from its start, as far as it reads; leaves the stream at its end.
TBytes ReadWholeStream(TStream& stream);

}  // namespace kestrune
