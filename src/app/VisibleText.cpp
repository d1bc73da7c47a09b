#include "app/VisibleText.h"

namespace kestrune {

namespace {

bool ActsInsteadOfShowing(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F)  // C0, DEL, C1
           || c == 0x061C                         // Arabic letter mark
           || (c >= 0x200B && c <= 0x200F)        // zero-width space, non-joiner, joiner; LRM, RLM
           || (c >= 0x202A && c <= 0x202E)        // embeddings and overrides
           || (c >= 0x2060 && c <= 0x2069)        // word joiner, invisible operators, isolates
           || c == 0xFEFF;                        // zero-width no-break space (byte-order mark)
}

}  // namespace

QString VisibleText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (!ActsInsteadOfShowing(c.unicode())) shown += c;
        else if (c.unicode() < 0x80) shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

}  // namespace kestrune
