// The disk-name function on its own: decoded names to places below the target folder, no archive
// and no disk. Every guard is tested both ways: the hostile name is refused and a harmless
// neighbour passes.
#include "TestSupport.h"
#include "archive/ZipRecords.h"
#include "extract/DiskName.h"

namespace kestrune::test {
namespace {

constexpr char16_t kEmpty[] = u"zip ファイルを読み取る際にエラーが発生しました: 名前が空になります";

struct TDiskNameRow {
    const char* fault;  // what the row pins
    std::u16string name;
    bool junkPaths;
    std::string place;  // the components joined with "/", when accepted
    bool isFolder;
    std::u16string failure;  // expected message, when refused
};

const TDiskNameRow kRows[] = {
    // Accepted, POSIX forms.
    {"plain file", u"a.txt", false, "a.txt", false, {}},
    {"nested file", u"a/b/c.txt", false, "a/b/c.txt", false, {}},
    {"folder entry", u"docs/", false, "docs", true, {}},
    {"empty name is the target folder", u"", false, "", true, {}},
    {"dot folder is the target folder", u"./", false, "", true, {}},
    {"dot-dot that stays inside", u"a/../b.txt", false, "b.txt", false, {}},
    {"folder that resolves to the target", u"x/../", false, "", true, {}},
    {"leading dots in a name", u"..foo", false, "..foo", false, {}},
    {"dot segment inside", u"x/./y.txt", false, "x/y.txt", false, {}},
    {"repeated separators", u"a//b.txt", false, "a/b.txt", false, {}},
    {"name starting with 表", u"表計算/予定表.txt", false, "表計算/予定表.txt", false, {}},
    {"trailing dots in a name", u"a/b..", false, "a/b..", false, {}},
    // Accepted, Windows forms.
    {"backslash separates", u"a\\b.txt", false, "a/b.txt", false, {}},
    {"backslash folder", u"docs\\", false, "docs", true, {}},
    {"backslash dot-dot inside", u"a\\..\\b.txt", false, "b.txt", false, {}},
    {"colon later in a name", u"ab:c/d.txt", false, "ab:c/d.txt", false, {}},
    // Without folders only the last component counts.
    {"last component only", u"a/b/c.txt", true, "c.txt", false, {}},
    {"folder gives nothing", u"a/", true, "", true, {}},
    {"drive cut off without folders", u"C:x.txt", true, "x.txt", false, {}},
    {"traversal cut off without folders", u"../x.txt", true, "x.txt", false, {}},
    // Nothing unprintable reaches the disk, and different names stay different.
    {"undecodable byte", u"Bericht_\xDC94.txt", false, "Bericht_%94.txt", false, {}},
    {"SUB character", u"Bericht_\x1A.txt", false, "Bericht_%1A.txt", false, {}},
    {"escape sequence", u"\x1B[2Jx", false, "%1B[2Jx", false, {}},
    {"C1 control", u"a\x85" u"b", false, "a%85b", false, {}},
    {"DEL", u"a\x7F", false, "a%7F", false, {}},
    {"NUL", std::u16string(u"a\0b", 3), false, "a%00b", false, {}},
    {"lone surrogate", u"a\xD800" u"b", false, "a%uD800b", false, {}},
    {"a pair stays a character", u"a\U0001F600", false, "a\xF0\x9F\x98\x80", false, {}},
    {"percent stays", u"100%.txt", false, "100%.txt", false, {}},
    // Refused: leaving the target folder.
    {"parent", u"../x.txt", false, {}, false, kRefusedOutside},
    {"parent with backslash", u"..\\x.txt", false, {}, false, kRefusedOutside},
    {"deep parent", u"a/../../x.txt", false, {}, false, kRefusedOutside},
    {"parent folder entry", u"../", false, {}, false, kRefusedOutside},
    // Refused: rooted names.
    {"POSIX root", u"/etc/passwd", false, {}, false, kRefusedRooted},
    {"Windows root", u"\\x.txt", false, {}, false, kRefusedRooted},
    {"drive with backslash", u"C:\\x.txt", false, {}, false, kRefusedRooted},
    {"drive-relative", u"C:x.txt", false, {}, false, kRefusedRooted},
    // Refused: a name that is not a folder yet resolves to one; its data would be lost.
    {"dot", u".", false, {}, false, kRefusedFolderOnly},
    {"dot-dot inside", u"x/..", false, {}, false, kRefusedFolderOnly},
    {"trailing dot", u"x/.", false, {}, false, kRefusedFolderOnly},
    {"dot-dot without folders", u"a/..", true, {}, false, kRefusedFolderOnly},
};

TEST(DiskNameTest, TableOfNames) {
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.fault);
        if (!row.failure.empty()) {
            EXPECT_EQ(FailureOf([&] { DiskNameOf(row.name, false, row.junkPaths); }), row.failure);
            continue;
        }
        TDiskName place;
        EXPECT_EQ(FailureOf([&] { place = DiskNameOf(row.name, row.name.empty(), row.junkPaths); }), u"(no failure)");
        EXPECT_EQ(JoinedPath(place.Components, place.Components.size()), row.place);
        EXPECT_EQ(place.IsFolder, row.isFolder);
    }
}

TEST(DiskNameTest, ANonEmptyRawNameThatDecodesToNothingIsRefused) {
    EXPECT_EQ(FailureOf([] { DiskNameOf(u"", false, false); }), kEmpty);
    EXPECT_EQ(FailureOf([] { DiskNameOf(u"", true, false); }), u"(no failure)");
}

TEST(DiskNameTest, NumberedNamesKeepTheExtension) {
    EXPECT_EQ(NumberedName("a.txt", 2), "a (2).txt");
    EXPECT_EQ(NumberedName("archive.tar.gz", 3), "archive.tar (3).gz");
    EXPECT_EQ(NumberedName(".profile", 2), ".profile (2)");
    EXPECT_EQ(NumberedName("dir", 2), "dir (2)");
}

}  // namespace
}  // namespace kestrune::test
