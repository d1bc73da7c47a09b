// Decoded names and paths shown to a person or handed to another program. A name comes from an
// archive or a folder that may be hostile: shown raw, its control characters could move the
// cursor, retitle the terminal or clear the screen, and its bidirectional controls could make
// "gpj.exe" look like "exe.jpg". One list of such characters serves the terminal, JSON and the
// window: C0, DEL, C1, U+061C, U+200B–U+200F, U+202A–U+202E, U+2060–U+2069 and U+FEFF.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Whether the code unit is on the list above.
bool IsHiddenInDisplay(char16_t unit);

// The text in UTF-8 with every listed character shown as an escape: "\x1b" below U+0080, else
// "\u202e". A byte carried undecoded (U+DC80–U+DCFF, see Utf16ToUtf8) shows as "\x94", and any
// other unpaired surrogate as "\udXXX", so the result is always well-formed UTF-8.
std::string DisplayText(std::u16string_view text);

// The text as a quoted JSON string, always well-formed UTF-8: '"', '\' and the listed characters
// as JSON escapes (which keep their value), unpaired surrogates (undecoded bytes included) as
// U+FFFD; a consumer that needs the exact bytes reads them from a separate hex field.
std::string JsonString(std::u16string_view text);
// The same, appended to `out`.
void AppendJsonString(std::string& out, std::u16string_view text);

}  // namespace kestrune
