// The language the program speaks, chosen from the environment as gettext chooses the language of
// messages. Japanese under a Japanese locale; Untranslated under C/POSIX (no language chosen:
// every text as written, so the window's and the engine's Japanese and the command line's
// English); English under any other language, from one English catalogue for all of them.
#pragma once

#include <functional>
#include <string>

namespace kestrune {

enum class TLanguage { Japanese, English, Untranslated };

// The value of an environment variable, empty when it is not set.
using TEnvironment = std::function<std::string(const char* name)>;

// The language of messages as gettext picks it: LANGUAGE's first entry, unless the message
// locale is C or POSIX, where LANGUAGE counts for nothing; the message locale is the first of
// LC_ALL, LC_MESSAGES and LANG that is set.
TLanguage MessageLanguage(const TEnvironment& environment);
// The same for this process's environment.
TLanguage MessageLanguageOfProcess();

}  // namespace kestrune
