// Archives past the classic format's limits, against the real peers: an entry over 4 GiB and an
// archive of more than 65,535 entries, made by Info-ZIP zip and extracted by Kestrune, and made by
// Kestrune and checked by Info-ZIP unzip, 7-Zip and bsdtar. The inputs are built once per run in
// one temporary folder: large files are sparse, so they cost time to compress but no disk.
#include <filesystem>
#include <fstream>
#include <memory>

#include "TestSupport.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;
const std::string kCli = KESTRUNE_CLI;
constexpr int kManyFiles = 70000;
constexpr uint64_t kOver4GiB = (uint64_t(46) << 30) / 10;  // 4.6 GiB
constexpr uint64_t k5GiB = uint64_t(5) << 30;

// A sparse file of `size` bytes that is not all zeros: text at its start, around the 4 GiB
// border and at its end, so that a cut or a misplaced block shows.
void MakeSparseFile(const fs::path& path, uint64_t size) {
    fs::create_directories(path.parent_path());
    { std::ofstream create(path, std::ios::binary); }
    fs::resize_file(path, size);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    for (uint64_t at : {uint64_t(0), (uint64_t(1) << 32) - 7, size - 64}) {
        file.seekp(std::streamoff(at));
        const std::string mark = "mark at " + std::to_string(at) + " of " + std::to_string(size) + "\n";
        file.write(mark.data(), std::streamsize(mark.size()));
    }
}

class LongTest : public ::testing::Test {
protected:
    // Built once for all tests: the big files and the folder of many small ones.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TTempDir>();
        MakeSparseFile(*dir_ / "big46/big.bin", kOver4GiB);
        MakeSparseFile(*dir_ / "big5/big.bin", k5GiB);
        for (int i = 0; i < kManyFiles; ++i) {
            const std::string name = std::to_string(i);
            WriteFile(*dir_ / "many" / ("d" + std::to_string(i % 100)) / ("f" + name + ".txt"), Ascii(name + "\n"));
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static TCommandResult Sh(const std::string& command) {
        return RunCommand("export LC_ALL=C.UTF-8; cd '" + dir_->Path().string() + "' && " + command);
    }
    // The three peers' own checks of an archive.
    static void ExpectPeersAccept(const std::string& archive) {
        const TCommandResult unzip = Sh("unzip -tq " + archive);
        EXPECT_EQ(unzip.exitCode, 0) << unzip.out << unzip.err;
        const TCommandResult sevenZip = Sh("7zz t " + archive);
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.out;
        EXPECT_NE(sevenZip.out.find("Everything is Ok"), std::string::npos);
        const TCommandResult bsdtar = Sh("bsdtar -tf " + archive + " | wc -l");
        EXPECT_EQ(bsdtar.exitCode, 0) << bsdtar.err;
    }
    static std::unique_ptr<TTempDir> dir_;
};

std::unique_ptr<TTempDir> LongTest::dir_;

TEST_F(LongTest, AnInfoZipEntryOver4GiBExtractsByteForByte) {
    ASSERT_EQ(Sh("cd big46 && zip -q -1 ../big46.zip big.bin").exitCode, 0);
    const TCommandResult extract = Sh(kCli + " extract big46.zip -d out46 --quiet");
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(fs::file_size(*dir_ / "out46/big46/big.bin"), kOver4GiB);
    EXPECT_EQ(Sh("cmp big46/big.bin out46/big46/big.bin").exitCode, 0);
    fs::remove_all(*dir_ / "out46");
}

TEST_F(LongTest, SeventyThousandInfoZipEntriesAllExtract) {
    ASSERT_EQ(Sh("cd many && zip -q -r ../many.zip .").exitCode, 0);
    const TCommandResult extract = Sh(kCli + " extract many.zip -d outmany --quiet");
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(Sh("diff -r many outmany/many").exitCode, 0);
    fs::remove_all(*dir_ / "outmany");
}

TEST_F(LongTest, CreateOfA5GiBFilePassesThePeers) {
    const TCommandResult create = Sh(kCli + " create big5.zip big5");
    ASSERT_EQ(create.exitCode, 0) << create.err;
    ExpectPeersAccept("big5.zip");
    EXPECT_NE(Sh("unzip -Z -v big5.zip big.bin").out.find(std::to_string(k5GiB) + " bytes"), std::string::npos);
}

TEST_F(LongTest, CreateOfSeventyThousandFilesPassesThePeers) {
    const TCommandResult create = Sh(kCli + " create created-many.zip many");
    ASSERT_EQ(create.exitCode, 0) << create.err;
    ExpectPeersAccept("created-many.zip");
    // Every file, and each of the 100 folders as an entry of its own.
    EXPECT_EQ(Sh("bsdtar -tf created-many.zip | wc -l").out, std::to_string(kManyFiles + 100) + "\n");
}

}  // namespace
}  // namespace kestrune::test
