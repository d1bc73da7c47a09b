#include "TestSupport.h"
#include "archive/Encoding.h"
#include "detect/Detectors.h"

namespace kestrune::test {
namespace {

struct TCase {
    const char* hex;
    int32_t answer;
};

int32_t Unicode(const TBytes& bytes) {
    TBytesStream stream(bytes);
    return DetectUnicodeCodePage(stream);
}

int32_t Detect(const TBytes& bytes) {
    TBytesStream stream(bytes);
    return DetectCodePage(stream);
}


// The tests run with the ANSI code page 932.
TEST(DetectUnicodeCodePageTest, AnswersOfTheTable) {
    const TCase cases[] = {
        {"", 932},
        {"2b 2f 76 38 41 42", 65000}, {"2b 2f 76 2b", 65000}, {"2b 2f 76 2f", 65000}, {"2b 2f 76 39", 65000},
        {"2b 2f 76 41", 130537},
        {"ff fe 00 00", 12000}, {"ff fe 41 00", 1200}, {"fe ff 00 41", 1201}, {"ef bb bf 41", 65001}, {"00 00 fe ff", 12001},
        {"61 00 62 00", 66736}, {"00 61 00 62", 66737}, {"00 61 41 42", 66737}, {"41 00 00 42", 66737},
        {"61 00 00 00", 77536}, {"41 42 00 00", 77536}, {"00 41 00 00", 77536}, {"00 00 00 61", 77537}, {"00 00 00 00", 77537},
        {"00 00 41 42 41 42 43 44", -2},
        {"61 62 63 64 00", 130537},
        {"41 00", 130537}, {"00 41", 130537}, {"41 00 42", 130537},
        {"61", 130537}, {"61 62", 130537}, {"61 62 63", 130537},
        {"c3 a9", 130537}, {"f0 9f 98 80", 130537}, {"e3 81 82", 130537}, {"c0 80", 130537},
        {"c3", -1}, {"e3 81", -1}, {"f8 41", -1}, {"80 41", -1},
        {"83 65 83 58 83 67", -1}, {"93 fa 96 7b", -1}, {"a5 c6 a5 b9 a5 c8", -1},
        {"c1 41", -1}, {"e5 65 2c 67", -1}, {"c6 fc cb dc", -1},
        // ISO-2022 designations and shift-out fail the UTF-8 scan; a lone ESC does not.
        {"1b 24 42 46 7c 1b 28 42", -1}, {"61 1b 28 49 31", -1}, {"61 0e 31 0f", -1}, {"61 1b 41", 130537}, {"61 1b", 130537},
    };
    for (const auto& c : cases) EXPECT_EQ(Unicode(Bytes(c.hex)), c.answer) << c.hex;
}

TEST(DetectCodePageTest, AnswersOfTheTable) {
    const TCase cases[] = {
        {"", 932}, {"61 62", 130537}, {"00 00 41 42 41 42 43 44", -2},
        {"83 65 83 58 83 67", 932}, {"a5 c6 a5 b9 a5 c8", 932}, {"c1 41", 932}, {"e5 65 2c 67", 932},
        {"8e a1", 20932}, {"f8 41", 20932}, {"c3", 932}, {"c6 fc cb dc", 20932},
        {"c1 41 ad a1 ad a1", 51932}, {"c1 41 f9 a1 f9 a1", 51932}, {"c1 41 85 40 85 40", 10001}, {"c1 41 fd", 10001},
        {"c1 41 8e a1 8e a1", 20932}, {"c1 41 f0 f0", 20932},
        {"c0 ff", 932}, {"c1 41 ff", -2}, {"c1 41 01", -2}, {"c1 41 a0 a0", -2},
        {"1b 24 42 c1 41 1b 28 42", 50220},
        {"0e 0f c1 41", 50222}, {"c1 41 1b 28 49", 932},
        {"1b 24 42 1b 28 42 1b 28 42 e5 c1 41", 932},
        {"c1 41 1b 41 0e", 932},
    };
    for (const auto& c : cases) EXPECT_EQ(Detect(Bytes(c.hex)), c.answer) << c.hex;
}

TEST(DetectCodePageTest, UnrecognisedEscapePairIsScannedAgain) {
    TBytesStream stream(Bytes("c1 41 1b 41 0e"));
    const TJapaneseScores scores = ScoreJapanese(stream);
    EXPECT_EQ(scores[7], 1);  // the 0E of the pair counted
    EXPECT_EQ(scores[1], 1);
}

// Every boundary of the byte-class table, as the counters each step adds (indexes 0–7).
TEST(DetectCodePageTest, ByteClassBoundaries) {
    const struct {
        const char* hex;
        std::vector<int> counted;
    } cases[] = {
        // Lead bytes; 41 and A1 as the second byte where one is read.
        {"80 41", {}}, {"81 41", {1, 2}}, {"84 41", {1, 2}}, {"85 41", {2}}, {"86 41", {2}}, {"87 41", {1, 2}},
        {"8d 41", {1, 2}}, {"8f 41", {1, 2}}, {"9f 41", {1, 2}}, {"a0 41", {0}},
        {"a1 41", {1, 2}}, {"ac a1", {1, 2, 3, 4}}, {"ad a1", {4}}, {"ae a1", {1, 2, 3, 4}}, {"df a1", {1, 2, 3, 4}},
        {"e0 a1", {1, 2, 3, 4}}, {"ef a1", {1, 2, 3, 4}}, {"f0 41", {3, 4}}, {"f8 41", {3, 4}},
        {"f9 a1", {4}}, {"fc a1", {4}}, {"fd 41", {2, 3, 4}}, {"fe 41", {2, 3, 4}}, {"ff 41", {0}},
        {"07 41", {0}}, {"08 41", {}}, {"0d 41", {}}, {"0e 41", {7}}, {"0f 41", {7}}, {"10 41", {}}, {"1a 41", {}},
        {"1c 41", {}},
        // Second bytes after 8E.
        {"8e 3f", {}}, {"8e 40", {1, 2}}, {"8e 7e", {1, 2}}, {"8e 7f", {}}, {"8e 80", {1, 2}}, {"8e a0", {1, 2}},
        {"8e a1", {3, 4}}, {"8e df", {3, 4}}, {"8e e0", {1, 2}}, {"8e fc", {1, 2}}, {"8e fd", {}}, {"8e fe", {}}, {"8e ff", {}},
        // Second bytes after A1–DF.
        {"b0 00", {1, 2}}, {"b0 9f", {1, 2}}, {"b0 a0", {}}, {"b0 a1", {1, 2, 3, 4}}, {"b0 ef", {1, 2, 3, 4}},
        {"b0 f0", {3, 4}}, {"b0 fe", {3, 4}}, {"b0 ff", {}}, {"ad ef", {4}}, {"ad f0", {3, 4}}, {"ad 40", {1, 2}},
        // Second bytes after E0–EF.
        {"e5 3f", {}}, {"e5 40", {1, 2}}, {"e5 7e", {1, 2}}, {"e5 7f", {}}, {"e5 80", {1, 2}}, {"e5 a0", {1, 2}},
        {"e5 a1", {1, 2, 3, 4}}, {"e5 fc", {1, 2, 3, 4}}, {"e5 fd", {3, 4}}, {"e5 fe", {3, 4}}, {"e5 ff", {}},
        // Second bytes after F9–FC.
        {"fa a0", {}}, {"fa a1", {4}}, {"fa fe", {4}}, {"fa ff", {}},
        // A byte 00–07 or FF taken as the second byte does not reset.
        {"81 ff", {1, 2}}, {"e5 00", {}},
    };
    for (const auto& c : cases) {
        TBytesStream stream(Bytes(c.hex));
        TJapaneseScores expected{};
        for (int i : c.counted) ++expected[size_t(i)];
        EXPECT_EQ(ScoreJapanese(stream), expected) << c.hex;
    }
}

TEST(DetectCodePageTest, PositionRules) {
    TBytesStream stream(Bytes("83 65 83 58"));
    stream.SetPosition(3);
    EXPECT_EQ(DetectCodePage(stream), 932);
    EXPECT_EQ(stream.Position(), 4);  // where the pass ended
    TBytesStream ascii(Ascii("abc"));
    DetectUnicodeCodePage(ascii);
    EXPECT_EQ(ascii.Position(), 3);
}

// ICU writes no ESC ( I; a name in that form as code page 50221 writes it.
TEST(DetectCodePageTest, Iso2022JpWithKatakanaDesignation) {
    const TBytes bytes = TEncoding::GetEncoding(50221)->GetBytes(u"ﾃｽﾄ/資料");
    EXPECT_EQ(Hex(bytes), "1b2849433d441b28422f1b24423b714e411b2842");
    EXPECT_EQ(Detect(bytes), 50221);
    EXPECT_EQ(TEncoding::GetEncoding(50221)->GetString(bytes), u"ﾃｽﾄ/資料");
}

// Real names made with ICU's converters come back as the text they were made from: Shift_JIS,
// UTF-8 and ISO-2022-JP always; EUC-JP when a byte tells it from Shift_JIS (a second byte in
// F0–FE, or a lead byte from F0). Otherwise ties go to Shift_JIS, as for A5 C6 A5 B9 A5 C8.
TEST(DetectCodePageTest, RealJapaneseNamesRoundTrip) {
    const struct {
        const char* converter;
        std::u16string name;
        int32_t answer;
    } cases[] = {
        {"windows-932", u"日本語のファイル.txt", 932},
        {"windows-932", u"ソフトウェア能力表", 932},
        {"windows-932", u"ﾃｽﾄ資料", 932},
        {"UTF-8", u"写真/旅行2024", 130537},
        {"UTF-8", u"ﾃｽﾄ資料", 130537},
        {"EUC-JP", u"日本語", 20932},        // C6 FC: FC is a second byte only EUC-JP has
        {"EUC-JP", u"東京/写真.jpg", 20932},  // C5 EC B5 FE
        {"EUC-JP", u"テスト", 932},          // A5 C6 A5 B9 A5 C8: a tie Shift_JIS wins
        {"ISO_2022,locale=ja,version=0", u"年度報告書", 50220},
        {"ISO_2022,locale=ja,version=0", u"写真/旅行2024", 50220},
        {"ISO_2022,locale=ja,version=3", u"ﾃｽﾄ資料", 50222},  // half-width katakana between SO and SI
    };
    for (const auto& c : cases) {
        const TBytes bytes = IcuBytes(c.converter, c.name);
        ASSERT_FALSE(bytes.empty());
        const int32_t answer = Detect(bytes);
        EXPECT_EQ(answer, c.answer) << c.converter << " " << Utf16ToUtf8(c.name);
        const bool shiftJisTie = std::string(c.converter) == "EUC-JP" && c.answer == 932;
        if (answer == c.answer && !shiftJisTie) {
            EXPECT_EQ(TEncoding::GetEncoding(uint16_t(answer & 0xFFFF))->GetString(bytes), c.name) << c.converter;
        }
    }
}

}  // namespace
}  // namespace kestrune::test
