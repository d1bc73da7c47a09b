// The per-name detector: which encoding one stored name is in, from its bytes alone.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/Encoding.h"

namespace kestrune {

// The per-name detector's answer for these raw name bytes: DetectCodePage, with bytes that pass
// the UTF-8 bit-pattern scan without being well-formed UTF-8 scored as Japanese instead.
int32_t DetectNameCodePage(TByteView bytes);

// The encoding for a code-page answer: its low 16 bits, or defaultCodePage when they are zero.
// Throws EEncodingError for -2 (code page 65534 does not exist).
std::unique_ptr<TEncoding> GetAnswerEncoding(int32_t answer, uint16_t defaultCodePage);

// The encoding that decodes these raw name bytes, by DetectNameCodePage; defaultCodePage when the
// detector's answer has zero low bits. Throws EEncodingError "コード ページが無効です" for bytes
// that fit no text form (the answer -2 asks for code page 65534, which does not exist).
std::unique_ptr<TEncoding> GetNameEncoding(TByteView bytes, uint16_t defaultCodePage);

}  // namespace kestrune
