#include "platform/DisplayText.h"

#include <cstdio>

#include "platform/Text.h"

namespace kestrune {

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string Escape(const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    return escape;
}

// Walks text by code point, handing each listed or unpaired unit to `special` and each run of
// ordinary text (pairs kept whole) to `plain`, both as UTF-16.
template <typename TPlain, typename TSpecial>
void ForEachPiece(std::u16string_view text, TPlain plain, TSpecial special) {
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
            continue;
        }
        if (!IsHiddenInDisplay(unit) && !IsHighSurrogate(unit) && !IsLowSurrogate(unit)) continue;
        plain(text.substr(runStart, i - runStart));
        special(unit);
        runStart = i + 1;
    }
    plain(text.substr(runStart));
}

}  // namespace

bool IsHiddenInDisplay(char16_t unit) {
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x061C || (unit >= 0x200B && unit <= 0x200F) ||
           (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2060 && unit <= 0x2069) || unit == 0xFEFF;
}

std::string DisplayText(std::u16string_view text) {
    std::string shown;
    ForEachPiece(
        text, [&](std::u16string_view run) { AppendUtf16AsUtf8(shown, run); },
        [&](char16_t unit) {
            if (IsEscapedByte(unit)) shown += Escape("\\x%02x", EscapedByte(unit));
            else shown += Escape(unit < 0x80 ? "\\x%02x" : "\\u%04x", unit);
        });
    return shown;
}

void AppendJsonString(std::string& out, std::u16string_view text) {
    out += '"';
    ForEachPiece(
        text,
        [&](std::u16string_view run) {
            const size_t start = out.size();
            AppendUtf16AsUtf8(out, run);
            if (out.find_first_of("\"\\", start) == std::string::npos) return;
            const std::string piece = out.substr(start);  // rare: a quote or a backslash to escape
            out.resize(start);
            for (const char c : piece) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
        },
        [&](char16_t unit) {
            const bool unpaired = IsHighSurrogate(unit) || IsLowSurrogate(unit);
            out += unpaired ? std::string("\xEF\xBF\xBD") : Escape("\\u%04x", unit);
        });
    out += '"';
}

std::string JsonString(std::u16string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

}  // namespace kestrune
