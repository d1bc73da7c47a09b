#include "platform/AnsiCodePage.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string>

namespace kestrune {

namespace {

struct LanguageCodePage {
    std::string_view prefix;  // language, or language_TERRITORY where the territory decides
    uint16_t codePage;
};

// Longer prefixes first: zh_TW must win over zh.
constexpr std::array kLanguageCodePages{
    LanguageCodePage{"zh_TW", 950}, LanguageCodePage{"zh_HK", 950}, LanguageCodePage{"zh", 936},
    LanguageCodePage{"ja", 932},    LanguageCodePage{"ko", 949},    LanguageCodePage{"ru", 1251},
    LanguageCodePage{"uk", 1251},   LanguageCodePage{"bg", 1251},   LanguageCodePage{"be", 1251},
    LanguageCodePage{"sr", 1251},   LanguageCodePage{"mk", 1251},   LanguageCodePage{"pl", 1250},
    LanguageCodePage{"cs", 1250},   LanguageCodePage{"hu", 1250},   LanguageCodePage{"sk", 1250},
    LanguageCodePage{"sl", 1250},   LanguageCodePage{"hr", 1250},   LanguageCodePage{"ro", 1250},
    LanguageCodePage{"el", 1253},   LanguageCodePage{"tr", 1254},   LanguageCodePage{"he", 1255},
    LanguageCodePage{"ar", 1256},   LanguageCodePage{"fa", 1256},   LanguageCodePage{"lt", 1257},
    LanguageCodePage{"lv", 1257},   LanguageCodePage{"et", 1257},   LanguageCodePage{"th", 874},
    LanguageCodePage{"vi", 1258},
};

bool StartsWithLanguage(std::string_view locale, std::string_view prefix) {
    if (locale.substr(0, prefix.size()) != prefix) return false;
    // "ja" must not match "jam": the language ends at "_", ".", "@" or the end.
    return locale.size() == prefix.size() || std::string_view("_.@").find(locale[prefix.size()]) != std::string_view::npos;
}

std::string_view FirstSetVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

uint16_t AnsiCodePageForLocale(std::string_view locale) {
    for (const auto& entry : kLanguageCodePages)
        if (StartsWithLanguage(locale, entry.prefix)) return entry.codePage;
    return 1252;
}

uint16_t ReadAnsiCodePageSetting(const std::function<bool(uint16_t)>& isKnown) {
    const std::string_view setting = FirstSetVariable({"KESTRUNE_ANSI_CODEPAGE"});
    unsigned value = 0;
    const auto [end, error] = std::from_chars(setting.data(), setting.data() + setting.size(), value);
    const bool isNumber = !setting.empty() && error == std::errc() && end == setting.data() + setting.size();
    if (isNumber && value > 0 && value <= 0xFFFF && isKnown(static_cast<uint16_t>(value)))
        return static_cast<uint16_t>(value);
    return AnsiCodePageForLocale(FirstSetVariable({"LC_ALL", "LC_CTYPE", "LANG"}));
}

}  // namespace kestrune
