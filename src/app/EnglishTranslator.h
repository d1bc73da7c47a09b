// The window's English: its Japanese texts, which are the message ids, looked up in the English
// catalogue (po/en.po) that the command line reads too. One catalogue serves every language but
// Japanese.
#pragma once

#include <QTranslator>

namespace kestrune {

class TEnglishTranslator : public QTranslator {
public:
    // The English of sourceText in any context, or a null string for a text without one (Qt then
    // keeps the Japanese).
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

}  // namespace kestrune
