// The language the window speaks. Its texts are written in Japanese and stay so under a Japanese
// locale and under C/POSIX (no language chosen); under any other language they are English, from
// one English catalogue for all of them.
#pragma once

#include <functional>
#include <string>

namespace kestrune {

enum class TLanguage { Japanese, English };

// The value of an environment variable, empty when it is not set.
using TEnvironment = std::function<std::string(const char* name)>;

// The language of messages as gettext picks it: LANGUAGE's first entry, unless the message
// locale is C or POSIX, where LANGUAGE counts for nothing; the message locale is the first of
// LC_ALL, LC_MESSAGES and LANG that is set.
TLanguage MessageLanguage(const TEnvironment& environment);
// The same for this process's environment.
TLanguage MessageLanguageOfProcess();

}  // namespace kestrune
