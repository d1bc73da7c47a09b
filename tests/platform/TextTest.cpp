/*
 * Checks the conversion between UTF-8 and UTF-16, the test for well-formed UTF-8, and the trimming
 * and comparing of text. Bytes that are not UTF-8 become surrogates from U+DC80 to U+DCFF, which
 * lets file names in other encodings pass through text and come back unchanged.
 */
#include "TestSupport.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

TEST(TextTest, Utf16AndUtf8RoundTripAndLoneSurrogatesBecomeReplacements) {
    const std::u16string text = u"表ソ能 a/b \U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    // U+DC7F sits just below the range that stands for raw bytes; a value from that range would be
    // written as its byte, not as U+FFFD.
    for (char16_t lone : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDC7F', u'\xDFFF'})
        EXPECT_EQ(Utf16ToUtf8(std::u16string(1, lone)), "\xEF\xBF\xBD") << int(lone);
}

// A byte b that cannot be decoded becomes 0xDC00 + b, so 0x95 gives U+DC95. An encoded surrogate
// must be escaped byte by byte as well: ED B2 80 would decode to U+DC80, which is written back as
// the single byte 80.
TEST(TextTest, BytesThatAreNotUtf8SurviveTheTripThroughText) {
    const struct {
        std::string bytes;
        std::u16string text;
    } rows[] = {
        {"\x95\x5c.txt", u"\xDC95\\.txt"},                // Shift_JIS 表: lead byte escaped, "\\" kept
        {"\xC0\x80", u"\xDCC0\xDC80"},                    // overlong NUL
        {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},          // an encoded surrogate
        {"a\xE3\x81", u"a\xDCE3\xDC81"},                  // cut short
        {"\xE3\x81\x82\xFF\xE3\x81\x84", u"あ\xDCFFい"},  // well-formed around a bad byte
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // past U+10FFFF
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Utf8ToUtf16(row.bytes), row.text) << Hex(TBytes(row.bytes.begin(), row.bytes.end()));
        EXPECT_EQ(Utf16ToUtf8(row.text), row.bytes);
    }
    EXPECT_TRUE(IsEscapedByte(u'\xDC80') && IsEscapedByte(u'\xDCFF'));
    EXPECT_FALSE(IsEscapedByte(u'\xDC7F') || IsEscapedByte(u'\xDD00'));
    EXPECT_EQ(EscapedByte(u'\xDC95'), 0x95);
}

// The cases sit at the limits: f48fbfbf is U+10FFFF, the last code point, and f4908080 the one
// after it; c1bf is an overlong form of 7F.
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
    // Only ASCII letters fold, and the two path separators stay different.
    EXPECT_FALSE(SameTextAsciiFold(u"Ä", u"ä"));
    EXPECT_FALSE(SameTextAsciiFold(u"dir\\a.txt", u"dir/a.txt"));
}

TEST(ExceptionTest, MessageIsKeptAsTextAndGivenAsUtf8) {
    // Raised without a text, the exception carries its type's fixed message.
    const EReadError e;
    EXPECT_EQ(e.Message(), u"ストリームからの読み取りエラー");
    EXPECT_STREQ(e.what(), "ストリームからの読み取りエラー");
}

}  // namespace
}  // namespace kestrune::test
