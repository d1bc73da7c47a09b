// Conversions between the program's text (UTF-16 code units) and UTF-8, used at the file-system
// boundary and for printing; plus the small text helpers the window and the CLI share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

using TBytes = std::vector<uint8_t>;

// Lone surrogates become U+FFFD: a decoded name may hold them, a path or terminal cannot.
std::string Utf16ToUtf8(std::u16string_view text);
// Ill-formed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Well-formed UTF-8: no overlong forms, no encoded surrogates, nothing past U+10FFFF, nothing
// cut short.
bool IsWellFormedUtf8(const TBytes& bytes);

// Leading and trailing code units at or below the space character removed.
std::u16string Trim(std::u16string_view text);

// ASCII letters folded, every other code unit compared as it is.
bool SameTextAsciiFold(std::u16string_view a, std::u16string_view b);

}  // namespace kestrune
