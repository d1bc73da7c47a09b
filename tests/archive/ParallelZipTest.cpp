// Zipping a folder with workers must give the archive ZipDirectoryContents gives: the same
// entries and data, whether a file is deflated whole or in pieces, in the same order.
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

// Every file, whichever way the workers deflate it, reads back as ZipDirectoryContents added it,
// through our reader and through Info-ZIP unzip: whole files up to 1 MiB (several to a task, one
// deflate stream each in one call) and larger ones cut into pieces joined into one stream.
TEST_F(ParallelZipTest, EveryFileReadsBackAsZipDirectoryContentsAddedIt) {
    struct TRow {
        const char* name;
        size_t size;
    };
    static const TRow rows[] = {
        {"empty", 0},
        {"one-byte", 1},
        {"fills-a-task-of-whole-files", 256 * 1024},
        {"largest-read-whole", 1024 * 1024},
        {"smallest-in-pieces", 1024 * 1024 + 1},  // a last piece of one byte
        {"several-pieces-and-a-short-one", 3 * 1024 * 1024 + 12345},
    };
    for (const TRow& row : rows) WriteFile(dir / "in" / row.name, Text(row.size, unsigned(row.size)));
    for (int i = 0; i < 150; ++i)  // many small files: more than one task of them
        WriteFile(dir / "in" / ("資料" + std::to_string(i % 5)) / ("ファイル" + std::to_string(i)), Text(size_t(i * 613), unsigned(i)));
    ASSERT_EQ(ZipOneByOne("in", "one.zip"), u"(no failure)");
    ASSERT_EQ(Zip("in", "par.zip", 3), u"(no failure)");
    TZipFileEx one, par;
    one.Open(U16("one.zip"), zmRead);
    par.Open(U16("par.zip"), zmRead);
    ASSERT_EQ(par.FileCount(), one.FileCount());
    for (int i = 0; i < one.FileCount(); ++i) {
        const TZipHeader a = one.FileInfo(i), b = par.FileInfo(i);
        const std::string name = Utf16ToUtf8(one.FileName(i));
        SCOPED_TRACE(name);
        EXPECT_EQ(par.FileName(i), one.FileName(i));
        EXPECT_EQ(b.CompressionMethod, a.CompressionMethod);
        EXPECT_EQ(b.Flag, a.Flag);
        EXPECT_EQ(b.CRC32, a.CRC32);
        EXPECT_EQ(b.UncompressedSize64, a.UncompressedSize64);
        EXPECT_EQ(b.ModifiedDateTime, a.ModifiedDateTime);
        TBytes data;
        par.Read(i, data);
        EXPECT_TRUE(data == ReadFile(dir / "in" / name));
        EXPECT_NO_THROW(par.TestEntry(i));
    }
    const TCommandResult unzip = RunCommand("unzip -t '" + (dir / "par.zip").string() + "'");
    EXPECT_EQ(unzip.exitCode, 0) << unzip.out << unzip.err;
    EXPECT_NE(unzip.out.find("No errors detected"), std::string::npos) << unzip.out;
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
