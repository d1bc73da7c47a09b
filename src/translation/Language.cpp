#include "translation/Language.h"

#include <cstdlib>

namespace kestrune {

namespace {

// "ja_JP.UTF-8" → "ja"; "C.UTF-8" → "C"; "sr@latin" → "sr".
std::string LanguageOf(const std::string& locale) { return locale.substr(0, locale.find_first_of("_.@")); }

// No language chosen: the program's own texts.
bool IsNeutral(const std::string& language) { return language.empty() || language == "C" || language == "POSIX"; }

}  // namespace

TLanguage MessageLanguage(const TEnvironment& environment) {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment(name);
        if (!locale.empty()) break;
    }
    std::string language = LanguageOf(locale);
    const std::string preferred = environment("LANGUAGE");
    if (IsNeutral(language)) return TLanguage::Untranslated;
    if (!preferred.empty()) language = LanguageOf(preferred.substr(0, preferred.find(':')));
    if (IsNeutral(language)) return TLanguage::Untranslated;
    return language == "ja" ? TLanguage::Japanese : TLanguage::English;
}

TLanguage MessageLanguageOfProcess() {
    return MessageLanguage([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    });
}

}  // namespace kestrune
