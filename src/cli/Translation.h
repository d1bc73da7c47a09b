// The command line in the user's language. Its own texts (usage, help, progress, summaries) are
// written in English and shown in Japanese under a Japanese locale; the engine's messages are
// written in Japanese and shown in English under any language but Japanese and C/POSIX. The
// language is chosen once, from the environment, as gettext chooses it.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/Message.h"
#include "translation/Language.h"

namespace kestrune::cli {

// The language of this process, read from its environment at the first call.
TLanguage CliLanguage();

// english, one of the command line's own texts, in the user's language. The result lives as long
// as the program; a printf format keeps its conversions in every language.
[[gnu::format_arg(1)]] const char* Tr(const char* english);
// Marks english for the catalogue where it is written; Tr translates it where it is shown.
constexpr const char* TrLater(const char* english) { return english; }
// Tr(format) with its %1, %2, … filled in by arguments, which are shown as they are (UTF-8).
std::string TrFormat(const char* format, std::initializer_list<std::string> arguments);
// A message (the engine's, or one of the command line's own) in the user's language.
std::u16string MessageText(const TMessage& message);

}  // namespace kestrune::cli
