#include "TestSupport.h"
#include "detect/ArchiveDetector.h"
#include "detect/ZipFiles.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

// A stored name: its text and the ICU converter that wrote it, or raw bytes when no converter
// writes them (then `text` is what they mean in that archive).
struct TName {
    std::u16string text;
    const char* converter;
    const char* hex = nullptr;
    TBytes Raw() const { return hex ? Bytes(hex) : IcuBytes(converter, text); }
};

constexpr const char* kSjis = "windows-932";
constexpr const char* kEuc = "EUC-JP";
constexpr const char* kUtf8 = "UTF-8";

TArchiveContents ContentsOf(const std::vector<TName>& names, uint16_t flag = 0) {
    TArchiveContents contents;
    for (const TName& n : names) contents.entries.push_back({n.Raw(), Ascii("x"), 0, flag});
    return contents;
}

// What each mode reads from the archive's names; a name that stops the listing reads as "(failed)".
std::vector<std::u16string> NamesRead(const TArchiveContents& contents, const TNameDecoding& detection) {
    TBytesStream stream(BuildArchive(contents));
    TZipFileEx zip;
    OpenWithNames(zip, stream, detection);
    std::vector<std::u16string> names;
    for (int i = 0; i < zip.FileCount(); ++i) {
        try {
            names.push_back(zip.FileName(i));
        } catch (const EEncodingError&) {
            names.push_back(u"(failed)");
        }
    }
    return names;
}

// Archives where the window's per-name detection gets a name wrong and the archive's evidence
// must not: each row fails per name, and every name is right per archive.
TEST(ArchiveDetectorTest, ArchivesWherePerNameDetectionFails) {
    const struct {
        const char* fault;
        std::vector<TName> names;
    } cases[] = {
        {"EUC-JP names all in the range Shift_JIS shares",
         {{u"あいうえお.txt", kEuc}, {u"資料/会議.txt", kEuc}, {u"東京/報告.txt", kEuc}, {u"カタカナ.txt", kEuc}}},
        {"a Shift_JIS name whose trail byte 85 the per-name scan takes for Mac Japanese's lead byte",
         {{u"ｱ怨～.txt", kSjis}, {u"資料/会議～.txt", kSjis}, {u"報告書.txt", kSjis}}},
        {"a Shift_JIS name of row-8E kanji, which the per-name scan counts as EUC-JP half-width kana",
         {{u"実社.txt", kSjis}, {u"資料.txt", kSjis}, {u"写真/旅行.jpg", kSjis}}},
        {"a name with a control byte (-2 per name) among Shift_JIS names",
         {{u"資料.txt", kSjis}, {u"報告\u0001書.txt", kSjis}, {u"会議.txt", kSjis}}},
        {"Shift_JIS and UTF-8 names mixed",
         {{u"実社.txt", kSjis}, {u"写真/旅行.jpg", kUtf8}, {u"資料/能力表.txt", kSjis}, {u"名前.txt", kUtf8}, {u"readme.txt", kUtf8}}},
        {"Shift_JIS and EUC-JP names mixed",
         {{u"資料/能力表.txt", kSjis}, {u"あいうえお.txt", kEuc}, {u"日本語.txt", kEuc}, {u"写真/旅行.jpg", kSjis}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const TArchiveContents contents = ContentsOf(c.names);
        std::vector<std::u16string> expected;
        for (const TName& n : c.names) expected.push_back(n.text);
        EXPECT_EQ(NamesRead(contents, TNameDecoding::PerArchive()), expected);
        EXPECT_NE(NamesRead(contents, TNameDecoding::PerName()), expected);
    }
}

TEST(ArchiveDetectorTest, FamilyOfTheLegacyNames) {
    const auto family = [](const std::vector<TName>& names) {
        std::vector<TBytes> raw;
        for (const TName& n : names) raw.push_back(n.Raw());
        return TArchiveNameDetector(raw).Family();
    };
    EXPECT_EQ(family({{u"資料.txt", kSjis}, {u"あいう.txt", kSjis}}), 932);
    EXPECT_EQ(family({{u"資料.txt", kEuc}, {u"あいう.txt", kEuc}}), 20932);
    EXPECT_EQ(family({{u"写真.jpg", kUtf8}, {u"readme.txt", kUtf8}}), std::nullopt);  // nothing needed one
    EXPECT_EQ(family({}), std::nullopt);
    EXPECT_EQ(family({{u"報告.txt", "ISO_2022,locale=ja,version=0"}, {u"a.txt", kUtf8}}), 50220);
    // Names only Mac Japanese reads (85 40 ①, FD ©) in more than one name: the archive is Mac's.
    EXPECT_EQ(family({{u"①資料.txt", nullptr, "85 40 8e 91 97 bf 2e 74 78 74"},
                      {u"©会議", nullptr, "fd 89 ef 8b 63"},
                      {u"報告書.txt", kSjis}}),
              10001);
}

// Small archives of each common legacy family beyond Japanese, written by ICU's own converters:
// the archive's family and every name read right, where per-name detection reads Japanese.
TEST(ArchiveDetectorTest, FamiliesBeyondJapanese) {
    const struct {
        const char* family;
        const char* converter;
        uint16_t codePage;
        std::vector<std::u16string> names;
    } cases[] = {
        {"GBK", "windows-936-2000", 936, {u"七个房间/说明.txt", u"新建文件夹/资料 2024.docx", u"你好世界.txt"}},
        {"GB18030 where GBK lacks a character", "gb18030", 54936, {u"七个房间/说明.txt", u"𠀀字典.txt", u"资料.docx"}},
        {"Big5", "windows-950-2000", 950, {u"新增資料夾/說明.txt", u"臺北 照片.jpg", u"會議記錄.docx"}},
        {"CP949", "windows-949-2000", 949, {u"새 폴더/사진.jpg", u"회의록 2024.docx", u"한국어 문서.txt"}},
        {"CP1251", "windows-1251", 1251, {u"Новая папка/отчёт.docx", u"фотографии 2024.jpg", u"Москва.txt"}},
        {"KOI8-R", "KOI8-R", 20866, {u"Новая папка/отчёт.docx", u"фотографии 2024.jpg", u"Москва.txt"}},
        {"CP866", "ibm-866", 866, {u"Новая папка/отчёт.docx", u"фотографии 2024.jpg", u"Москва.txt"}},
        {"CP1252", "windows-1252", 1252, {u"Größe/Übersicht.pdf", u"réunion café.docx", u"Straße 5.txt"}},
        {"CP850", "ibm-850", 850, {u"Größe/Übersicht.pdf", u"réunion café.docx", u"Straße 5.txt", u"Ørsted.txt"}},
        // Code page 850 has every letter of 437 at the same place: 437's names read as 850 alike.
        {"CP437", "ibm-437", 850, {u"Größe/Übersicht.pdf", u"réunion café.docx", u"Straße 5.txt", u"año.txt"}},
        // The guard the other way: kanji alone in Shift_JIS stay Japanese.
        {"Shift_JIS kanji without kana", kSjis, 932, {u"東京/資料.txt", u"会議 2024.docx", u"報告書.pdf"}},
        // EUC-JP kanji without kana in a folder whose level-2 kanji (彌) fall on GBK's common rows:
        // the folder is one piece of evidence, however many names it holds.
        {"EUC-JP kanji without kana in a shared folder", kEuc, 20932,
         {u"美彌子/油彩/小金森２０２３.csv", u"美彌子/油彩/弘冨美_41.csv", u"美彌子/油彩/宗夫２０２７.xlsx",
          u"美彌子/油彩/市川南(8).docx", u"美彌子/油彩/寸陰-外喜雄_78.png", u"病癖(2).csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        std::vector<TName> names;
        for (const auto& text : c.names) names.push_back({text, c.converter});
        std::vector<TBytes> raw;
        for (const TName& n : names) raw.push_back(n.Raw());
        EXPECT_EQ(TArchiveNameDetector(raw).Family(), c.codePage);
        EXPECT_EQ(NamesRead(ContentsOf(names), TNameDecoding::PerArchive()), c.names);
    }
}

// Half-width katakana that happen to be well-formed UTF-8 (ﾏｼ is CF BC, Greek ϼ) are read as
// CP932 in a CP932 archive, unless names that are clearly UTF-8 use the same script.
TEST(ArchiveDetectorTest, HalfWidthKatakanaThatLookLikeUtf8) {
    const TName accidental{u"ﾏｼ_01.txt", kSjis};
    ASSERT_EQ(accidental.Raw(), Bytes("cf bc 5f 30 31 2e 74 78 74"));
    const struct {
        const char* what;
        std::vector<TName> names;
        std::u16string expected;
    } cases[] = {
        {"CP932 archive", {accidental, {u"資料/会議.txt", kSjis}, {u"ひまわり.jpg", kSjis}}, u"ﾏｼ_01.txt"},
        {"beside clearly UTF-8 names in another script", {accidental, {u"資料.txt", kSjis}, {u"写真.jpg", kUtf8}}, u"ﾏｼ_01.txt"},
        {"beside clearly UTF-8 Greek names", {accidental, {u"資料.txt", kSjis}, {u"Ελληνικά 写真.txt", kUtf8}}, u"ϼ_01.txt"},
        {"no legacy names at all", {accidental, {u"写真.jpg", kUtf8}}, u"ϼ_01.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NamesRead(ContentsOf(c.names), TNameDecoding::PerArchive())[0], c.expected);
        EXPECT_EQ(NamesRead(ContentsOf(c.names), TNameDecoding::PerName())[0], u"ϼ_01.txt");  // per name: unchanged
    }
}

// One name with a byte only Apple maps does not hand every other name to Mac Japanese, as summed
// per-name counters would (Mac Japanese scores everything Shift_JIS scores): the other names
// keep Shift_JIS's wave dash and backslash, and the odd name keeps the only reading it has.
TEST(ArchiveDetectorTest, OneMacOnlyNameLeavesTheArchiveShiftJis) {
    for (const char* odd : {"fe 8e 91 97 bf", "85 40 8e 91 97 bf"}) {
        SCOPED_TRACE(odd);
        const std::vector<TName> names{{u"会議～.txt", kSjis}, {u"資料\\報告.txt", kSjis}, {u"", nullptr, odd}};
        std::vector<TBytes> raw;
        for (const TName& n : names) raw.push_back(n.Raw());
        const TArchiveNameDetector detector(raw);
        EXPECT_EQ(detector.Family(), 932);
        EXPECT_EQ(detector.Answer(raw[0]), 932);
        EXPECT_EQ(detector.Answer(raw[1]), 932);
        EXPECT_EQ(detector.Answer(raw[2]), 10001);
        EXPECT_EQ(NamesRead(ContentsOf(names), TNameDecoding::PerArchive())[1], u"資料\\報告.txt");  // a backslash, not a yen sign
    }
}

TEST(ArchiveDetectorTest, UnicodeAnswersStayAndNothingFailsTheListing) {
    const std::vector<TBytes> raw{IcuBytes(kSjis, u"資料.txt"), IcuBytes(kUtf8, u"名前.txt"), Ascii("readme.txt"),
                                  Bytes("ef bb bf 61"), Bytes("61 00 62 00"), {}, Bytes("00 00 41 42 41 42 43 44")};
    const TArchiveNameDetector detector(raw);
    EXPECT_EQ(detector.Answer(raw[0]), 932);
    EXPECT_EQ(detector.Answer(raw[1]), 130537);
    EXPECT_EQ(detector.Answer(raw[2]), 130537);
    EXPECT_EQ(detector.Answer(raw[3]), 65001);
    EXPECT_EQ(detector.Answer(raw[4]), 66736);
    EXPECT_EQ(detector.Answer(raw[5]), 932);  // empty: the ANSI code page, as per name
    EXPECT_EQ(detector.Answer(raw[6]), 932);  // -2 per name: the archive's family
    // High bytes read as lead bytes with 7-bit trails keep the ISO-2022-JP counters: SO and SI
    // make these the per-name detector's 50222, which they keep here too.
    for (const char* hex : {"0e 0f c1 41", "31 24 42 47 fb 47 0f"}) EXPECT_EQ(detector.Answer(Bytes(hex)), 50222) << hex;
    // With no legacy name at all, a name that fits no text form gets the ANSI code page.
    const TArchiveNameDetector unicodeOnly(std::vector<TBytes>{Ascii("a.txt"), Bytes("c1 41 01")});
    EXPECT_EQ(unicodeOnly.Answer(Bytes("c1 41 01")), 932);
}

// Some archivers set the UTF-8 flag on names they stored in Shift_JIS. Such names are decoded as
// if the flag were clear in every mode, except when UTF-8 is asked for.
class LyingUtf8FlagTest : public ::testing::Test {
protected:
    TTempDir dir;
    const std::vector<TName> names{{u"資料/能力表.txt", kSjis}, {u"写真/旅行.jpg", kSjis}, {u"readme.txt", kSjis}};
    const std::vector<std::string> tree{"readme.txt", "写真/", "写真/旅行.jpg", "資料/", "資料/能力表.txt"};
    std::u16string Archive() {
        WriteFile(dir / "flagged.zip", BuildArchive(ContentsOf(names, 0x0800)));
        return dir.U16() + u"/flagged.zip";
    }
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (const TName& n : names) texts.push_back(n.text);
        return texts;
    }
};

TEST_F(LyingUtf8FlagTest, AutomaticModesReadTheNamesByDetection) {
    for (const TNameDecoding& detection : {TNameDecoding::PerArchive(), TNameDecoding::PerName()})
        EXPECT_EQ(NamesRead(ContentsOf(names, 0x0800), detection), Texts());
    DecompressZipFile_AutoDetect(Archive(), dir.U16() + u"/window");
    EXPECT_EQ(TreeOf(dir / "window"), tree);
    DecompressZipFile_ArchiveDetect(Archive(), dir.U16() + u"/archive");
    EXPECT_EQ(TreeOf(dir / "archive"), tree);
}

TEST_F(LyingUtf8FlagTest, ManualModeReadsTheCodePageUnlessUtf8IsAskedFor) {
    DecompressZipFile_CodePage(Archive(), dir.U16() + u"/sjis", false, 932);
    EXPECT_EQ(TreeOf(dir / "sjis"), tree);
    TBytesStream stream(BuildArchive(ContentsOf(names, 0x0800)));
    TZipFileEx zip;
    zip.Open(stream, zmRead, false, 932);
    EXPECT_TRUE(zip.UTF8Support());  // every entry still carries the flag
    EXPECT_EQ(zip.FileName(0), u"資料/能力表.txt");
    EXPECT_EQ(zip.FileNameCodePage(0), 932);
    EXPECT_EQ(zip.FileNameCodePage(2), 65001);  // ASCII is well-formed UTF-8: the flag holds
    zip.Open(stream, zmRead, true, 932);
    EXPECT_EQ(zip.FileName(0), u"");
    // UTF-8 asked for: no name vanishes; each keeps its bytes, escaped, so every file is written.
    DecompressZipFile_CodePage(Archive(), dir.U16() + u"/utf8", true, 932);
    const auto files = [](const std::vector<std::string>& paths) {
        return std::count_if(paths.begin(), paths.end(), [](const std::string& p) { return p.back() != '/'; });
    };
    EXPECT_EQ(files(TreeOf(dir / "utf8")), files(tree));
}

}  // namespace
}  // namespace kestrune::test
