#include <array>

#include "archive/Encoding.h"
#include "detect/Detectors.h"

namespace kestrune {

namespace {

constexpr int32_t kUtf32BE = 12001, kUtf32LE = 12000, kUtf7 = 65000, kUtf8 = 65001, kUtf16BE = 1201, kUtf16LE = 1200;

int32_t DetectByteOrderMark(TStream& stream, int64_t size) {
    uint8_t b[4] = {};
    if (size >= 4) {
        stream.SetPosition(0);
        stream.Read(b, 4);
        if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) return kUtf32BE;
        if (b[0] == 0x2B && b[1] == 0x2F && b[2] == 0x76 && (b[3] == 0x2B || b[3] == 0x2F || b[3] == 0x38 || b[3] == 0x39))
            return kUtf7;
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) return kUtf32LE;
    }
    if (size >= 3) {
        stream.SetPosition(0);
        stream.Read(b, 3);
        if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kUtf8;
    }
    if (size >= 2) {
        stream.SetPosition(0);
        stream.Read(b, 2);
        if (b[0] == 0xFE && b[1] == 0xFF) return kUtf16BE;
        if (b[0] == 0xFF && b[1] == 0xFE) return kUtf16LE;
    }
    return kAnswerUndecided;
}

// Where zero bytes fall in the 4-byte groups tells UTF-16 and UTF-32 without a mark.
int32_t DetectByZeroPattern(TStream& stream, int64_t size) {
    std::array<uint8_t, 4> maximum{};
    std::array<bool, 4> zero{};
    bool lowPair = false, highPair = false;
    stream.SetPosition(0);
    for (;;) {
        uint8_t g[4];
        if (stream.Read(g, 4) < 4) break;  // a trailing partial group is not counted
        for (int i = 0; i < 4; ++i) {
            if (g[i] > maximum[i]) maximum[i] = g[i];
            if (maximum[i] == 0) zero[i] = true;
        }
        if (g[0] == 0 && g[1] == 0) lowPair = true;
        if (g[2] == 0 && g[3] == 0) highPair = true;
        if (stream.Position() >= size) break;
    }
    const bool noPair = !lowPair && !highPair;
    if (((zero[0] && !zero[1]) || (zero[2] && !zero[3])) && noPair) return kNoUnicodeMark + kUtf16BE;
    if (((!zero[0] && zero[1]) || (!zero[2] && zero[3])) && noPair) return kNoUnicodeMark + kUtf16LE;
    // Code points stop at 10FFFF, so the highest byte of a UTF-32 unit is 0 and the next at most 10.
    if (maximum[0] == 0 && maximum[1] <= 0x1F && size >= 4) return kNoUnicodeMark + kUtf32BE;
    if (maximum[2] <= 0x1F && maximum[3] == 0 && size >= 4) return kNoUnicodeMark + kUtf32LE;
    if (zero[0] || zero[1] || zero[2] || zero[3]) return kAnswerNotText;
    return kAnswerUndecided;
}

bool AllContinuationBytes(TStream& stream, int count) {
    uint8_t trail[3];
    if (stream.Read(trail, count) != count) return false;
    for (int i = 0; i < count; ++i)
        if (trail[i] < 0x80 || trail[i] > 0xBF) return false;
    return true;
}

// Bit patterns only: overlong forms, surrogates and values past 10FFFF pass. An ISO-2022
// designation (ESC $ or ESC () or a shift-out fails the scan: such names are 7-bit and would
// otherwise pass as UTF-8 with their escapes kept and a kanji byte 2F read as a folder separator.
int32_t ScanUtf8(TStream& stream, int64_t size) {
    stream.SetPosition(0);
    for (;;) {
        uint8_t lead;
        if (stream.Read(&lead, 1) != 1) break;
        bool valid;
        if (lead == 0x0E) {
            valid = false;
        } else if (lead == 0x1B) {
            uint8_t next;
            const bool arrived = stream.Read(&next, 1) == 1;
            valid = !(arrived && (next == 0x24 || next == 0x28));
            if (arrived && valid) stream.Seek(-1, TSeekOrigin::soCurrent);
        } else if (lead <= 0x7F) {
            valid = true;
        } else if (lead <= 0xBF) {
            valid = false;
        } else if (lead <= 0xDF) {
            valid = AllContinuationBytes(stream, 1);
        } else if (lead <= 0xEF) {
            valid = AllContinuationBytes(stream, 2);
        } else if (lead <= 0xF7) {
            valid = AllContinuationBytes(stream, 3);
        } else {
            valid = false;
        }
        if (!valid) return kAnswerUndecided;
        if (stream.Position() >= size) break;
    }
    return kNoUnicodeMark + kUtf8;
}

}  // namespace

int32_t DetectUnicodeCodePage(TStream& stream) {
    const int64_t size = stream.Size();
    if (size == 0) return TEncoding::ANSI().CodePage();
    if (const int32_t mark = DetectByteOrderMark(stream, size); mark != kAnswerUndecided) return mark;
    if (const int32_t pattern = DetectByZeroPattern(stream, size); pattern != kAnswerUndecided) return pattern;
    return ScanUtf8(stream, size);
}

}  // namespace kestrune
