/*
 * Checks how paths are expanded, split, created and walked, then how the ANSI code page is chosen
 * and how DOS times are converted. The path tests work in temporary folders and compare whole
 * messages, the system's reason included. Several tests change state that belongs to the whole
 * process: the current folder, the locale and code page variables, and TZ. Those tests set what
 * they depend on themselves, so they need no particular order, but none of them can share a
 * process with code running in parallel that reads the same state.
 */
#include "TestSupport.h"
#include "platform/AnsiCodePage.h"
#include "platform/DosTime.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"

namespace kestrune::test {
namespace {

// Works on the text alone, so a name before ".." is dropped without asking whether it is a link.
// ".." at the root stays at the root, a trailing delimiter is kept, and an empty name gives the
// current folder.
TEST(PathsTest, ExpandFileNameResolvesLexically) {
    const std::u16string cwd = GetCurrentDir();
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"/a/b/../c", u"/a/c"},
        {u"/a/./b//c", u"/a/b/c"},
        {u"/../x", u"/x"},
        {u"/a/b/", u"/a/b/"},
        {u"/", u"/"},
        {u"rel/x", IncludeTrailingPathDelimiter(cwd) + u"rel/x"},
        {u"", cwd == u"/" ? u"/" : cwd},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandFileName(c.in), c.out) << Utf16ToUtf8(c.in);
}

TEST(PathsTest, NamePartsOfAPath) {
    EXPECT_EQ(ExtractFileName(u"/data/x.y.zip"), u"x.y.zip");
    EXPECT_EQ(ExtractFileDir(u"/data/x.y.zip"), u"/data");
    // The root keeps its delimiter as a folder, while a bare name has an empty folder part, so
    // callers can tell the two apart.
    EXPECT_EQ(ExtractFileDir(u"/x.zip"), u"/");
    EXPECT_EQ(ExtractFileDir(u"x.zip"), u"");
    // Only the last dot starts the extension, and a name that is nothing but an extension leaves
    // an empty string.
    EXPECT_EQ(FileNameWithoutExtension(u"/data/x.y.zip"), u"x.y");
    EXPECT_EQ(FileNameWithoutExtension(u"/data/.zip"), u"");
    EXPECT_EQ(FileNameWithoutExtension(u"/data/archive"), u"archive");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/out/"), u"/out");
    EXPECT_EQ(IncludeTrailingPathDelimiter(u"/out"), u"/out/");
}

TEST(PathsTest, ForceDirectoriesMakesParentsAndRefusesAFileInTheWay) {
    TTempDir dir;
    EXPECT_TRUE(ForceDirectories(dir.U16() + u"/a/b/c"));
    EXPECT_TRUE(DirectoryExists(dir.U16() + u"/a/b/c"));
    WriteFile(dir / "file", Ascii("x"));
    EXPECT_FALSE(ForceDirectories(dir.U16() + u"/file/sub"));
    // The explicit length of 9 keeps the NUL and what follows it; without it the literal would end
    // at "/bad". Such a name must throw, whereas a file in the way only returns false.
    EXPECT_THROW(ForceDirectories(dir.U16() + std::u16string(u"/bad\0name", 9)), EArgumentException);
}

TEST(PathsTest, MakeFoldersFollowsLinksAndNamesTheFolderThatFailed) {
    namespace fs = std::filesystem;
    TTempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");  // the user's destination may be a link
    MakeFolders(dir.U16() + u"/link/a/b");
    // The new folders must appear in the link's target, which shows that the link was followed and
    // not replaced.
    EXPECT_TRUE(fs::is_directory(dir / "real/a/b"));
    MakeFolders(dir.U16() + u"/link/a/b");  // there already
    WriteFile(dir / "file", Ascii("x"));
    // The message names "/file", the part that stopped the work, and not the longer path that was
    // asked for.
    EXPECT_EQ(FailureOf([&] { MakeFolders(dir.U16() + u"/file/sub"); }),
              u"ファイル \"" + dir.U16() + u"/file\" を作成できません。Not a directory");
}

TEST(PathsTest, ADeletedCurrentFolderIsAnErrorNotTheRoot) {
    namespace fs = std::filesystem;
    TTempDir dir;
    fs::create_directories(dir / "gone");
    const fs::path before = fs::current_path();
    fs::current_path(dir / "gone");
    fs::remove(dir / "gone");
    // The failure is only captured here, so that the current folder is restored before anything is
    // checked.
    const std::u16string failure = FailureOf([] { GetCurrentDir(); });
    fs::current_path(before);
    EXPECT_EQ(failure, u"指定されたパスが見つかりません: No such file or directory");
}

// Each folder comes right before what it holds; a link, to a folder or in a loop, is seen as
// the link itself and never entered; a folder that is really a link may be the starting point.
TEST(PathsTest, ForEachEntryBelowGoesDepthFirstAndFollowsNoLink) {
    TTempDir dir;
    WriteFile(dir / "top/a.txt", Ascii("a"));
    WriteFile(dir / "top/sub/b.txt", Ascii("bb"));
    std::filesystem::create_directories(dir / "top/empty");
    // Points from "top/sub" back to "top", so a walk that entered it would go round in a loop.
    std::filesystem::create_directory_symlink("..", dir / "top/sub/up");
    std::filesystem::create_directory_symlink("top", dir / "via");
    std::vector<std::pair<std::u16string, TFileKind>> seen;
    std::vector<std::u16string> order;
    ForEachEntryBelow(dir.U16() + u"/via", [&](const std::u16string& name, const TFileStatus& status) {
        seen.emplace_back(name, KindOf(status));
        order.push_back(name);
        if (name == u"sub/b.txt") {
            EXPECT_EQ(status.Size, 2);
        }
    });
    // The system lists a folder in no fixed order, so the entries are sorted to compare the set,
    // while `order` keeps the sequence of the visits.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, TFileKind>>{{u"a.txt", TFileKind::Regular},
                                                                      {u"empty/", TFileKind::Folder},
                                                                      {u"sub/", TFileKind::Folder},
                                                                      {u"sub/b.txt", TFileKind::Regular},
                                                                      {u"sub/up", TFileKind::SymbolicLink}}));
    // Gives the position of a name's first visit, or the number of visits if it was never seen.
    const auto at = [&](std::u16string_view name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at(u"sub/"), at(u"sub/b.txt"));
    EXPECT_LT(at(u"sub/"), at(u"sub/up"));
    // A missing starting folder is an error, not an empty walk.
    EXPECT_THROW(ForEachEntryBelow(dir.U16() + u"/missing", [](const std::u16string&, const TFileStatus&) {}),
                 EDirectoryNotFoundException);
}

// The encoding after the dot plays no part, but the region can: zh_CN gives 936 and zh_TW 950.
// "jam_JM" guards against matching only the first two letters, which would take it for "ja".
// Locales without a rule of their own give 1252.
TEST(AnsiCodePageTest, LocaleDecidesTheCodePage) {
    const struct {
        const char* locale;
        uint16_t codePage;
    } cases[] = {
        {"ja_JP.UTF-8", 932}, {"ja", 932},         {"zh_CN.UTF-8", 936}, {"zh_TW.UTF-8", 950}, {"zh_HK", 950},
        {"ko_KR.UTF-8", 949}, {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},    {"pl_PL", 1250},      {"cs_CZ", 1250},
        {"el_GR", 1253},      {"tr_TR", 1254},     {"he_IL", 1255},      {"ar_EG", 1256},      {"th_TH", 874},
        {"vi_VN", 1258},      {"en_US.UTF-8", 1252}, {"C", 1252},        {"", 1252},           {"jam_JM", 1252},
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiCodePageForLocale(c.locale), c.codePage) << c.locale;
}

TEST(AnsiCodePageTest, SettingWinsWhenKnown) {
    const auto known = [](uint16_t cp) { return cp == 932 || cp == 1252; };
    ::setenv("KESTRUNE_ANSI_CODEPAGE", "932", 1);
    ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
    EXPECT_EQ(ReadAnsiCodePageSetting(known), 932);
    ::setenv("KESTRUNE_ANSI_CODEPAGE", "65534", 1);  // unknown: the locale decides
    // 1251 comes back although `known` rejects it: the check applies to the setting, not to the
    // locale's answer.
    EXPECT_EQ(ReadAnsiCodePageSetting(known), 1251);
    ::setenv("KESTRUNE_ANSI_CODEPAGE", "93x", 1);
    EXPECT_EQ(ReadAnsiCodePageSetting(known), 1251);
    ::setenv("KESTRUNE_ANSI_CODEPAGE", "932", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
}

TEST(DosTimeTest, ConvertsLocalTimeAndRefusesYearsOutsideTheRange) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The date is 44 << 9 | 1 << 5 | 1 = 0x5821, with years counted from 1980, and the time 13 <<
    // 11 | 14 << 5 | 7 = 0x69C7. Seconds are stored halved, so 15 becomes 7 and reads back as 14.
    EXPECT_EQ(DateTimeToDosDateTime(1704067200 + 13 * 3600 + 14 * 60 + 15), 0x582169C7u);  // 2024-01-01 13:14:14
    EXPECT_EQ(DateTimeToDosDateTime(315532800), 0x00210000u);                               // 1980-01-01
    // One second before the first date the format can hold gives 0, which has month 0 and day 0
    // and so is no real date.
    EXPECT_EQ(DateTimeToDosDateTime(315532799), 0u);                                        // 1979-12-31 23:59:59
    EXPECT_EQ(DosDateTimeToIso(0x582169C7u), "2024-01-01T13:14:14");
}

// The converter keeps its answers, so it must give what the C library gives: for times that
// meet in one of its slots, in summer and in winter, and for dates that do not exist.
TEST(DosTimeTest, TheConverterAnswersAsTheLibraryDoes) {
    const char* const before = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; `before` is used afterwards
    // only to tell whether TZ was set.
    const std::string kept = before ? before : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    std::vector<uint32_t> times;
    // 2024: January 1, June 1, August 1, December 31; 1980-01-01; a day 0 and a month 0.
    for (const uint32_t date : {0x5821u, 0x58C1u, 0x5901u, 0x599Fu, 0x0021u, 0x5820u, 0x5801u})
        // 00:00:00 and 12:00:00 share a slot; 23:59:58; an hour 24.
        for (const uint32_t time : {0x0000u, 0x0021u, 0x6000u, 0x69C7u, 0xBF7Du, 0xC000u})
            times.push_back(date << 16 | time);
    TDosTimeConverter converter;
    // The second round asks the same converter again, so answers kept from the first round, or
    // pushed out by another time in the same slot, are checked too.
    for (int round = 0; round < 2; ++round)
        for (const uint32_t time : times) EXPECT_EQ(converter.UnixTime(time), DosDateTimeToUnixTime(time)) << std::hex << time;
    EXPECT_EQ(converter.UnixTime(0x58C1'6000u), DosDateTimeToUnixTime(0x58C1'6000u).value());  // 2024-06-01 12:00 CEST
    // A literal as anchor, since the comparisons above would pass if both conversions were wrong
    // alike: 12:00 in summer time is 10:00 UTC, 36,000 seconds after 1717200000.
    EXPECT_EQ(DosDateTimeToUnixTime(0x58C1'6000u), 1717236000);
    if (before) ::setenv("TZ", kept.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace kestrune::test
