#include "detect/NameDetector.h"

#include "detect/Detectors.h"

namespace kestrune {

namespace {
constexpr int32_t kUtf8WithoutMark = kNoUnicodeMark + 65001;
}  // namespace

int32_t DetectNameCodePage(TByteView bytes) {
    const int32_t answer = DetectCodePage(bytes);
    // The UTF-8 scan checks bit patterns only; bytes that are not well-formed UTF-8 would
    // decode to nothing, so let the Japanese scoring decide them.
    if (answer == kUtf8WithoutMark && !IsWellFormedUtf8(bytes)) return ScoreJapaneseCodePage(bytes);
    return answer;
}

std::unique_ptr<TEncoding> GetAnswerEncoding(int32_t answer, uint16_t defaultCodePage) {
    const auto codePage = static_cast<uint16_t>(answer & 0xFFFF);  // -2 becomes 65534: no such code page
    return TEncoding::GetEncoding(codePage != 0 ? codePage : defaultCodePage);
}

std::unique_ptr<TEncoding> GetNameEncoding(TByteView bytes, uint16_t defaultCodePage) {
    return GetAnswerEncoding(DetectNameCodePage(bytes), defaultCodePage);
}

}  // namespace kestrune
