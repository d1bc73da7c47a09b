// The language of messages, chosen from the environment as gettext chooses it: Japanese under a
// Japanese locale, the texts as written under C/POSIX, English under any other language.
#include <map>

#include "TestSupport.h"
#include "translation/Language.h"

namespace kestrune::test {
namespace {

// Runs a table of made-up environments through MessageLanguage and compares each answer with the
// language the row expects. The process's own environment is not read here: a lambda over the
// row's map stands in for it, so the rows need no setup or cleanup and do not affect one another.
TEST(LanguageTest, ChosenFromTheEnvironmentAsGettextChoosesIt) {
    constexpr TLanguage ja = TLanguage::Japanese, en = TLanguage::English, none = TLanguage::Untranslated;
    const struct {
        const char* why;
        // Holds only the variables the row sets. With LANG en_US.UTF-8 and LANGUAGE ja:en, the row
        // expects Japanese; with LC_ALL C and LANGUAGE en, it expects Untranslated.
        std::map<std::string, std::string> environment;
        TLanguage expected;
    } rows[] = {
        {"nothing set is C", {}, none},
        {"C", {{"LC_ALL", "C"}}, none},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, none},
        {"POSIX", {{"LC_MESSAGES", "POSIX"}}, none},
        {"Japanese", {{"LANG", "ja_JP.UTF-8"}}, ja},
        {"Japanese without territory", {{"LANG", "ja"}}, ja},
        {"Japanese in EUC-JP", {{"LC_ALL", "ja_JP.eucJP"}}, ja},
        {"American English", {{"LANG", "en_US.UTF-8"}}, en},
        {"any other language is English too", {{"LANG", "de_DE.UTF-8"}}, en},
        {"a modifier", {{"LANG", "sr_RS@latin"}}, en},
        {"LC_ALL before LANG", {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, ja},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, en},
        {"LC_ALL before LC_MESSAGES", {{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, none},
        {"LANGUAGE's first entry", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja:en"}}, ja},
        {"LANGUAGE over a Japanese locale", {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en_GB:ja"}}, en},
        {"LANGUAGE naming C", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "C"}}, none},
        {"LANGUAGE counts for nothing under C", {{"LC_ALL", "C"}, {"LANGUAGE", "en"}}, none},
        {"LANGUAGE counts for nothing under C.UTF-8", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "ja"}}, none},
        {"an empty LC_ALL is not set", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, en},
    };
    for (const auto& row : rows) {
        // All rows share one assertion, so a failure needs this text to tell which row it came
        // from.
        SCOPED_TRACE(row.why);
        const TEnvironment environment = [&](const char* name) {
            const auto value = row.environment.find(name);
            // A missing variable reads as an empty string, so MessageLanguage gets the same answer
            // for an unset LC_ALL as for the last row's empty one.
            return value == row.environment.end() ? std::string() : value->second;
        };
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(MessageLanguage(environment), row.expected);
    }
}

}  // namespace
}  // namespace kestrune::test
