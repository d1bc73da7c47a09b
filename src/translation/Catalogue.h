// The catalogues of translations both front ends read, built from po/en.po and po/ja.po. The
// program's own texts are written in Japanese (the window's and the engine's messages) or in
// English (the command line's usage, help, progress and summaries); each is its own message id.
// Under an English-speaking language the Japanese ones have an English translation; under
// Japanese the English ones have a Japanese one; under C/POSIX every text stays as written.
#pragma once

#include <string>
#include <string_view>

#include "platform/Message.h"
#include "translation/Language.h"

namespace kestrune {

// The translation of id (UTF-8) into language, or id itself when the catalogue has none.
std::string_view Translate(std::string_view id, TLanguage language);
std::u16string Translate(const std::u16string& id, TLanguage language);
// The message in language: every message id in it translated, then the arguments filled in.
std::u16string Translate(const TMessage& message, TLanguage language);

}  // namespace kestrune
