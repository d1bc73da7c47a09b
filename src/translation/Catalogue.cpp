#include "translation/Catalogue.h"

#include <algorithm>
#include <iterator>

#include "platform/Text.h"

namespace kestrune {

namespace {

struct TCatalogueEntry {
    std::string_view id;
    std::string_view text;
};

// kEnglish: Japanese ids with their English; kJapanese: English ids with their Japanese; each
// sorted by id.
#include "CatalogueTables.inc"

template <size_t N>
std::string_view Find(const TCatalogueEntry (&table)[N], std::string_view id) {
    const auto* entry = std::lower_bound(std::begin(table), std::end(table), id,
                                         [](const TCatalogueEntry& e, std::string_view key) { return e.id < key; });
    return entry != std::end(table) && entry->id == id ? entry->text : id;
}

}  // namespace

std::string_view Translate(std::string_view id, TLanguage language) {
    switch (language) {
        case TLanguage::English: return Find(kEnglish, id);
        case TLanguage::Japanese: return Find(kJapanese, id);
        case TLanguage::Untranslated: break;
    }
    return id;
}

std::u16string Translate(const std::u16string& id, TLanguage language) {
    if (language == TLanguage::Untranslated) return id;
    const std::string utf8 = Utf16ToUtf8(id);
    const std::string_view text = Translate(utf8, language);
    return text.data() == utf8.data() ? id : Utf8ToUtf16(std::string(text));
}

std::u16string Translate(const TMessage& message, TLanguage language) {
    return message.Fill([language](const std::u16string& format) { return Translate(format, language); });
}

}  // namespace kestrune
