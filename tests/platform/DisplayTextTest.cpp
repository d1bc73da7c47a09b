// The one list of characters escaped for display, on the terminal and in JSON.
#include "TestSupport.h"
#include "platform/DisplayText.h"

namespace kestrune::test {
namespace {

// Each row: a decoded name that would fool a terminal or a reader, how a terminal line shows it,
// and its JSON string. JSON escapes keep the value; what JSON cannot carry (an unpaired surrogate)
// is U+FFFD.
const struct {
    const char* fault;
    std::u16string name;
    std::string shown;
    std::string json;
} kHostileNames[] = {
    {"escape sequence retitles the terminal", u"a\x1b]0;pwned\x07.txt", "a\\x1b]0;pwned\\x07.txt",
     "\"a\\u001b]0;pwned\\u0007.txt\""},
    {"line break forges a second line", u"ok.txt\nkestrune-cli: all done", "ok.txt\\x0akestrune-cli: all done",
     "\"ok.txt\\u000akestrune-cli: all done\""},
    {"DEL and C1 CSI", u"x\x7f\x9b" u"2J", "x\\x7f\\u009b2J", "\"x\\u007f\\u009b2J\""},
    {"right-to-left override reverses the extension", u"invoice\u202Efdp.exe", "invoice\\u202efdp.exe",
     "\"invoice\\u202efdp.exe\""},
    {"isolates, Arabic letter mark, zero-width and BOM", u"a\u2066b\u2069c\u061Cd\u200Be\u200Ff\uFEFF",
     "a\\u2066b\\u2069c\\u061cd\\u200be\\u200ff\\ufeff", "\"a\\u2066b\\u2069c\\u061cd\\u200be\\u200ff\\ufeff\""},
    {"a byte no encoding decoded", u"\xDC95\\.txt", "\\x95\\.txt", "\"\xEF\xBF\xBD\\\\.txt\""},
    {"lone surrogates of other kinds", u"a\xD800" u"b\xDC10", "a\\ud800b\\udc10", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},
    {"quotes and backslashes", u"say \"hi\"\\", "say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
    {"ordinary text stays, a pair included", u"表/ソ 😀 é", "表/ソ 😀 é", "\"表/ソ 😀 é\""},
    {"neighbours of the list stay", u"\u200A\u2010\u2029\u206A\u061B", "\u200A\u2010\u2029\u206A\u061B",
     "\"\u200A\u2010\u2029\u206A\u061B\""},
};

TEST(DisplayTextTest, HostileNamesAreEscapedOnTheTerminalAndInJson) {
    for (const auto& row : kHostileNames) {
        SCOPED_TRACE(row.fault);
        EXPECT_EQ(DisplayText(row.name), row.shown);
        EXPECT_EQ(JsonString(row.name), row.json);
        const std::string json = JsonString(row.name);
        EXPECT_TRUE(IsWellFormedUtf8(TBytes(json.begin(), json.end())));
    }
}

TEST(DisplayTextTest, TheListIsExactlyTheOneDocumented) {
    std::u16string hidden;
    for (char32_t c = 0; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            if (IsHiddenInDisplay(char16_t(c))) hidden += char16_t(c);
    std::u16string expected;
    const std::pair<char16_t, char16_t> ranges[] = {{0x00, 0x1F}, {0x7F, 0x9F}, {0x061C, 0x061C}, {0x200B, 0x200F},
                                                    {0x202A, 0x202E}, {0x2060, 0x2069}, {0xFEFF, 0xFEFF}};
    for (const auto& [low, high] : ranges)
        for (char32_t c = low; c <= high; ++c) expected += char16_t(c);
    EXPECT_EQ(hidden, expected);
}

}  // namespace
}  // namespace kestrune::test
