// Zipping a folder with workers must give the archive ZipDirectoryContents gives: the same bytes
// where every file is one piece, the same entries and data where files are cut into pieces, and
// the same failure at the same file.
#include <filesystem>

#include "TestSupport.h"
#include "archive/ZipFileEx.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

TBytes Text(size_t size, unsigned seed) {
    static const char* const words[] = {"zip ", "archive ", "名前 ", "entry\n", "folder ", "deflate ", "表 "};
    TBytes data;
    uint32_t x = seed * 2654435761u + 1;
    while (data.size() < size) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        const std::string_view word = words[x % std::size(words)];
        data.insert(data.end(), word.begin(), word.end());
    }
    data.resize(size);
    return data;
}

class ParallelZipTest : public ::testing::Test {
protected:
    TTempDir dir;

    std::u16string U16(const std::string& name) const { return Utf8ToUtf16((dir / name).string()); }
    // Zips folder into name with that many workers; returns the failure's message, or "(no failure)".
    std::u16string Zip(const std::string& folder, const std::string& name, unsigned jobs) {
        return FailureOf([&] { TZipFileEx::ZipDirectoryContents(U16(name), U16(folder), true, 0, kMethodDeflated, {}, {}, jobs); });
    }
    std::u16string ZipOneByOne(const std::string& folder, const std::string& name) {
        return FailureOf([&] { TZipFileEx::ZipDirectoryContents(U16(name), U16(folder), true, 0, kMethodDeflated); });
    }
};

TEST_F(ParallelZipTest, SmallFilesGiveTheArchiveOfZipDirectoryContentsByteForByte) {
    for (int i = 0; i < 50; ++i) WriteFile(dir / "in" / ("資料" + std::to_string(i % 5)) / ("ファイル" + std::to_string(i)), Text(size_t(i * 613), unsigned(i)));
    WriteFile(dir / "in/empty", {});
    WriteFile(dir / "in/exactly-one-piece", Text(256 * 1024, 99));
    ASSERT_EQ(ZipOneByOne("in", "one.zip"), u"(no failure)");
    for (unsigned jobs : {2u, 3u, 7u}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        ASSERT_EQ(Zip("in", "par.zip", jobs), u"(no failure)");
        EXPECT_TRUE(ReadFile(dir / "par.zip") == ReadFile(dir / "one.zip"));
    }
}

// Files cut into pieces read back whole, with the entries' headers of ZipDirectoryContents and
// about its compressed sizes.
TEST_F(ParallelZipTest, LargeFilesInPiecesReadBackWhole) {
    const size_t sizes[] = {256 * 1024 + 1, 3 * 256 * 1024, 1000000 + 12345};
    for (size_t i = 0; i < std::size(sizes); ++i) WriteFile(dir / "in" / ("big" + std::to_string(i)), Text(sizes[i], unsigned(i + 7)));
    ASSERT_EQ(ZipOneByOne("in", "one.zip"), u"(no failure)");
    ASSERT_EQ(Zip("in", "par.zip", 3), u"(no failure)");
    TZipFileEx one, par;
    one.Open(U16("one.zip"), zmRead);
    par.Open(U16("par.zip"), zmRead);
    ASSERT_EQ(par.FileCount(), one.FileCount());
    for (int i = 0; i < one.FileCount(); ++i) {
        const TZipHeader a = one.FileInfo(i), b = par.FileInfo(i);
        SCOPED_TRACE(Utf16ToUtf8(one.FileName(i)));
        EXPECT_EQ(par.FileName(i), one.FileName(i));
        EXPECT_EQ(b.CRC32, a.CRC32);
        EXPECT_EQ(b.UncompressedSize64, a.UncompressedSize64);
        EXPECT_EQ(b.ModifiedDateTime, a.ModifiedDateTime);
        EXPECT_LE(double(b.CompressedSize64), double(a.CompressedSize64) * 1.01);
        TBytes data;
        par.Read(i, data);
        EXPECT_TRUE(data == ReadFile(dir / "in" / Utf16ToUtf8(one.FileName(i))));
        EXPECT_NO_THROW(par.TestEntry(i));
    }
}

// The writer tells of each file as it is added, in the order ZipDirectoryContents adds them.
TEST_F(ParallelZipTest, FilesAreReportedInTheOrderOfZipDirectoryContents) {
    for (int i = 0; i < 30; ++i) WriteFile(dir / "in" / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i)), Text(size_t(i * 20000), unsigned(i)));
    std::vector<std::u16string> sequential, parallel;
    TZipFileEx::ZipDirectoryContents(U16("one.zip"), U16("in"), true, 0, kMethodDeflated,
                                     [&](const std::u16string& file) { sequential.push_back(file); });
    TZipFileEx::ZipDirectoryContents(U16("par.zip"), U16("in"), true, 0, kMethodDeflated,
                                     [&](const std::u16string& file) { parallel.push_back(file); }, {}, 4);
    EXPECT_EQ(parallel, sequential);
    EXPECT_EQ(parallel.size(), 30u);
}

}  // namespace
}  // namespace kestrune::test
