#include <algorithm>
#include <array>

#include "archive/Encoding.h"
#include "detect/Detectors.h"

namespace kestrune {

namespace {

constexpr int32_t kUtf32BE = 12001, kUtf32LE = 12000, kUtf7 = 65000, kUtf8 = 65001, kUtf16BE = 1201, kUtf16LE = 1200;

// An answer, and where a stream that the same steps read would stand after them: the stream form
// keeps that position.
struct TPass {
    int32_t Answer;
    size_t EndsAt;
};

// The marks are tried longest first, each read from the start: four bytes, then three, then two.
TPass DetectByteOrderMark(TByteView b) {
    const size_t size = b.size();
    if (size >= 4) {
        if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) return {kUtf32BE, 4};
        if (b[0] == 0x2B && b[1] == 0x2F && b[2] == 0x76 && (b[3] == 0x2B || b[3] == 0x2F || b[3] == 0x38 || b[3] == 0x39))
            return {kUtf7, 4};
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) return {kUtf32LE, 4};
    }
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return {kUtf8, 3};
    if (size >= 2) {
        if (b[0] == 0xFE && b[1] == 0xFF) return {kUtf16BE, 2};
        if (b[0] == 0xFF && b[1] == 0xFE) return {kUtf16LE, 2};
    }
    return {kAnswerUndecided, std::min<size_t>(size, 2)};
}

// Where zero bytes fall in the 4-byte groups tells UTF-16 and UTF-32 without a mark. The groups
// are read to the end (a trailing partial group is not counted).
TPass DetectByZeroPattern(TByteView bytes) {
    const size_t size = bytes.size();
    std::array<uint8_t, 4> maximum{};
    std::array<bool, 4> zero{};
    bool lowPair = false, highPair = false;
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const uint8_t* g = bytes.data() + at;
        for (int i = 0; i < 4; ++i) {
            if (g[i] > maximum[i]) maximum[i] = g[i];
            if (maximum[i] == 0) zero[i] = true;
        }
        if (g[0] == 0 && g[1] == 0) lowPair = true;
        if (g[2] == 0 && g[3] == 0) highPair = true;
    }
    const auto answer = [&](int32_t value) { return TPass{value, size}; };
    const bool noPair = !lowPair && !highPair;
    if (((zero[0] && !zero[1]) || (zero[2] && !zero[3])) && noPair) return answer(kNoUnicodeMark + kUtf16BE);
    if (((!zero[0] && zero[1]) || (!zero[2] && zero[3])) && noPair) return answer(kNoUnicodeMark + kUtf16LE);
    // Code points stop at 10FFFF, so the highest byte of a UTF-32 unit is 0 and the next at most 10.
    if (maximum[0] == 0 && maximum[1] <= 0x1F && size >= 4) return answer(kNoUnicodeMark + kUtf32BE);
    if (maximum[2] <= 0x1F && maximum[3] == 0 && size >= 4) return answer(kNoUnicodeMark + kUtf32LE);
    if (zero[0] || zero[1] || zero[2] || zero[3]) return answer(kAnswerNotText);
    return answer(kAnswerUndecided);
}

// Whether the `count` bytes at `at` are all there and all continuation bytes.
bool AllContinuationBytes(TByteView bytes, size_t at, size_t count) {
    if (bytes.size() - at < count) return false;
    for (size_t i = 0; i < count; ++i)
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF) return false;
    return true;
}

// Bit patterns only: overlong forms, surrogates and values past 10FFFF pass. An ISO-2022
// designation (ESC $ or ESC () or a shift-out fails the scan: such names are 7-bit and would
// otherwise pass as UTF-8 with their escapes kept and a kanji byte 2F read as a folder separator.
// A failure ends after the bytes read to find it: the lead, and its trail bytes as far as they go.
TPass ScanUtf8(TByteView bytes) {
    const size_t size = bytes.size();
    for (size_t at = 0; at < size;) {
        const uint8_t lead = bytes[at++];
        size_t trail = 0;
        bool valid;
        if (lead == 0x0E) {
            valid = false;
        } else if (lead == 0x1B) {
            valid = !(at < size && (bytes[at] == 0x24 || bytes[at] == 0x28));
            if (!valid) ++at;
        } else if (lead <= 0x7F) {
            valid = true;
        } else if (lead <= 0xBF) {
            valid = false;
        } else if (lead <= 0xF7) {
            trail = lead <= 0xDF ? 1 : lead <= 0xEF ? 2 : 3;
            valid = AllContinuationBytes(bytes, at, trail);
            at += std::min(trail, size - at);
        } else {
            valid = false;
        }
        if (!valid) return {kAnswerUndecided, at};
    }
    return {kNoUnicodeMark + kUtf8, size};
}

TPass DetectUnicode(TByteView bytes) {
    if (const TPass mark = DetectByteOrderMark(bytes); mark.Answer != kAnswerUndecided) return mark;
    if (const TPass pattern = DetectByZeroPattern(bytes); pattern.Answer != kAnswerUndecided) return pattern;
    return ScanUtf8(bytes);
}

}  // namespace

int32_t DetectUnicodeCodePage(TByteView bytes) {
    if (bytes.empty()) return TEncoding::ANSI().CodePage();
    return DetectUnicode(bytes).Answer;
}

int32_t DetectUnicodeCodePage(TStream& stream) {
    if (stream.Size() == 0) return TEncoding::ANSI().CodePage();
    const TBytes bytes = ReadWholeStream(stream);
    const TPass pass = DetectUnicode(bytes);
    stream.SetPosition(int64_t(pass.EndsAt));
    return pass.Answer;
}

}  // namespace kestrune
