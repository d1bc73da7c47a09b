// Kestrune against the real peers: what it writes, Info-ZIP unzip, 7-Zip and bsdtar accept with
// the same contents; what Info-ZIP zip and Python's zipfile write, it reads back.
#include "TestSupport.h"

namespace kestrune::test {
namespace {

const std::string kCli = KESTRUNE_CLI;

class InteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"unzip", "zip", "7zz", "bsdtar", "python3"})
            ASSERT_EQ(RunCommand(std::string("command -v ") + tool).exitCode, 0) << tool << " is missing: run scripts/setup";
        // A source tree with Japanese names, an empty file, a subfolder, small files (deflated
        // whole by create's workers) and a compressible file above 1 MiB (deflated in pieces).
        WriteFile(dir / "src/readme.txt", Ascii("hello\n"));
        WriteFile(dir / "src/empty.bin", {});
        std::string big;
        for (int i = 0; i < 60000; ++i) big += "line " + std::to_string(i) + " 日本語\n";
        WriteFile(dir / "src/日本語/表ソ能.txt", Ascii(big));
        WriteFile(dir / "src/写真/旅行/年度.txt", Ascii("nested"));
    }
    std::string P(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
    TCommandResult Sh(const std::string& command) { return RunCommand("export LC_ALL=C.UTF-8; cd " + P("") + " && " + command); }
    // Every file below a folder with its contents, to compare trees made by different tools.
    std::vector<std::pair<std::string, TBytes>> Files(const std::string& folder) {
        std::vector<std::pair<std::string, TBytes>> files;
        for (const auto& path : TreeOf(dir / folder))
            if (path.back() != '/') files.emplace_back(path, ReadFile(dir / folder / path));
        return files;
    }
    TTempDir dir;
};

TEST_F(InteropTest, PeersAcceptWhatKestruneWrites) {
    for (const std::string options : {"", "--store", "--codepage 932"}) {
        SCOPED_TRACE(options);
        std::filesystem::remove_all(dir / "out");
        std::filesystem::remove(dir / "k.zip");
        ASSERT_EQ(Sh(kCli + " create k.zip src " + options).exitCode, 0);
        const TCommandResult unzipTest = Sh("unzip -t k.zip");
        EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.out;
        EXPECT_NE(unzipTest.out.find("No errors detected"), std::string::npos);
        const TCommandResult sevenTest = Sh("7zz t k.zip");
        EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest.out;
        EXPECT_NE(sevenTest.out.find("Everything is Ok"), std::string::npos);
        EXPECT_EQ(Sh("bsdtar -tf k.zip").exitCode, 0);
        // Contents and names come back the same through each peer: code-page names through the
        // Unicode Path field written beside them, which each peer prefers to the raw bytes.
        ASSERT_EQ(Sh("mkdir -p out/bsdtar && bsdtar -xf k.zip -C out/bsdtar").exitCode, 0);
        EXPECT_EQ(Files("out/bsdtar"), Files("src"));
        const TCommandResult unzipData = Sh("unzip -p k.zip readme.txt");
        EXPECT_EQ(unzipData.out, "hello\n");
        ASSERT_EQ(Sh("7zz x -y -oout/7z k.zip >/dev/null").exitCode, 0);
        EXPECT_EQ(Files("out/7z"), Files("src"));
        // Entries marked as made on Unix get their UTF-8 names read as UTF-8 by Info-ZIP unzip
        // too (for entries made on MS-DOS it takes a DOS code page).
        ASSERT_EQ(Sh("unzip -q k.zip -d out/unzip").exitCode, 0);
        EXPECT_EQ(Files("out/unzip"), Files("src"));
    }
}

// Sets the modification time of a file, in seconds since 1970.
void SetUnixTime(const std::filesystem::path& path, int64_t seconds) {
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

int64_t UnixTimeOf(const std::filesystem::path& path) {
    const auto time = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

TEST_F(InteropTest, CreateKeepsModesAndTimesForUnzipAndForKestrune) {
    namespace fs = std::filesystem;
    WriteFile(dir / "src/run.sh", Ascii("#!/bin/sh\necho ok\n"));
    fs::permissions(dir / "src/run.sh", fs::perms(0755));
    fs::permissions(dir / "src/readme.txt", fs::perms(0600));
    SetUnixTime(dir / "src/run.sh", 1500000001);  // odd: the DOS time alone could not keep it
    ASSERT_EQ(Sh(kCli + " create k.zip src").exitCode, 0);
    const TCommandResult zipinfo = Sh("zipinfo k.zip run.sh");
    EXPECT_NE(zipinfo.out.find("-rwxr-xr-x"), std::string::npos) << zipinfo.out;
    // The umask of whoever extracts masks the stored modes; 022 keeps these as they are.
    ASSERT_EQ(Sh("umask 022 && mkdir -p out && unzip -q k.zip -d out/unzip && " + kCli + " extract k.zip -d out --quiet").exitCode, 0);
    for (const std::string tree : {"out/unzip", "out/k"}) {
        SCOPED_TRACE(tree);
        EXPECT_EQ(unsigned(fs::status(dir / tree / "run.sh").permissions()) & 0777, 0755u);
        EXPECT_EQ(unsigned(fs::status(dir / tree / "readme.txt").permissions()) & 0777, 0600u);
        EXPECT_EQ(UnixTimeOf(dir / tree / "run.sh"), 1500000001);
    }
}

TEST_F(InteropTest, CodePageNamesComeBackIdentical) {
    ASSERT_EQ(Sh(kCli + " create k.zip src --codepage 932").exitCode, 0);
    const TCommandResult peer = Sh("bsdtar --options hdrcharset=CP932 -tf k.zip | sort");
    const TCommandResult ours = Sh(kCli + " list k.zip --json | python3 -c 'import json,sys; print(\"\\n\".join(sorted(e[\"name\"] for e in json.load(sys.stdin)[\"entries\"])))'");
    EXPECT_EQ(peer.out, "empty.bin\nreadme.txt\n写真/\n写真/旅行/\n写真/旅行/年度.txt\n日本語/\n日本語/表ソ能.txt\n");
    EXPECT_EQ(ours.out, peer.out);
    // Stored in CP932 without the flag, with the Unicode Path field beside it, which names it.
    const std::string listed = Sh(kCli + " list k.zip --json").out;
    EXPECT_NE(listed.find("\"raw_name_hex\": \"93fa967b8cea2f955c835c945c2e747874\", \"flag\": 0, \"codepage\": 65001, "
                          "\"codepage_name\": \"utf-8\", \"name_source\": \"unicode-path\""),
              std::string::npos) << listed;
    EXPECT_NE(Sh(kCli + " list k.zip --json --ignore-unicode-path").out.find("\"raw_name_hex\": \"93fa967b8cea2f955c835c945c2e747874\", \"flag\": 0, \"codepage\": 932"),
              std::string::npos);
}

TEST_F(InteropTest, KestruneReadsWhatInfoZipAndPythonWrite) {
    ASSERT_EQ(Sh("cd src && zip -qr ../infozip.zip .").exitCode, 0);
    ASSERT_EQ(Sh("python3 -c 'import os, zipfile\n"
                 "with zipfile.ZipFile(\"python.zip\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                 "    for root, _, files in os.walk(\"src\"):\n"
                 "        for f in files:\n"
                 "            p = os.path.join(root, f); z.write(p, os.path.relpath(p, \"src\"))'").exitCode, 0);
    for (const std::string archive : {"infozip", "python"}) {
        SCOPED_TRACE(archive);
        const TCommandResult test = Sh(kCli + " test " + archive + ".zip");
        EXPECT_EQ(test.exitCode, 0) << test.err;
        ASSERT_EQ(Sh(kCli + " extract " + archive + ".zip -d out").exitCode, 0);
        EXPECT_EQ(Files("out/" + archive), Files("src"));
    }
}

}  // namespace
}  // namespace kestrune::test
