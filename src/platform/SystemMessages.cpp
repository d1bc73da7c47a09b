#include "platform/SystemMessages.h"

#include <libintl.h>

#include <clocale>

namespace kestrune {

void UseLocaleForSystemMessages() {
    std::setlocale(LC_MESSAGES, "");
    // The character type stays C, where the C library would turn every non-ASCII character of its
    // messages into '?'; the program writes UTF-8 whatever the locale, so it asks for that.
    bind_textdomain_codeset("libc", "UTF-8");
}

}  // namespace kestrune
