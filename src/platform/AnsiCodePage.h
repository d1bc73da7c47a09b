// The system's ANSI code page, which Linux does not have: the KESTRUNE_ANSI_CODEPAGE setting
// when it names a code page the caller accepts, else one derived from the locale.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace kestrune {

// The code page a Windows system of that locale would use as its ANSI code page
// ("ja_JP.UTF-8" → 932); 1252 for anything unknown, "C" and "POSIX" included.
uint16_t AnsiCodePageForLocale(std::string_view locale);

// Reads KESTRUNE_ANSI_CODEPAGE, then LC_ALL, LC_CTYPE and LANG. The setting counts only when it
// is a number that isKnown accepts.
uint16_t ReadAnsiCodePageSetting(const std::function<bool(uint16_t)>& isKnown);

}  // namespace kestrune
