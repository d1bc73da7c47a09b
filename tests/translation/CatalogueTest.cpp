// The catalogues compiled in: the engine's and the window's Japanese texts in English, the command
// line's English texts in Japanese, and each text as written where its language needs nothing.
// The expected English and Japanese are written out here, not looked up.
#include "TestSupport.h"
#include "archive/ZipRecords.h"
#include "platform/Exceptions.h"
#include "translation/Catalogue.h"

namespace kestrune::test {
namespace {

constexpr TLanguage ja = TLanguage::Japanese, en = TLanguage::English, none = TLanguage::Untranslated;

TEST(CatalogueTest, EachTextInEachLanguage) {
    const struct {
        const char* why;
        std::u16string id;
        TLanguage language;
        std::u16string expected;
    } rows[] = {
        {"a Japanese id in English", u"解凍が完了しました", en, u"Extraction is complete"},
        {"stays under Japanese", u"解凍が完了しました", ja, u"解凍が完了しました"},
        {"stays under C", u"解凍が完了しました", none, u"解凍が完了しました"},
        {"an English id in Japanese", u"no command given", ja, u"コマンドがありません"},
        {"stays under English", u"no command given", en, u"no command given"},
        {"stays under C too", u"no command given", none, u"no command given"},
        {"a text no catalogue has stays", u"data error", en, u"data error"},
        {"the same in Japanese", u"data error", ja, u"data error"},
        {"a text that only begins like an id stays", u"解凍が完了しました!", en, u"解凍が完了しました!"},
        {"the empty text", u"", en, u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(Translate(row.id, row.language), row.expected);
    }
}

// The engine's messages as the front ends show them: formats translated, then filled in, a
// message within a message included; names, paths and the system's text untouched.
TEST(CatalogueTest, TheEnginesMessagesAreTranslatedThenFilledIn) {
    const struct {
        const char* why;
        Exception raised;
        std::u16string english;
    } rows[] = {
        {"a fixed text", EListError(), u"Item not found"},
        {"a path and the system's text",
         EFCreateError(PlatformMessages::kCannotCreate, {std::u16string(u"/t/表.txt"), std::u16string(u"Permission denied")}),
         u"Cannot create file \"/t/表.txt\". Permission denied"},
        {"the open failure's own spacing",
         EFOpenError(PlatformMessages::kCannotOpen, {std::u16string(u"/t/a.zip"), std::u16string(u"No such file or directory")}),
         u"Cannot open file \"/t/a.zip\". No such file or directory"},
        {"a refusal's reason is a message of its own",
         EZipException(ZipMessages::kReadErrorBecause, {TMessage::Id(u"展開先の外に出る名前です")}),
         u"An error occurred while reading the zip file: the name leads outside the destination"},
        {"an argument spelled like a message id is a name, kept",
         EZipException(ZipMessages::kNameNotEncodable, {std::u16string(u"解凍")}),
         u"The name cannot be written in this code page: 解凍"},
        {"an exception raised around another's message",
         EZipException(u"%1（パスワードが正しくない可能性があります）", {TMessage::Id(ZipMessages::kCrcMismatch)}),
         u"CRC mismatch (the password may be wrong)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(Translate(row.raised.MessageId(), en), row.english);
        EXPECT_EQ(Translate(row.raised.MessageId(), ja), row.raised.Message());
        EXPECT_EQ(Translate(row.raised.MessageId(), none), row.raised.Message());
    }
}

// A printf format keeps its conversions in order, so the command line can fill it in after
// translating it; the returned text is the catalogue's own, alive for the program's life.
TEST(CatalogueTest, AFormatKeepsItsConversions) {
    const std::string_view japanese = Translate(std::string_view("%zu entries written to %s, names as %s; checked"), ja);
    EXPECT_EQ(japanese, "%zu 個の項目を %s に書き出しました。名前は %s。検査済み");
    EXPECT_EQ(japanese.data()[japanese.size()], '\0');
    char line[128];
    std::snprintf(line, sizeof line, japanese.data(), size_t(5), "a.zip", "CP932");
    EXPECT_STREQ(line, "5 個の項目を a.zip に書き出しました。名前は CP932。検査済み");
}

}  // namespace
}  // namespace kestrune::test
