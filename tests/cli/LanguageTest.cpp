// kestrune-cli in the language of its environment: the engine's Japanese messages in English
// under every language but Japanese and C/POSIX; its own usage, help, summaries in Japanese under
// Japanese only. The expected texts are written out here as the user reads them.
#include <locale.h>

#include <cerrno>
#include <cstring>

#include "TestSupport.h"

namespace kestrune::test {
namespace {

const std::string kCli = KESTRUNE_CLI;

struct TLanguageRow {
    const char* why;
    const char* environment;  // LC_ALL, LANG and LANGUAGE, each set explicitly
    bool japaneseEngine;      // the engine's texts as written (Japanese)
    bool japaneseCli;         // the command line's own texts in Japanese
};

const TLanguageRow kRows[] = {
    {"C.UTF-8: the texts as written; LANGUAGE counts for nothing", "LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE=en", true, false},
    {"POSIX", "LC_ALL=POSIX LANG= LANGUAGE=de", true, false},
    {"American English", "LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 LANGUAGE=en_US", false, false},
    {"German is English too", "LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 LANGUAGE=de", false, false},
    {"French from LANG alone", "LC_ALL= LANG=fr_FR.UTF-8 LANGUAGE=", false, false},
    {"Japanese", "LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 LANGUAGE=ja", true, true},
    {"LANGUAGE's first choice, Japanese, over an English locale", "LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 LANGUAGE=ja:en", true, true},
    {"LANGUAGE's first choice, English, over a Japanese locale", "LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 LANGUAGE=en:ja", false, false},
};

class CliLanguageTest : public ::testing::Test {
protected:
    TTempDir dir;
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    TCommandResult Run(const TLanguageRow& row, const std::string& arguments) {
        return RunCommand(std::string("env ") + row.environment + " " + kCli + " " + arguments);
    }
};

TEST_F(CliLanguageTest, FailuresAndSummaries) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("../evil"), Ascii("x"), 8});
    contents.entries.push_back({Ascii("good.txt"), Ascii("good"), 8});
    WriteFile(dir / "a.zip", BuildArchive(contents));
    for (const TLanguageRow& row : kRows) {
        SCOPED_TRACE(row.why);
        const TCommandResult r = Run(row, "extract " + Path("a.zip") + " -d " + Path("out") + " --overwrite always");
        EXPECT_EQ(r.exitCode, 1);
        const std::string refusal = row.japaneseEngine
            ? "zip ファイルを読み取る際にエラーが発生しました: 展開先の外に出る名前です"
            : "An error occurred while reading the zip file: the name leads outside the destination";
        const std::string summary = row.japaneseCli ? "kestrune-cli: 1 個の項目が失敗しました (全 2 個中)\n"
                                                    : "kestrune-cli: 1 of 2 entries failed\n";
        EXPECT_EQ(r.err, "kestrune-cli: ../evil: " + refusal + "\n" + summary);
    }
}

TEST_F(CliLanguageTest, AFileThatCannotBeOpenedIsNamedInEachLanguage) {
    const std::string missing = Path("missing.zip");
    for (const TLanguageRow& row : kRows) {
        SCOPED_TRACE(row.why);
        const TCommandResult r = Run(row, "list " + missing);
        EXPECT_EQ(r.exitCode, 1);
        // The system's reason comes from the C library, in the locale's language: not checked here.
        const std::string text = row.japaneseEngine ? "kestrune-cli: ファイル " + missing + " は開けません。 "
                                                    : "kestrune-cli: Cannot open file \"" + missing + "\". ";
        EXPECT_TRUE(r.err.starts_with(text)) << r.err;
        EXPECT_GT(r.err.size(), text.size() + 1) << r.err;
        EXPECT_TRUE(r.err.ends_with(row.japaneseEngine ? " \n" : "\n")) << r.err;
    }
}

// The reason of a file error is the C library's, in the locale's language as the C library
// itself says it under that locale (scripts/setup generates these locales).
TEST_F(CliLanguageTest, TheSystemsReasonIsInTheLocalesLanguage) {
    const std::string missing = Path("missing.zip");
    const struct {
        const char* locale;
        std::string prefix;
        std::string suffix;
    } rows[] = {
        {"de_DE.UTF-8", "kestrune-cli: Cannot open file \"" + missing + "\". ", "\n"},
        {"ja_JP.UTF-8", "kestrune-cli: ファイル " + missing + " は開けません。 ", " \n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        const locale_t locale = newlocale(LC_ALL_MASK, row.locale, locale_t(0));
        ASSERT_NE(locale, locale_t(0)) << "locale not generated; run scripts/setup";
        const std::string reason = strerror_l(ENOENT, locale);
        freelocale(locale);
        const TCommandResult r = RunCommand(std::string("env LC_ALL=") + row.locale + " LANG= LANGUAGE= " + kCli + " list " + missing);
        EXPECT_EQ(r.err, row.prefix + reason + row.suffix);
        EXPECT_NE(reason, "No such file or directory");  // the C library's own text, translated
    }
}

TEST_F(CliLanguageTest, UsageAndHelp) {
    for (const TLanguageRow& row : kRows) {
        SCOPED_TRACE(row.why);
        const TCommandResult wrong = Run(row, "frobnicate");
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_EQ(wrong.err, row.japaneseCli ? "kestrune-cli: 不明なコマンド 'frobnicate'\n"
                                               "詳しくは 'kestrune-cli --help' を実行してください。\n"
                                             : "kestrune-cli: unknown command 'frobnicate'\n"
                                               "Try 'kestrune-cli --help' for more information.\n");
        const TCommandResult conflict = Run(row, "list a.zip --utf8 --codepage 932");
        EXPECT_EQ(conflict.err, row.japaneseCli ? "kestrune-cli: --codepage と --utf8 は同時に指定できません\n"
                                                  "詳しくは 'kestrune-cli help list' を実行してください。\n"
                                                : "kestrune-cli: --codepage and --utf8 exclude each other\n"
                                                  "Try 'kestrune-cli help list' for more information.\n");
        const TCommandResult help = Run(row, "help test");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.starts_with(row.japaneseCli ? "使い方: kestrune-cli test " : "usage: kestrune-cli test ")) << help.out;
        const std::string verbose = "  -v" + std::string(32, ' ') + (row.japaneseCli ? "詳細表示: " : "verbose: ");
        EXPECT_NE(help.out.find(verbose), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(row.japaneseCli ? "終了ステータス:\n" : "Exit status:\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrune::test
