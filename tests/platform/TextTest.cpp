#include "TestSupport.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

TEST(TextTest, Utf16AndUtf8RoundTripAndLoneSurrogatesBecomeReplacements) {
    const std::u16string text = u"表ソ能 a/b \U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");
}

TEST(TextTest, WellFormedUtf8) {
    const struct {
        const char* hex;
        bool wellFormed;
    } cases[] = {
        {"", true},          {"41", true},          {"c3a9", true},          {"e38182", true},
        {"f09f9880", true},  {"f48fbfbf", true},    {"c080", false},          {"c1bf", false},
        {"e08080", false},   {"eda080", false},     {"f4908080", false},      {"f5808080", false},
        {"c3", false},       {"e381", false},       {"80", false},            {"f0808080", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWellFormedUtf8(Bytes(c.hex)), c.wellFormed) << c.hex;
}

TEST(TextTest, TrimAndAsciiFolding) {
    EXPECT_EQ(Trim(u" \t a b \n"), u"a b");
    EXPECT_TRUE(SameTextAsciiFold(u"readme.TXT", u"README.txt"));
    EXPECT_FALSE(SameTextAsciiFold(u"Ä", u"ä"));
    EXPECT_FALSE(SameTextAsciiFold(u"dir\\a.txt", u"dir/a.txt"));
}

TEST(ExceptionTest, MessageIsKeptAsTextAndGivenAsUtf8) {
    const EReadError e;
    EXPECT_EQ(e.Message(), u"ストリームからの読み取りエラー");
    EXPECT_STREQ(e.what(), "ストリームからの読み取りエラー");
}

}  // namespace
}  // namespace kestrune::test
