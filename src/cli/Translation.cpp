/*
 * Looks up texts in the catalogue in one language, fixed for the process. TrFormat wraps its
 * format and arguments in a TMessage and goes through MessageText, so UTF-8 is converted to UTF-16
 * and back.
 */
#include "cli/Translation.h"

#include <algorithm>
#include <vector>

#include "platform/Text.h"
#include "translation/Catalogue.h"

namespace kestrune::cli {

TLanguage CliLanguage() {
    // Initialisation of a local static is thread-safe, so simultaneous first calls still read the
    // environment once.
    static const TLanguage language = MessageLanguageOfProcess();
    return language;
}

const char* Tr(const char* english) {
    // The catalogue's texts are string literals, so the view ends where the literal does.
    return Translate(std::string_view(english), CliLanguage()).data();
}

std::string TrFormat(const char* format, std::initializer_list<std::string> arguments) {
    std::vector<TMessage> values(arguments.size());
    std::transform(arguments.begin(), arguments.end(), values.begin(), [](const std::string& argument) { return TMessage(Utf8ToUtf16(argument)); });
    return Utf16ToUtf8(MessageText(TMessage::Id(Utf8ToUtf16(format), std::move(values))));
}

std::u16string MessageText(const TMessage& message) { return Translate(message, CliLanguage()); }

}  // namespace kestrune::cli
