// The command line's selection of entries and its standard-output form, each row run as a user
// would (standard input not a terminal): the arguments, what comes out, the exit code.
#include "TestSupport.h"

namespace kestrune::test {
namespace {

const std::string kCli = KESTRUNE_CLI;

class SelectionCliTest : public ::testing::Test {
protected:
    TTempDir dir;
    std::string archive;

    void SetUp() override {
        TArchiveContents contents;
        const auto sjis = [](std::u16string_view text) { return IcuBytes("windows-932", text); };
        contents.entries.push_back({sjis(u"資料/"), {}, 0});
        contents.entries.push_back({sjis(u"資料/表.txt"), Ascii("<hyo>"), 8});
        contents.entries.push_back({sjis(u"資料/古い.tmp"), Ascii("<old>"), 0});
        contents.entries.push_back({sjis(u"readme.txt"), Ascii("<readme>"), 8});
        contents.entries.push_back({sjis(u"ソース/main.c"), Ascii("<main>"), 0});
        WriteFile(dir / "a.zip", BuildArchive(contents));
        archive = (dir / "a.zip").string();
    }
    TCommandResult Run(const std::string& arguments) {
        return RunCommand(kCli + " " + arguments + " </dev/null");
    }
};

TEST_F(SelectionCliTest, PatternsExcludesAndStandardOutput) {
    const struct {
        std::string arguments;  // after "ARCHIVE"
        std::string out;        // standard output: the entries' data, concatenated in archive order
        int exitCode;
        std::string err;
    } rows[] = {
        {"-p", "<hyo><old><readme><main>", 0, ""},
        {"--stdout '*.txt'", "<hyo><readme>", 0, ""},                                 // * crosses "/"
        {"-p 資料", "<hyo><old>", 0, ""},                                              // a folder takes what is below it
        {"-p 資料 -x '*.tmp'", "<hyo>", 0, ""},
        {"-p -x 資料 -x readme.txt", "<main>", 0, ""},
        {"-p 'ソース/main.[ch]' readme.txt", "<readme><main>", 0, ""},                   // archive order, not the patterns'
        {"-p '?????.txt'", "", 1, "kestrune-cli: ?????.txt: no entry matches\n"},
        {"-p readme.txt nothing 'x*'", "<readme>", 1,
         "kestrune-cli: nothing: no entry matches\nkestrune-cli: x*: no entry matches\n"},
        {"-p README.TXT", "", 1, "kestrune-cli: README.TXT: no entry matches\n"},       // case counts
        {"-p --codepage=cp932 -- readme.txt", "<readme>", 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        const TCommandResult r = Run("extract " + archive + " " + row.arguments);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.err, row.err);
    }
    EXPECT_EQ(TreeOf(dir.Path()), std::vector<std::string>{"a.zip"});  // --stdout created nothing
}

// The same selection to disk, and where it goes: DEST/<archive>/ by default, DEST itself with
// --no-folder, without the entries' folders with -j (names that meet then numbered).
TEST_F(SelectionCliTest, ExtractToDiskSelectsAndPlaces) {
    const struct {
        std::string arguments;  // after "ARCHIVE -d DEST"
        std::vector<std::string> tree;
        int exitCode;
    } rows[] = {
        {"", {"a/", "a/readme.txt", "a/ソース/", "a/ソース/main.c", "a/資料/", "a/資料/古い.tmp", "a/資料/表.txt"}, 0},
        {"'*.txt'", {"a/", "a/readme.txt", "a/資料/", "a/資料/表.txt"}, 0},
        {"資料 -x '*.tmp' --no-folder", {"資料/", "資料/表.txt"}, 0},
        {"-j '*.txt' '*.c'", {"a/", "a/main.c", "a/readme.txt", "a/表.txt"}, 0},
        {"--junk-paths --no-folder", {"main.c", "readme.txt", "古い.tmp", "表.txt"}, 0},
        {"readme.txt nothing", {"a/", "a/readme.txt"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        std::filesystem::remove_all(dir / "dest");
        const TCommandResult r = Run("extract " + archive + " -d " + (dir / "dest").string() + " " + row.arguments);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_EQ(TreeOf(dir / "dest"), row.tree);
    }
    EXPECT_EQ(Run("extract " + archive + " -j 4").exitCode, 2);  // a mistyped --jobs 4
}

// What happens to files already there: each policy, and the question on a terminal.
TEST_F(SelectionCliTest, TheOverwritePolicyOnTheCommandLine) {
    const auto prepare = [&] {
        std::filesystem::remove_all(dir / "dest");
        WriteFile(dir / "dest/a/readme.txt", Ascii("mine"));
    };
    const std::string extract = "extract " + archive + " readme.txt -d " + (dir / "dest").string();
    const struct {
        const char* options;
        const char* readme;
    } rows[] = {{"", "<readme>"}, {"--overwrite always", "<readme>"}, {"--overwrite never", "mine"}, {"--overwrite=newer", "mine"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options);
        prepare();
        const TCommandResult r = Run(extract + " " + row.options);  // standard input not a terminal: never asked
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "dest/a/readme.txt"), Ascii(row.readme));
    }
    const std::string answer = std::string(KESTRUNE_SOURCE_DIR) + "/tests/cli/answer-prompt.py";
    for (const auto& [typed, readme] : std::vector<std::pair<std::string, std::string>>{{"n", "mine"}, {"y", "<readme>"}}) {
        SCOPED_TRACE("answered " + typed);
        prepare();
        const TCommandResult r = RunCommand(answer + " '[r]ename: ' " + typed + " " + kCli + " " + extract);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("replace " + (dir / "dest/a/readme.txt").string() + "?"), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile(dir / "dest/a/readme.txt"), Ascii(readme));
    }
}

TEST_F(SelectionCliTest, ListAndTestTakeTheSameSelection) {
    const TCommandResult listed = Run("list " + archive + " 資料 -x '*.tmp' --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("{\"index\": 0, \"name\": \"資料/\""), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("{\"index\": 1, \"name\": \"資料/表.txt\""), std::string::npos);
    EXPECT_EQ(listed.out.find("古い"), std::string::npos);
    EXPECT_EQ(listed.out.find("readme"), std::string::npos);
    const TCommandResult table = Run("list " + archive + " '*.c' missing");
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_NE(table.out.find("  ソース/main.c\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(" 1 entries\n"), std::string::npos) << table.out;
    EXPECT_EQ(table.err, "kestrune-cli: missing: no entry matches\n");
    const TCommandResult tested = Run("test " + archive + " -v '*.txt'");
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
    EXPECT_EQ(tested.out, "OK  資料/表.txt\nOK  readme.txt\n2 entries OK\n");
}

// A damaged entry's bytes have gone out before its CRC is known: the failure follows the data,
// the next entry still comes, and the exit code says so.
TEST_F(SelectionCliTest, StandardOutputReportsAMismatchAfterTheData) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("one.txt"), Ascii("<one>"), 0});
    TEntryContents bad{Ascii("bad.txt"), Ascii("<bad>"), 8};
    bad.wrongCrc = true;
    contents.entries.push_back(bad);
    contents.entries.push_back({Ascii("two.txt"), Ascii("<two>"), 8});
    WriteFile(dir / "bad.zip", BuildArchive(contents));
    const TCommandResult r = RunCommand("{ " + kCli + " extract " + (dir / "bad.zip").string() + " -p </dev/null 2>&1; }");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "<one><bad>kestrune-cli: bad.txt: CRC が一致しません\n<two>kestrune-cli: 1 of 3 entries failed\n");
}

// `script` gives the command a terminal for standard output.
TEST_F(SelectionCliTest, StandardOutputRefusesATerminalUnlessForced) {
    const std::string command = kCli + " extract " + archive + " -p readme.txt";
    const TCommandResult refused = RunCommand("script -qec '" + command + "' /dev/null </dev/null");
    EXPECT_NE(refused.out.find("kestrune-cli: standard output is a terminal; redirect it, or add --force"), std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("<readme>"), std::string::npos);
    const TCommandResult forced = RunCommand("script -qec '" + command + " --force' /dev/null </dev/null");
    EXPECT_NE(forced.out.find("<readme>"), std::string::npos) << forced.out;
    // script -e passes the command's exit code on.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(forced.exitCode, 0);
}

}  // namespace
}  // namespace kestrune::test
