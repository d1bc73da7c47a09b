#include <unicode/uversion.h>
#include <zlib.h>

#include "TestSupport.h"
#include "detect/ZipFiles.h"

namespace kestrune::test {
namespace {

const std::string kCli = KESTRUNE_CLI;

TBytes Sjis(std::u16string_view text) { return IcuBytes("windows-932", text); }

class CliTest : public ::testing::Test {
protected:
    TTempDir dir;
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    TCommandResult Run(const std::string& arguments) { return RunCommand(kCli + " " + arguments); }

    std::string ShiftJisArchive() {
        TArchiveContents contents;
        contents.entries.push_back({Sjis(u"表"), Ascii("hyo"), 0});
        contents.entries.push_back({Sjis(u"ソ/能.txt"), Ascii("so-no"), 8});
        contents.entries.push_back({Sjis(u"資料/能力表.txt"), Ascii("ability"), 8});
        WriteFile(dir / "sjis.zip", BuildArchive(contents));
        return Path("sjis.zip");
    }
};

TEST_F(CliTest, ListJsonDecodesShiftJisNames) {
    const TCommandResult r = Run("list " + ShiftJisArchive() + " --codepage 932 --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"archive\": \"" + Path("sjis.zip") + "\", \"utf8\": false, \"detection\": \"manual\", \"codepage\": 932, "
              "\"comment\": \"\", \"entries\": ["
              "{\"index\": 0, \"name\": \"表\", \"raw_name_hex\": \"955c\", \"flag\": 0, \"codepage\": 932, \"method\": 0, "
              "\"method_name\": \"Stored\", \"encrypted\": false, \"compressed_size\": 3, \"uncompressed_size\": 3, \"crc32\": \"" + Hex({}) +
              [&] {
                  char crc[9];
                  std::snprintf(crc, sizeof crc, "%08x", BitwiseCrc32(Ascii("hyo")));
                  return std::string(crc);
              }() + "\", \"modified\": \"2024-01-01T00:00:00\"}, " +
              r.out.substr(r.out.find("{\"index\": 1")));
    EXPECT_NE(r.out.find("\"name\": \"ソ/能.txt\", \"raw_name_hex\": \"835c2f945c2e747874\""), std::string::npos);
    EXPECT_NE(r.out.find("\"name\": \"資料/能力表.txt\""), std::string::npos);
}

TEST_F(CliTest, ListAutomaticReportsTheDetectedCodePage) {
    TArchiveContents contents;
    contents.entries.push_back({Sjis(u"テスト.txt"), Ascii("1"), 0});
    contents.entries.push_back({Ascii("plain.txt"), Ascii("2"), 0});
    WriteFile(dir / "mixed.zip", BuildArchive(contents));
    const TCommandResult r = Run("list " + Path("mixed.zip") + " --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"テスト.txt\", \"raw_name_hex\": \"836583588367" "2e747874\", \"flag\": 0, \"codepage\": 932"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\": \"plain.txt\", \"raw_name_hex\": \"706c61696e2e747874\", \"flag\": 0, \"codepage\": 65001"),
              std::string::npos) << r.out;
    const TCommandResult table = Run("list " + Path("mixed.zip"));
    EXPECT_NE(table.out.find("テスト.txt"), std::string::npos);
    EXPECT_NE(table.out.find("Stored"), std::string::npos);
}

TEST_F(CliTest, ExtractMakesTheTreeBelowTheArchiveName) {
    const std::string archive = ShiftJisArchive();
    const TCommandResult r = Run("extract " + archive + " -d " + Path("dest") + " --codepage 932");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress line when stderr is not a terminal
    EXPECT_EQ(TreeOf(dir / "dest"), (std::vector<std::string>{"sjis/", "sjis/ソ/", "sjis/ソ/能.txt", "sjis/表", "sjis/資料/",
                                                               "sjis/資料/能力表.txt"}));
    EXPECT_EQ(ReadFile(dir / "dest/sjis/ソ/能.txt"), Ascii("so-no"));
    // The automatic mode makes the same tree.
    ASSERT_EQ(Run("extract " + archive + " -d " + Path("auto") + " --quiet").exitCode, 0);
    EXPECT_EQ(TreeOf(dir / "auto"), TreeOf(dir / "dest"));
}

TEST_F(CliTest, AnArchiveNamedWithDotsExtractsBelowTheDestination) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("x.txt"), Ascii("x"), 0});
    WriteFile(dir / "in/...zip", BuildArchive(contents));
    const TCommandResult r = Run("extract " + Path("in/...zip") + " -d " + Path("dest/inner") + " --codepage 932");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TreeOf(dir / "dest"), (std::vector<std::string>{"inner/", "inner/...zip/", "inner/...zip/x.txt"}));
}

TEST_F(CliTest, FailuresNameTheEntryAndTheFault) {
    TArchiveContents contents;
    contents.entries.push_back({Sjis(u"表計算/予定表.txt"), Ascii("ok"), 8});
    TEntryContents bad{Sjis(u"表計算/壊れた.txt"), Ascii("damaged"), 8};
    bad.wrongCrc = true;
    contents.entries.push_back(bad);
    WriteFile(dir / "bad.zip", BuildArchive(contents));
    const std::string expected = "kestrune-cli: 表計算/壊れた.txt: CRC が一致しません\n";
    const TCommandResult extracted = Run("extract " + Path("bad.zip") + " -d " + Path("dest") + " --codepage 932");
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_EQ(extracted.err, expected + "kestrune-cli: 1 of 2 entries failed\n");
    EXPECT_EQ(TreeOf(dir / "dest"), (std::vector<std::string>{"bad/", "bad/表計算/", "bad/表計算/予定表.txt"}));
    const TCommandResult tested = Run("test " + Path("bad.zip") + " --codepage 932");
    EXPECT_EQ(tested.exitCode, 1);
    EXPECT_EQ(tested.err, expected + "kestrune-cli: 1 of 2 entries failed\n");

    // A folder that cannot be made is named with its own reason, for each entry it concerns.
    WriteFile(dir / "dest2/bad/表計算", Ascii("a file in the way"));
    const TCommandResult blocked = Run("extract " + Path("bad.zip") + " -d " + Path("dest2") + " --codepage 932");
    const std::string reason = ": ファイル \"" + Path("dest2/bad/表計算") + "\" を作成できません。Not a directory\n";
    EXPECT_EQ(blocked.err, "kestrune-cli: 表計算/予定表.txt" + reason + "kestrune-cli: 表計算/壊れた.txt" + reason +
                               "kestrune-cli: 2 of 2 entries failed\n");
}

// The target folder is the run's: a file in its way fails the run once, whatever the workers.
TEST_F(CliTest, ATargetFolderThatCannotBeMadeFailsTheRunOnceWithItsOwnReason) {
    TArchiveContents contents;
    for (int i = 0; i < 40; ++i) contents.entries.push_back({Ascii("f" + std::to_string(i) + ".txt"), Ascii("x"), 0});
    contents.entries.push_back({Ascii("big.bin"), TBytes(1 << 20, 'b'), 0});  // taken first by a worker
    WriteFile(dir / "many.zip", BuildArchive(contents));
    WriteFile(dir / "in-the-way", Ascii("a file where the destination should be"));
    for (const char* jobs : {"1", "4"}) {
        const TCommandResult r = Run("extract " + Path("many.zip") + " -d " + Path("in-the-way") + " --utf8 --jobs " + jobs);
        EXPECT_EQ(r.exitCode, 1) << jobs;
        EXPECT_EQ(r.err, "kestrune-cli: ファイル \"" + Path("in-the-way") + "\" を作成できません。Not a directory\n") << jobs;
    }
}

TEST_F(CliTest, ListShowsControlCharactersOfNamesAsEscapes) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("a\x1b[31mred\x07\nb\x7f.txt"), Ascii("x"), 0, 0x0800});
    contents.entries.push_back({Bytes("c2 9b 32 4a 2e 74 78 74"), Ascii("y"), 0, 0x0800});  // U+009B, a C1 CSI
    WriteFile(dir / "ctl.zip", BuildArchive(contents));
    const TCommandResult r = Run("list " + Path("ctl.zip") + " --utf8");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("  a\\x1b[31mred\\x07\\x0ab\\x7f.txt\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  \\u009b2J.txt\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos);
}

// `script` runs the command on a pseudo-terminal, where the progress line appears.
TEST_F(CliTest, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
    const std::string archive = ShiftJisArchive();
    const std::string command = kCli + " extract " + archive + " -d " + Path("tty") + " --codepage 932";
    const TCommandResult shown = RunCommand("script -qec '" + command + "' /dev/null");
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    EXPECT_NE(shown.out.find("3/3 entries, "), std::string::npos) << shown.out;
    const TCommandResult quiet = RunCommand("script -qec '" + command + " --quiet' /dev/null");
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out.find("entries"), std::string::npos) << quiet.out;
}

TEST_F(CliTest, AutomaticModeOnTheMixedSample) {
    const TCommandResult r = Run(std::string("list ") + KESTRUNE_SOURCE_DIR "/examples/japanese-names.zip --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const struct {
        const char* name;
        int codePage;
    } expected[] = {{"表", 932}, {"ソフト/能力.txt", 932}, {"日本語/東京.txt", 20932}, {"年度/報告書.txt", 50220},
                    {"写真/旅行.txt", 65001}, {"readme.txt", 65001}};
    for (const auto& e : expected) {
        const std::string pattern = std::string("\"name\": \"") + e.name + "\"";
        const size_t at = r.out.find(pattern);
        ASSERT_NE(at, std::string::npos) << e.name;
        EXPECT_NE(r.out.find("\"codepage\": " + std::to_string(e.codePage), at), std::string::npos) << e.name;
        EXPECT_EQ(r.out.find("\"codepage\": " + std::to_string(e.codePage), at), r.out.find("\"codepage\": ", at)) << e.name;
    }
}

// Workers share the names' decoding and the progress line; the tree is the one of --jobs 1.
TEST_F(CliTest, ExtractWithWorkersMakesTheSameTreeInEveryNameMode) {
    const std::string archive = std::string(KESTRUNE_SOURCE_DIR) + "/examples/japanese-names.zip";
    for (const std::string mode : {"--detect archive", "--detect name", "--codepage 932"}) {
        SCOPED_TRACE(mode);
        const std::string one = Path("one " + mode), two = Path("two " + mode);
        ASSERT_EQ(Run("extract " + archive + " -d '" + one + "' --jobs 1 " + mode).exitCode, 0);
        const TCommandResult r = Run("extract " + archive + " -d '" + two + "' --jobs 3 " + mode);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(TreeOf(two), TreeOf(one));
        EXPECT_GT(TreeOf(one).size(), 6u);
    }
    const std::string command = kCli + " extract " + ShiftJisArchive() + " -d " + Path("tty") + " --codepage 932 --jobs 2";
    const TCommandResult shown = RunCommand("script -qec '" + command + "' /dev/null");
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    EXPECT_NE(shown.out.find("3/3 entries, 15 B of 15 B"), std::string::npos) << shown.out;
}

// Twenty nouns of the IPA dictionary (mecab-ipadic), as names in an EUC-JP archive: per name,
// most of them read as Shift_JIS; the archive's evidence reads them all right.
TEST_F(CliTest, ListDetectsTheArchiveOfEucJpDictionaryNames) {
    const std::u16string words[] = {u"酔", u"日の出", u"列強", u"肘掛け", u"たま", u"矯飾", u"阿呆", u"寥寥", u"トロリー",
                                    u"マツタケ", u"語調", u"諾々", u"アララギ", u"鎖鎌", u"行文", u"檜", u"賜り物",
                                    u"上がり湯", u"隣保", u"バンジョー"};
    TArchiveContents contents;
    for (const auto& w : words) contents.entries.push_back({IcuBytes("EUC-JP", u"辞書/" + w + u".txt"), Ascii("x"), 0});
    WriteFile(dir / "euc.zip", BuildArchive(contents));
    const TCommandResult r = Run("list " + Path("euc.zip") + " --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"detection\": \"archive\", \"codepage\": 20932, "), std::string::npos) << r.out;
    for (const auto& w : words)
        EXPECT_NE(r.out.find("\"name\": \"辞書/" + Utf16ToUtf8(w) + ".txt\""), std::string::npos) << Utf16ToUtf8(w);
    // --detect name lists what the window would: each name by its own detected encoding.
    const TCommandResult perName = Run("list " + Path("euc.zip") + " --json --detect name");
    ASSERT_EQ(perName.exitCode, 0) << perName.err;
    EXPECT_NE(perName.out.find("\"detection\": \"name\", \"codepage\": null, "), std::string::npos);
    for (const auto& entry : contents.entries) {
        const auto encoding = GetNameEncoding(entry.name, 932);
        EXPECT_NE(perName.out.find("\"name\": \"" + Utf16ToUtf8(encoding->GetString(entry.name)) + "\", \"raw_name_hex\": \"" +
                                   Hex(entry.name) + "\", \"flag\": 0, \"codepage\": " + std::to_string(encoding->CodePage())),
                  std::string::npos) << Hex(entry.name);
    }
    // The table says which encoding it chose in its header line.
    const auto header = [&](const std::string& options) {
        const std::string out = Run("list " + Path("euc.zip") + options).out;
        return out.substr(0, out.find('\n'));
    };
    EXPECT_NE(header("").find("Name (detected per archive: EUC-JP (20932))"), std::string::npos);
    EXPECT_NE(header(" --detect name").find("Name (detected per name)"), std::string::npos);
    EXPECT_NE(header(" --codepage 932").find("Name (Shift_JIS (932))"), std::string::npos);
    // Extraction and test take the same option.
    ASSERT_EQ(Run("extract " + Path("euc.zip") + " -d " + Path("out")).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "out/euc/辞書/トロリー.txt"));
    EXPECT_EQ(Run("test " + Path("euc.zip") + " --detect name").exitCode, 0);
}

TEST_F(CliTest, TestChecksSizesAndCrcs) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("good.txt"), Ascii("good"), 8});
    TEntryContents bad{Ascii("bad.txt"), Ascii("bad"), 0};
    bad.wrongCrc = true;
    contents.entries.push_back(bad);
    WriteFile(dir / "t.zip", BuildArchive(contents));
    const TCommandResult r = Run("test " + Path("t.zip"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("kestrune-cli: bad.txt: CRC が一致しません\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("good.txt"), std::string::npos);
    contents.entries.pop_back();
    WriteFile(dir / "ok.zip", BuildArchive(contents));
    EXPECT_EQ(Run("test " + Path("ok.zip")).exitCode, 0);
}

TEST_F(CliTest, EveryMethodOtherToolsWriteIsListedByNameTestedAndExtracted) {
    const std::filesystem::path fixtures = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "tests/fixtures/methods";
    const struct {
        const char* archive;
        const char* methodName;
    } cases[] = {
        {"7zz-deflate64.zip", "Deflated64"}, {"7zz-bzip2.zip", "BZIP2"}, {"python-lzma.zip", "LZMA"},
        {"7zz-xz.zip", "XZ"},                {"zstd.zip", "Zstandard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = (fixtures / c.archive).string();
        const TCommandResult table = Run("list " + archive);
        ASSERT_EQ(table.exitCode, 0) << table.err;
        const size_t row = table.out.find("text.txt");
        ASSERT_NE(row, std::string::npos) << table.out;
        const size_t lineStart = table.out.rfind('\n', row) + 1;
        EXPECT_NE(table.out.substr(lineStart, row - lineStart).find(c.methodName), std::string::npos) << table.out;
        const TCommandResult json = Run("list " + archive + " --json");
        EXPECT_NE(json.out.find(std::string("\"method_name\": \"") + c.methodName + "\""), std::string::npos) << json.out;
        const TCommandResult tested = Run("test " + archive);
        EXPECT_EQ(tested.exitCode, 0) << tested.err;
        const TCommandResult extracted = Run("extract " + archive + " -d " + Path("out") + " --quiet");
        ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
        const std::filesystem::path target = dir / "out" / std::filesystem::path(c.archive).stem();
        for (const char* name : {"text.txt", "pattern.bin", "tiny.txt", "empty.txt"})
            EXPECT_EQ(ReadFile(target / name), ReadFile(fixtures / name)) << name;
    }
}

TEST_F(CliTest, ErrorsAndUsage) {
    WriteFile(dir / "not.zip", Ascii("not a zip at all"));
    const struct {
        std::string arguments;
        int exitCode;
        std::string err;
    } cases[] = {
        {"list " + Path("not.zip"), 1, "kestrune-cli: zip ファイルを読み取る際にエラーが発生しました\n"},
        {"list " + Path("missing.zip"), 1, "kestrune-cli: ファイル " + Path("missing.zip") + " は開けません。 No such file or directory \n"},
        {"list", 2, "kestrune-cli: list takes ARCHIVE\n"},
        {"frobnicate x", 2, "kestrune-cli: unknown command 'frobnicate'\n"},
        {"list x --codepage abc", 2, "kestrune-cli: --codepage takes a number from 0 to 65535, not 'abc'\n"},
        {"list x --codepage 932 --utf8", 2, "kestrune-cli: --codepage and --utf8 exclude each other\n"},
        {"extract x --json", 2, "kestrune-cli: unknown option '--json' for extract\n"},
        {"list x --detect page", 2, "kestrune-cli: --detect takes 'archive' or 'name', not 'page'\n"},
        {"list x --detect name --codepage 932", 2, "kestrune-cli: --detect and --codepage exclude each other\n"},
        {"test x --utf8 --detect archive", 2, "kestrune-cli: --detect and --utf8 exclude each other\n"},
        {"create x y --detect name", 2, "kestrune-cli: unknown option '--detect' for create\n"},
        {"extract x --jobs 0", 2, "kestrune-cli: --jobs takes a number from 1 to 256, not '0'\n"},
        {"extract x --jobs 2x", 2, "kestrune-cli: --jobs takes a number from 1 to 256, not '2x'\n"},
        {"test x --jobs 2", 2, "kestrune-cli: unknown option '--jobs' for test\n"},
    };
    for (const auto& c : cases) {
        const TCommandResult r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.arguments;
    }
    // The version, and those of the ICU and zlib the program runs on: the ones loaded here too.
    UVersionInfo icu;
    u_getVersion(icu);
    char icuText[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(icu, icuText);
    EXPECT_EQ(Run("--version").out, std::string("kestrune-cli 1.0.0.0 (ICU ") + icuText + ", zlib " + zlibVersion() + ")\n");
    EXPECT_NE(Run("--help").out.find("usage: kestrune-cli list"), std::string::npos);
}

TEST_F(CliTest, CreateWritesNamesInTheChosenCodePage) {
    WriteFile(dir / "src/日本語/表.txt", Ascii("x"));
    ASSERT_EQ(Run("create " + Path("c.zip") + " " + Path("src") + " --codepage 932").exitCode, 0);
    const TCommandResult r = Run("list " + Path("c.zip") + " --json");
    EXPECT_NE(r.out.find("\"name\": \"日本語/表.txt\", \"raw_name_hex\": \"93fa967b8cea2f955c2e747874\", \"flag\": 0"),
              std::string::npos) << r.out;
}

TEST_F(CliTest, CreateNeverDestroysDropsOrMergesSilently) {
    WriteFile(dir / "old.zip", Ascii("yesterday's archive"));
    // DIR is looked at before ZIPFILE is touched.
    const TCommandResult missing = Run("create " + Path("old.zip") + " " + Path("missing"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "kestrune-cli: 指定されたパスが見つかりません\n");
    // A name the code page cannot hold is refused, naming the file; the old archive stays.
    WriteFile(dir / "src/a😀.txt", Ascii("smile"));
    WriteFile(dir / "src/a\x95\x5c.txt", Ascii("raw Shift_JIS name"));
    const TCommandResult refused = Run("create " + Path("old.zip") + " " + Path("src") + " --codepage 932");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.substr(refused.err.find("kestrune-cli: ")),
              "kestrune-cli: " + Path("src/a😀.txt") + ": 名前をこのコード ページで表せません: a😀.txt\n");
    EXPECT_EQ(ReadFile(dir / "old.zip"), Ascii("yesterday's archive"));
    EXPECT_EQ(TreeOf(dir.Path()), (std::vector<std::string>{"old.zip", "src/", "src/a\x95\x5c.txt", "src/a😀.txt"}));
    // In UTF-8 both files are kept, the one whose name is not UTF-8 with its own bytes.
    ASSERT_EQ(Run("create " + Path("old.zip") + " " + Path("src")).exitCode, 0);
    const TCommandResult listed = Run("list " + Path("old.zip") + " --json");
    EXPECT_NE(listed.out.find("\"raw_name_hex\": \"61955c2e747874\""), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"name\": \"a😀.txt\""), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace kestrune::test
