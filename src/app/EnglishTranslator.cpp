#include "app/EnglishTranslator.h"

#include "translation/Catalogue.h"

namespace kestrune {

QString TEnglishTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    if (!sourceText) return {};
    const std::string_view english = Translate(std::string_view(sourceText), TLanguage::English);
    if (english.data() == sourceText) return {};
    return QString::fromUtf8(english.data(), qsizetype(english.size()));
}

}  // namespace kestrune
