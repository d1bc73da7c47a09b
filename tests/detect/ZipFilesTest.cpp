#include <optional>

#include "TestSupport.h"
#include "detect/ZipFiles.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {


TEST(TargetFolderTest, TheArchiveNameWithoutExtensionUnlessThatLeavesNoFolderOfItsOwn) {
    const struct {
        std::u16string archive, target;
    } rows[] = {
        {u"/in/photos.zip", u"/dest/photos"},
        {u"/in/x.y.zip", u"/dest/x.y"},
        {u"/in/archive", u"/dest/archive"},
        {u"/in/表.zip", u"/dest/表"},
        {u"/in/...zip", u"/dest/...zip"},  // without extension ".." would be the destination's parent
        {u"/in/..zip", u"/dest/..zip"},    // "." would be the destination itself
        {u"/in/.zip", u"/dest/.zip"},      // nothing at all
        {u"/in/....zip", u"/dest/..."},
    };
    for (const auto& row : rows) EXPECT_EQ(Utf16ToUtf8(TargetFolderOf(row.archive, u"/dest")), Utf16ToUtf8(row.target));
    EXPECT_EQ(TargetFolderOf(u"a.zip", u"/dest/"), u"/dest/a");
}

TEST(GetNameEncodingTest, AnswersBecomeEncodings) {
    const struct {
        const char* hex;
        uint16_t codePage;
        std::optional<std::u16string> text;  // none: any text that is not empty
    } cases[] = {
        {"72 65 61 64 6d 65 2e 74 78 74", 65001, u"readme.txt"},
        {"83 65 83 58 83 67 2e 74 78 74", 932, u"テスト.txt"},
        {"c6 fc cb dc", 20932, u"日本"},
        {"61 00 62 00", 1200, u"ab"},
        {"ef bb bf 61", 65001, u"\uFEFFa"},
        {"", 932, u""},
        {"61 00 00 00", 12000, u"a"},
        // Loose UTF-8 that is not well-formed (overlong, an encoded surrogate) would decode to
        // nothing; the Japanese scoring decides it instead.
        {"c0 80 41", 932, std::nullopt},
        {"ed a0 80", 932, std::nullopt},
    };
    for (const auto& c : cases) {
        const TBytes bytes = Bytes(c.hex);
        auto encoding = GetNameEncoding(bytes, 932);
        EXPECT_EQ(encoding->CodePage(), c.codePage) << c.hex;
        const std::u16string text = encoding->GetString(bytes);
        if (c.text) EXPECT_EQ(text, *c.text) << c.hex;
        else EXPECT_FALSE(text.empty()) << c.hex;
    }
    for (const char* hex : {"c1 41 01", "00 00 41 42 41 42 43 44"}) {
        try {
            GetNameEncoding(Bytes(hex), 932);
            FAIL() << hex;
        } catch (const EEncodingError& e) {
            EXPECT_EQ(e.Message(), u"コード ページが無効です");
        }
    }
}

class EntryPointsTest : public ::testing::Test {
protected:
    TTempDir dir;
    std::u16string Archive(const TArchiveContents& contents) {
        WriteFile(dir / "in.zip", BuildArchive(contents));
        return dir.U16() + u"/in.zip";
    }
};

TEST_F(EntryPointsTest, AutoDetectDecodesEachNameByItsOwnEncoding) {
    TArchiveContents contents;
    contents.entries.push_back({IcuBytes("windows-932", u"表/ソ能.txt"), Ascii("sjis"), 8});
    contents.entries.push_back({IcuBytes("EUC-JP", u"日本語/資料.txt"), Ascii("euc"), 8});
    contents.entries.push_back({IcuBytes("ISO_2022,locale=ja,version=0", u"年度/報告.txt"), Ascii("jis"), 8});
    contents.entries.push_back({IcuBytes("UTF-8", u"写真/旅行.jpg"), Ascii("utf8"), 0});
    contents.entries.push_back({Ascii("plain/readme.txt"), Ascii("ascii"), 0});
    DecompressZipFile_AutoDetect(Archive(contents), dir.U16() + u"/out");
    EXPECT_EQ(TreeOf(dir / "out"), (std::vector<std::string>{"plain/", "plain/readme.txt", "写真/", "写真/旅行.jpg", "年度/",
                                                              "年度/報告.txt", "日本語/", "日本語/資料.txt", "表/", "表/ソ能.txt"}));
    EXPECT_EQ(ReadFile(dir / "out/年度/報告.txt"), Ascii("jis"));
}

TEST_F(EntryPointsTest, AutoDetectStopsAtANameThatFitsNoTextForm) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("first.txt"), Ascii("1"), 0});
    contents.entries.push_back({Bytes("c1 41 01"), Ascii("2"), 0});
    contents.entries.push_back({Ascii("third.txt"), Ascii("3"), 0});
    try {
        DecompressZipFile_AutoDetect(Archive(contents), dir.U16() + u"/out/");
        FAIL();
    } catch (const EEncodingError& e) {
        EXPECT_EQ(e.Message(), u"コード ページが無効です");
    }
    EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{"first.txt"});
}

TEST_F(EntryPointsTest, AutoDetectDecodesAFlaggedArchiveAsUtf8) {
    TArchiveContents contents;
    contents.entries.push_back({IcuBytes("UTF-8", u"名前/写真.txt"), Ascii("1"), 0, 0x0800});
    contents.entries.push_back({Ascii("a.txt"), Ascii("2"), 0, 0x0800});
    DecompressZipFile_AutoDetect(Archive(contents), dir.U16() + u"/out");
    EXPECT_EQ(TreeOf(dir / "out"), (std::vector<std::string>{"a.txt", "名前/", "名前/写真.txt"}));
}

TEST_F(EntryPointsTest, CodePageEntryPoint) {
    TArchiveContents contents;
    contents.entries.push_back({IcuBytes("windows-932", u"表.txt"), Ascii("1"), 0});
    contents.entries.push_back({IcuBytes("UTF-8", u"名.txt"), Ascii("2"), 0});
    const std::u16string archive = Archive(contents);
    DecompressZipFile_CodePage(archive, dir.U16() + u"/sjis", false, 932);
    const std::vector<std::string> sjisTree = TreeOf(dir / "sjis");
    ASSERT_EQ(sjisTree.size(), 2u);  // the UTF-8 name read as Shift_JIS: some other name
    EXPECT_EQ(sjisTree[1], "表.txt");
    EXPECT_NE(sjisTree[0], "名.txt");
    // UTF-8 asked for: every name is read as UTF-8, so the Shift_JIS one keeps its bytes, escaped
    // (its 5C is "\" in UTF-8, a separator) rather than vanishing.
    DecompressZipFile_CodePage(archive, dir.U16() + u"/utf8", true, 932);
    EXPECT_EQ(TreeOf(dir / "utf8"), (std::vector<std::string>{"%95/", "%95/.txt", "名.txt"}));
    EXPECT_THROW(DecompressZipFile_CodePage(archive, dir.U16() + u"/bad", false, 65534), EEncodingError);
}

}  // namespace
}  // namespace kestrune::test
