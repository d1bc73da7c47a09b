// Code pages by number and by name: the names people type, the canonical names a listing reports.
#include "TestSupport.h"
#include "archive/CodePages.h"
#include "archive/Encoding.h"

namespace kestrune::test {
namespace {

TEST(CodePagesTest, NamesPeopleTypeGiveTheirNumbers) {
    const struct {
        const char* name;
        int codePage;  // -1: not a code page
    } rows[] = {
        {"cp932", 932},          {"Shift_JIS", 932},     {"SJIS", 932},         {"shift-jis", 932},
        {"windows-31j", 932},    {"euc-jp", 20932},      {"EUC_JP", 20932},     {"iso-2022-jp", 50220},
        {"gbk", 936},            {"gb18030", 54936},     {"big5", 950},         {"cp949", 949},
        {"euc-kr", 51949},       {"cp866", 866},         {"KOI8-R", 20866},     {"cp1251", 1251},
        {"windows-1251", 1251},  {"cp437", 437},         {"ibm850", 850},       {"cp850", 850},
        {"cp1252", 1252},        {"utf-8", 65001},       {"UTF8", 65001},       {"macjapanese", 10001},
        {"932", 932},            {"0", 0},               {"65535", 65535},      {"windows-1258", 1258},
        {"65536", -1},           {"", -1},               {"cp", -1},            {"klingon", -1},
        {"-1", -1},              {"932 ", -1},           {"cpx932", -1},
    };
    for (const auto& row : rows) {
        const auto found = CodePageByName(row.name);
        EXPECT_EQ(found ? int(*found) : -1, row.codePage) << row.name;
    }
}

TEST(CodePagesTest, EveryNamedCodePageHasAConverterAndItsNameLeadsBack) {
    for (const TCodePageNames& names : KnownCodePageNames()) {
        SCOPED_TRACE(std::string(names.canonical));
        EXPECT_TRUE(TEncoding::IsKnownCodePage(names.codePage));
        EXPECT_EQ(CodePageName(names.codePage), names.canonical);
        EXPECT_EQ(CodePageByName(names.canonical), names.codePage);
        for (std::string_view alias : names.aliases) EXPECT_EQ(CodePageByName(alias), names.codePage) << alias;
    }
    EXPECT_EQ(CodePageName(1361), "cp1361");  // a number the table does not name
}

// The table's names are the ones ICU knows for the same text: encoding a sample through ICU's
// converter of that name gives the engine's bytes for the number.
TEST(CodePagesTest, CanonicalNamesAgreeWithIcu) {
    const struct {
        const char* icuName;
        std::u16string sample;
    } rows[] = {
        {"euc-jp", u"日本語"}, {"gbk", u"七个房间"}, {"big5", u"七個房間"}, {"koi8-r", u"Новая"},
        {"windows-1251", u"папка"}, {"cp866", u"Новая"}, {"euc-kr", u"새 폴더"}, {"gb18030", u"七个房间"},
        {"cp437", u"Bericht_é"}, {"cp850", u"Résumé"}, {"windows-1252", u"Résumé"}, {"utf-8", u"表"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.icuName);
        const auto codePage = CodePageByName(row.icuName);
        ASSERT_TRUE(codePage);
        EXPECT_EQ(TEncoding::GetEncoding(*codePage)->GetBytes(row.sample), IcuBytes(row.icuName, row.sample));
    }
}

}  // namespace
}  // namespace kestrune::test
