// The escape guard on its own: decoded names against a destination, no archive and no disk.
#include "TestSupport.h"
#include "archive/EntryPath.h"
#include "archive/ZipRecords.h"

namespace kestrune::test {
namespace {

// Expected paths are this root, a slash and the cleaned name, so it carries no trailing slash. Its
// last component matters: "../表2/x.txt" resolves to /dest/表2/x.txt, which begins with the same
// characters as the root, so a plain prefix comparison would let it through.
constexpr char16_t kRoot[] = u"/dest/表";
constexpr char16_t kRefused[] = u"zip ファイルを読み取る際にエラーが発生しました";
// Differs from kRefused, so a row also pins which check turned the name down.
constexpr char16_t kInvalidCharacter[] = u"パスに無効な文字が含まれています";

// An empty failure marks a name that must be accepted, and only then are fullPath and isFolder
// compared; refused rows leave them at placeholder values.
struct TEntryPathRow {
    const char* fault;       // what the row pins
    // Rows with a NUL pass an explicit length, because building the string from the bare literal
    // would stop at the NUL and test a shorter, harmless name.
    std::u16string name;
    // When false, only the last component is kept: "../x.txt" gives /dest/表/x.txt, while the same
    // name with true is refused.
    bool createSubdirs;
    std::u16string fullPath;  // expected, when accepted
    bool isFolder;
    std::u16string failure;   // expected message, when refused
};

// Dot-dot is judged by where the path ends up: "a/../b.txt" climbs back only to the root and is
// kept, "a/../../x.txt" climbs one level more, to /dest/x.txt, and is refused. A trailing
// separator makes a folder entry, so "x/../" may resolve to the destination but "x/.." may not.
const TEntryPathRow kRows[] = {
    // Accepted, POSIX forms.
    {"plain file", u"a.txt", true, u"/dest/表/a.txt", false, {}},
    {"nested file", u"a/b/c.txt", true, u"/dest/表/a/b/c.txt", false, {}},
    {"folder entry", u"docs/", true, u"/dest/表/docs", true, {}},
    {"empty name is the destination", u"", true, u"/dest/表", true, {}},
    {"dot folder is the destination", u"./", true, u"/dest/表", true, {}},
    {"dot-dot that stays inside", u"a/../b.txt", true, u"/dest/表/b.txt", false, {}},
    {"folder that resolves to the destination", u"x/../", true, u"/dest/表", true, {}},
    {"leading dots in a name", u"..foo", true, u"/dest/表/..foo", false, {}},
    {"dot segment inside", u"x/./y.txt", true, u"/dest/表/x/y.txt", false, {}},
    {"repeated separators", u"a//b.txt", true, u"/dest/表/a/b.txt", false, {}},
    {"name starting with 表", u"表計算/予定表.txt", true, u"/dest/表/表計算/予定表.txt", false, {}},
    {"表 alone", u"表", true, u"/dest/表/表", false, {}},
    {"trailing dots in a name", u"a/b..", true, u"/dest/表/a/b..", false, {}},
    // Accepted, Windows forms.
    {"backslash separates", u"a\\b.txt", true, u"/dest/表/a/b.txt", false, {}},
    {"backslash folder", u"docs\\", true, u"/dest/表/docs", true, {}},
    {"backslash dot-dot inside", u"a\\..\\b.txt", true, u"/dest/表/b.txt", false, {}},
    {"colon later in a name", u"ab:c/d.txt", true, u"/dest/表/ab:c/d.txt", false, {}},
    // Without subfolders only the last component counts.
    {"last component only", u"a/b/c.txt", false, u"/dest/表/c.txt", false, {}},
    {"folder gives the destination", u"a/", false, u"/dest/表", true, {}},
    {"drive cut off without subfolders", u"C:x.txt", false, u"/dest/表/x.txt", false, {}},
    {"traversal cut off without subfolders", u"../x.txt", false, u"/dest/表/x.txt", false, {}},
    // Refused: leaving the destination.
    {"parent", u"../x.txt", true, {}, false, kRefused},
    {"parent with backslash", u"..\\x.txt", true, {}, false, kRefused},
    {"deep parent", u"a/../../x.txt", true, {}, false, kRefused},
    {"sibling that shares a prefix", u"../表2/x.txt", true, {}, false, kRefused},
    {"sibling by case", u"../表/../DEST/x.txt", true, {}, false, kRefused},
    {"parent folder entry", u"../", true, {}, false, kRefused},
    // Refused: rooted names.
    {"POSIX root", u"/etc/passwd", true, {}, false, kRefused},
    {"Windows root", u"\\x.txt", true, {}, false, kRefused},
    {"drive with backslash", u"C:\\x.txt", true, {}, false, kRefused},
    {"drive-relative", u"C:x.txt", true, {}, false, kRefused},
    // Refused: a name that is not a folder yet resolves to one; its data would be lost.
    {"dot", u".", true, {}, false, kRefused},
    {"dot-dot inside", u"x/..", true, {}, false, kRefused},
    {"trailing dot", u"x/.", true, {}, false, kRefused},
    {"dot-dot without subfolders", u"a/..", false, {}, false, kRefused},
    // Refused: NUL, which the kernel would take for the end of the path.
    {"NUL in the name", std::u16string(u"a\0b", 3), true, {}, false, kInvalidCharacter},
    {"NUL in a cut-off part", std::u16string(u"a/b\0c/d", 7), true, {}, false, kInvalidCharacter},
};

TEST(EntryPathTest, TableOfNames) {
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.fault);
        if (!row.failure.empty()) {
            EXPECT_EQ(FailureOf([&] { ResolveEntryPath(row.name, kRoot, row.createSubdirs); }), row.failure);
            continue;
        }
        // Declared outside the lambda so the result outlives the FailureOf call and can be
        // compared below.
        TEntryPath path;
        EXPECT_EQ(FailureOf([&] { path = ResolveEntryPath(row.name, kRoot, row.createSubdirs); }), u"(no failure)");
        EXPECT_EQ(Utf16ToUtf8(path.FullPath), Utf16ToUtf8(row.fullPath));
        EXPECT_EQ(path.IsFolder, row.isFolder);
    }
}

TEST(EntryPathTest, TheFileSystemRootAsDestination) {
    // The file system root is passed as an empty string; the joining slash then yields "/a/b.txt".
    EXPECT_EQ(ResolveEntryPath(u"a/b.txt", u"", true).FullPath, u"/a/b.txt");
    // The name is harmless here, so the failure comes from the destination: length 3 keeps the NUL
    // after "/d".
    EXPECT_EQ(FailureOf([&] { ResolveEntryPath(u"x", std::u16string(u"/d\0", 3), true); }), kInvalidCharacter);
}

}  // namespace
}  // namespace kestrune::test
