// Shell-style selection of entries: the matcher against Python's fnmatch (an independent
// implementation of the same rules, `*` crossing "/"), then what a selection adds: folders, NFC,
// excludes and the patterns that matched nothing.
#include "TestSupport.h"
#include "cli/EntrySelection.h"

namespace kestrune::test {
namespace {

using cli::TEntrySelection;

std::u32string U32(std::u16string_view text) {
    std::u32string points;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            points += char32_t(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            points += unit;
        }
    }
    return points;
}

const struct {
    const char* pattern;
    const char* name;
    bool matches;
} kMatches[] = {
    {"*.txt", "a.txt", true},          {"*.txt", "dir/sub/a.txt", true},  // * crosses "/" as in unzip
    {"*.txt", "a.txt.bak", false},     {"a?c", "abc", true},
    {"a?c", "a/c", true},              {"a?c", "ac", false},
    {"[ab]*", "b.zip", true},          {"[a-c]x", "bx", true},
    {"[a-c]x", "dx", false},           {"[!a-c]x", "dx", true},
    {"[!a-c]x", "ax", false},          {"[]]", "]", true},
    {"[!]]", "a", true},               {"[", "[", true},  // an unclosed set is a plain "["
    {"a[", "a[", true},                {"*a*b*c*", "xaybzc", true},
    {"*a*b*c*", "xaybz", false},       {"**", "", true},
    {"", "", true},                    {"", "a", false},
    {"表*", "表計算/予定表.txt", true},  {"?.txt", "表.txt", true},  // ? is one character, not one byte
    {"?.txt", "😀.txt", true},          {"[表ソ]", "ソ", true},
    {"README", "readme", false},       // case counts
    {"a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // no exponential backtracking
};

TEST(EntrySelectionTest, MatchesAsPythonsFnmatchDoes) {
    std::string script = "import fnmatch\n";
    for (const auto& row : kMatches) {
        SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.name);
        EXPECT_EQ(cli::MatchesPattern(U32(Utf8ToUtf16(row.pattern)), U32(Utf8ToUtf16(row.name))), row.matches);
        script += std::string("print(int(fnmatch.fnmatchcase(bytes.fromhex('") + Hex(Ascii(row.name)) +
                  "').decode(), bytes.fromhex('" + Hex(Ascii(row.pattern)) + "').decode())))\n";
    }
    // The table's answers are Python's too.
    TTempDir dir;
    WriteFile(dir / "fnmatch.py", Ascii(script));
    const TCommandResult python = RunCommand("python3 " + (dir / "fnmatch.py").string());
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::string expected;
    for (const auto& row : kMatches) expected += row.matches ? "1\n" : "0\n";
    EXPECT_EQ(python.out, expected);
}

TEST(EntrySelectionTest, FoldersNormalFormExcludesAndUnmatchedPatterns) {
    const std::vector<std::u16string> names = {
        u"docs/",  u"docs/a.txt", u"docs/sub/b.tmp", u"docsx.txt", u"cafe\u0301.txt",  // decomposed é
        u"src\\main.c",                                                                 // a Windows separator
    };
    const struct {
        std::vector<std::string> includes;
        std::vector<std::string> excludes;
        std::vector<bool> selected;
        std::vector<std::string> unmatched;
    } rows[] = {
        {{}, {}, {1, 1, 1, 1, 1, 1}, {}},
        {{"docs"}, {}, {1, 1, 1, 0, 0, 0}, {}},               // a folder's name takes what is below it
        {{"docs/"}, {}, {1, 1, 1, 0, 0, 0}, {}},
        {{"docs/s*"}, {}, {0, 0, 1, 0, 0, 0}, {}},
        {{"doc"}, {}, {0, 0, 0, 0, 0, 0}, {"doc"}},           // a prefix of a name is not a folder
        {{"docs"}, {"*.tmp"}, {1, 1, 0, 0, 0, 0}, {}},
        {{}, {"docs"}, {0, 0, 0, 1, 1, 1}, {}},
        {{"caf\u00e9.txt"}, {}, {0, 0, 0, 0, 1, 0}, {}},       // composed pattern, decomposed name
        {{"cafe\u0301*"}, {}, {0, 0, 0, 0, 1, 0}, {}},
        {{"src"}, {}, {0, 0, 0, 0, 0, 1}, {}},
        {{"*.txt", "nothing*", "[x"}, {}, {0, 1, 0, 1, 1, 0}, {"nothing*", "[x"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.includes) + " -x " + ::testing::PrintToString(row.excludes));
        const TEntrySelection::TResult result = TEntrySelection(row.includes, row.excludes).Select(names);
        EXPECT_EQ(result.selected, row.selected);
        EXPECT_EQ(result.unmatched, row.unmatched);
    }
}

}  // namespace
}  // namespace kestrune::test
