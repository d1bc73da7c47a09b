#include "TestSupport.h"

#include <unicode/ucnv.h>

#include <random>

#include "archive/Encoding.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

std::u16string Decode(uint16_t codePage, const TBytes& bytes) { return TEncoding::GetEncoding(codePage)->GetString(bytes); }


TEST(EncodingTest, DecodesEachCodePageTheProgramAsksFor) {
    const struct {
        uint16_t codePage;
        const char* hex;
        std::u16string text;
    } cases[] = {
        {437, "41 82 e1", u"Aéß"},
        {932, "95 5c 83 5c 94 5c 2e 74 78 74", u"表ソ能.txt"},
        {932, "83 65 83 58 83 67", u"テスト"},
        {932, "b1 b2", u"ｱｲ"},
        {20932, "c6 fc cb dc", u"日本"},
        {51932, "a5 c6 a5 b9 a5 c8", u"テスト"},
        {1200, "61 00 62 00", u"ab"},
        {1201, "00 61 00 62", u"ab"},
        {12000, "61 00 00 00 00 30 00 00", u"a\u3000"},
        {12001, "00 00 00 61", u"a"},
        {65000, "2b 4d 45 51 2d", u"\u3044"},
        {65001, "e8 a1 a8 2f 61", u"表/a"},
        {1252, "80 e9", u"€é"},
        {1251, "c0", u"А"},
        {10001, "5c 80 a0 fd fe b1 83 65", u"¥\\\u00A0©™ｱテ"},
        {10001, "81 60 81 7c", u"\u301C\u2212"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.codePage, Bytes(c.hex)), c.text) << c.codePage << " " << c.hex;
}

// Pages of one- and two-byte characters decode through a table read from ICU: every byte and
// every pair, well-formed or not, must decode as ICU's own converter decodes it, and text with a
// bad byte in it takes ICU's way for the whole name.
TEST(EncodingTest, TableDecodingAgreesWithIcuOnEveryByteAndPair) {
    const auto icuDecode = [](UConverter* converter, const TBytes& bytes) {
        std::u16string text(bytes.size() * 2 + 8, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t length = ucnv_toUChars(converter, text.data(), int32_t(text.size()),
                                             reinterpret_cast<const char*>(bytes.data()), int32_t(bytes.size()), &status);
        text.resize(U_SUCCESS(status) ? size_t(length) : 0);
        return text;
    };
    const std::pair<uint16_t, const char*> pages[] = {{932, "windows-932"}, {936, "windows-936"}, {949, "windows-949"},
                                                      {950, "windows-950"}, {437, "ibm-437"},     {866, "ibm-866"},
                                                      {1251, "windows-1251"}, {1252, "windows-1252"}, {20866, "KOI8-R"},
                                                      {37, "ibm-37"}};  // EBCDIC: bytes below 80 are not ASCII
    for (const auto& [codePage, icuName] : pages) {
        SCOPED_TRACE(codePage);
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<UConverter, void (*)(UConverter*)> reference(ucnv_open(icuName, &status), ucnv_close);
        ASSERT_TRUE(U_SUCCESS(status));
        const auto encoding = TEncoding::GetEncoding(codePage);
        size_t mismatches = 0;
        for (int first = 0; first < 256; ++first) {
            const TBytes single{uint8_t(first)};
            mismatches += encoding->GetString(single) != icuDecode(reference.get(), single);
            for (int second = 0; second < 256; ++second) {
                const TBytes pair{uint8_t(first), uint8_t(second)};
                mismatches += encoding->GetString(pair) != icuDecode(reference.get(), pair);
            }
        }
        EXPECT_EQ(mismatches, 0u);
        // A well-formed start, then a lone lead byte or an unmapped pair at the end.
        for (const TBytes& bytes : {Bytes("41 82 a0 81"), Bytes("82 a0 ff"), Bytes("82 a0 85 40 41")})
            EXPECT_EQ(encoding->GetString(bytes), icuDecode(reference.get(), bytes)) << Hex(bytes);
        // Names as they come: runs of ASCII of every length between other bytes, some longer than
        // a name decoded on the stack, now and then a byte that breaks the text.
        std::mt19937 random(codePage);
        for (int round = 0; round < 2000; ++round) {
            TBytes name;
            const size_t length = round % 50 == 0 ? 600 + random() % 600 : random() % 64;
            while (name.size() < length) {
                if (random() % 2) name.insert(name.end(), random() % 20, uint8_t('a' + random() % 26));
                else name.push_back(uint8_t(0x80 + random() % 128));
            }
            if (round % 7 == 0 && !name.empty()) name[random() % name.size()] = uint8_t(random());
            ASSERT_EQ(encoding->GetString(name), icuDecode(reference.get(), name)) << Hex(name);
        }
    }
}

TEST(EncodingTest, UnicodeFormsFollowTheStrictRules) {
    EXPECT_EQ(Decode(65001, Bytes("c0 80")), u"");        // overlong: ill-formed, so empty
    EXPECT_EQ(Decode(65001, Bytes("61 ed a0 80")), u"");  // encoded surrogate
    EXPECT_EQ(Decode(65001, Bytes("61 e3 81")), u"");     // cut short
    EXPECT_EQ(Decode(65001, Bytes("ef bb bf 61")), u"\uFEFFa");  // the mark stays
    EXPECT_EQ(Decode(1200, Bytes("ff fe 61 00 62")), u"\uFEFFa");  // odd last byte dropped, mark kept
    EXPECT_EQ(Decode(1201, Bytes("00")), u"");
    EXPECT_EQ(Decode(932, {}), u"");
}

TEST(EncodingTest, UnmappableBytesAndCharactersBecomeSubstitutes) {
    const std::u16string text = Decode(932, Bytes("41 85 40 42"));  // 85 40: an unassigned row in 932
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text.front(), u'A');
    EXPECT_EQ(text.back(), u'B');
    EXPECT_NE(text[1], u'A');
    const TBytes bytes = TEncoding::GetEncoding(1252)->GetBytes(u"a表");
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 'a');
}

TEST(EncodingTest, UnknownCodePageRaisesEEncodingError) {
    for (uint16_t codePage : {uint16_t(65534), uint16_t(4464), uint16_t(1)}) {
        try {
            TEncoding::GetEncoding(codePage);
            FAIL() << codePage;
        } catch (const EEncodingError& e) {
            EXPECT_EQ(e.Message(), u"コード ページが無効です");
        }
    }
}

TEST(EncodingTest, ZeroAndTheSharedAnsiEncodingFollowTheSetting) {
    EXPECT_EQ(TEncoding::ANSI().CodePage(), 932);  // the tests set KESTRUNE_ANSI_CODEPAGE=932
    EXPECT_EQ(TEncoding::GetEncoding(0)->CodePage(), 932);
    EXPECT_EQ(&TEncoding::ANSI(), &TEncoding::ANSI());
}

TEST(EncodingTest, RoundTripsThroughEveryJapaneseCodePage) {
    const std::u16string text = u"日本語のファイル名ｶﾀｶﾅ_2024年.txt";
    for (uint16_t codePage : {932, 20932, 51932, 50220, 50221, 50222, 10001, 65001, 1200, 1201, 12000, 12001}) {
        auto encoding = TEncoding::GetEncoding(codePage);
        EXPECT_EQ(encoding->GetString(encoding->GetBytes(text)), text) << codePage;
        EXPECT_EQ(encoding->CodePage(), codePage);
    }
}

// Apple's mapping, a few codes per row: the rows Apple added (85–88), the JIS standard's choices
// where code page 932 follows Microsoft, the single bytes, and the codes Apple maps to a sequence.
TEST(EncodingTest, MacJapaneseDecodesApplesWholeTable) {
    const struct {
        const char* hex;
        std::u16string text;
    } cases[] = {
        {"5c 80 a0 fd fe", u"\u00A5\\\u00A0\u00A9\u2122"},  // single bytes that differ from ASCII and JIS X 0201
        {"ff", u"\u2026\uF87F"},                             // the ellipsis, tagged as Apple's alternate
        {"41 7e b1 df", u"A~\uFF71\uFF9F"},
        {"81 40 81 60 81 7c", u"\u3000\u301C\u2212"},       // row 81: wave dash and minus as JIS has them
        {"82 a0 83 94 84 40 84 70", u"あヴАа"},                 // rows 82–84: kana, Cyrillic
        {"85 40 85 41", u"①②"},                                // row 85: circled digits
        {"85 ab", u"\uF862XIII"},                              // a group of letters read as one
        {"86 40 86 d3", u"\u339C\u21E8\uF87A"},              // row 86: units, arrows
        {"87 40 88 40", u"\u3230\u222E"},                     // rows 87–88
        {"88 9f 9f fc e0 40 ea a4", u"亜滌漾熙"},               // the kanji rows
        {"ed 40", u"\u30A1\uF87E"},                           // a vertical form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(10001, Bytes(c.hex)), c.text) << c.hex;
        EXPECT_EQ(Hex(TEncoding::GetEncoding(10001)->GetBytes(c.text)), Hex(Bytes(c.hex))) << c.hex;
    }
}

TEST(EncodingTest, MacJapaneseKeepsWhatFollowsABadLeadByte) {
    const struct {
        const char* hex;
        std::u16string text;
    } cases[] = {
        {"81 20 41", u"\uFFFD A"},    // 20 cannot be a trail byte: the space and the A stay
        {"41 81", u"A\uFFFD"},        // a lead byte at the end
        {"ec 40 41", u"\uFFFDA"},     // a pair Apple leaves empty is one substitute
        {"81 7f 41", u"\uFFFD\uFFFDA"},  // 7F is no trail byte, and Apple maps nothing to it alone
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(10001, Bytes(c.hex)), c.text) << c.hex;
    EXPECT_EQ(Decode(932, Bytes("81 20 41")).substr(1), u" A");  // the behaviour of code page 932 it follows
    EXPECT_EQ(Hex(TEncoding::GetEncoding(10001)->GetBytes(u"a\U0001F600b")), "613f62");  // one substitute per character
}

// ISO-2022-JP names as other systems write them, made with ICU's converters.
TEST(EncodingTest, Iso2022JpDecodesEveryDesignationAndShiftedKatakana) {
    const std::u16string text = u"年度報告/資料ｱｲｳ.txt";
    for (uint16_t codePage : {50220, 50221, 50222}) {
        // ICU writes half-width katakana with SO/SI (version 3) or as 8-bit bytes after ESC ( J (version 4).
        for (const char* icuName : {"ISO_2022,locale=ja,version=3", "ISO_2022,locale=ja,version=4"})
            EXPECT_EQ(Decode(codePage, IcuBytes(icuName, text)), text) << codePage << " " << icuName;
        EXPECT_EQ(Decode(codePage, IcuBytes("ISO_2022,locale=ja,version=0", u"年度報告/資料.txt")), u"年度報告/資料.txt");
        const struct {
            const char* hex;
            std::u16string text;
        } designations[] = {
            {"1b 24 42 46 7c 4b 5c 1b 28 42 61", u"日本a"},      // ESC $ B … ESC ( B
            {"1b 24 40 46 7c 4b 5c 1b 28 4a 61", u"日本a"},      // ESC $ @ … ESC ( J
            {"1b 28 49 31 32 1b 28 42 61", u"ｱｲa"},             // ESC ( I
            {"61 0e 31 32 0f 62", u"aｱｲb"},                     // SO … SI
            {"1b 24 42 47 2f 1b 28 42", u"年"},                  // 2F inside a kanji is no separator
        };
        for (const auto& d : designations) EXPECT_EQ(Decode(codePage, Bytes(d.hex)), d.text) << codePage << " " << d.hex;
    }
}

}  // namespace
}  // namespace kestrune::test
