// What create makes of each kind of thing a folder can hold, judged by the peers: Info-ZIP's
// zipinfo for the modes and methods, bsdtar's listing for the entries and link targets, and
// Info-ZIP unzip's extraction for the links and folders it restores. Every row runs with one
// worker and again with two, which must write the same bytes.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "TestSupport.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;
const std::string kCli = KESTRUNE_CLI;
constexpr int64_t kFolderTime = 1500000001;  // odd: only the extended timestamp keeps it

void MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0) << path;
}

void SetUnixTime(const fs::path& path, int64_t seconds) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

int64_t UnixTimeOf(const fs::path& path) {
    const auto time = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

struct TCreateCase {
    const char* id;
    const char* fault;  // what used to go wrong, or what must not
    std::function<void(const fs::path& root)> make;  // beside src/keep.txt (0640), which every row has
    std::vector<std::string> entries;  // bsdtar -tf, sorted
    int exitCode = 0;
    std::string err;            // all of stderr
    std::string entry;          // the entry whose form is checked, if any
    std::string zipinfoMode;    // its mode as zipinfo shows it
    std::string method;         // "stor" or "defN"
    std::string linkTarget;     // for a link: bsdtar's "-> target" and the link unzip makes
    std::string zipFile = "out.zip";
    std::string folder = "src";
    bool needsRoot = false;
    unsigned keptMode = 0;      // when set, ZIPFILE's permission bits after create
};

// Rows are shown by their id when a test fails, not as bytes.
void PrintTo(const TCreateCase& c, std::ostream* out) { *out << c.id; }

const TCreateCase kCases[] = {
    {.id = "Fifo",
     .fault = "a FIFO is named and skipped, its name escaped, never waited on",
     .make = [](const fs::path& root) { ASSERT_EQ(::mkfifo((root / "src/fifo\x1b]0;x\x07").c_str(), 0644), 0); },
     .entries = {"keep.txt"},
     .exitCode = 1,
     .err = "kestrune-cli: src/fifo\\x1b]0;x\\x07: この種類のファイルは書庫に保存できません: 名前付きパイプ (FIFO)\n"},
    {.id = "Socket",
     .fault = "a socket is named and skipped",
     .make = [](const fs::path& root) { MakeSocket(root / "src/sock"); },
     .entries = {"keep.txt"},
     .exitCode = 1,
     .err = "kestrune-cli: src/sock: この種類のファイルは書庫に保存できません: ソケット\n"},
    {.id = "Device",
     .fault = "a device is named and skipped, never read",
     .make = [](const fs::path& root) { ASSERT_EQ(::mknod((root / "src/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0); },
     .entries = {"keep.txt"},
     .exitCode = 1,
     .err = "kestrune-cli: src/zero: この種類のファイルは書庫に保存できません: キャラクター デバイス\n",
     .needsRoot = true},
    {.id = "FileLink",
     .fault = "a link to a file is stored as a link, not as the file's contents",
     .make = [](const fs::path& root) { fs::create_symlink("keep.txt", root / "src/link"); },
     .entries = {"keep.txt", "link"},
     .entry = "link", .zipinfoMode = "lrwxrwxrwx", .method = "stor", .linkTarget = "keep.txt"},
    {.id = "FolderLink",
     .fault = "a folder link is stored as a link and never entered",
     .make = [](const fs::path& root) {
         WriteFile(root / "src/sub/inner.txt", Ascii("inner"));
         fs::create_directory_symlink("sub", root / "src/folder-link");
     },
     .entries = {"folder-link", "keep.txt", "sub/", "sub/inner.txt"},
     .entry = "folder-link", .zipinfoMode = "lrwxrwxrwx", .method = "stor", .linkTarget = "sub"},
    {.id = "LinkLoop",
     .fault = "a loop of links cannot send the walk round",
     .make = [](const fs::path& root) {
         fs::create_directory_symlink("..", root / "src/up");
         fs::create_symlink("b", root / "src/a");
         fs::create_symlink("a", root / "src/b");
     },
     .entries = {"a", "b", "keep.txt", "up"},
     .entry = "up", .zipinfoMode = "lrwxrwxrwx", .method = "stor", .linkTarget = ".."},
    {.id = "DanglingLink",
     .fault = "a dangling link is stored, not skipped, its target's bytes as they are",
     .make = [](const fs::path& root) { fs::create_symlink("../nowhere/表.txt", root / "src/dangling"); },
     .entries = {"dangling", "keep.txt"},
     .entry = "dangling", .zipinfoMode = "lrwxrwxrwx", .method = "stor", .linkTarget = "../nowhere/表.txt"},
    {.id = "EmptyFolder",
     .fault = "an empty folder is stored with its mode and time",
     .make = [](const fs::path& root) {
         fs::create_directories(root / "src/empty");
         fs::permissions(root / "src/empty", fs::perms(0750));
         SetUnixTime(root / "src/empty", kFolderTime);
     },
     .entries = {"empty/", "keep.txt"},
     .entry = "empty/", .zipinfoMode = "drwxr-x---", .method = "stor"},
    {.id = "FolderThroughALink",
     .fault = "DIR reached through a link: the temporary file and the archive stay out",
     .make = [](const fs::path& root) { fs::create_directory_symlink("src", root / "via"); },
     .entries = {"keep.txt"},
     .entry = "keep.txt", .zipinfoMode = "-rw-r-----", .method = "defN",
     .zipFile = "src/out.zip", .folder = "via"},
    {.id = "ReplacedPrivateArchive",
     .fault = "a replaced private archive inside DIR stays private and out of itself",
     .make = [](const fs::path& root) {
         WriteFile(root / "src/out.zip", Ascii("yesterday's archive"));
         fs::permissions(root / "src/out.zip", fs::perms(0600));
     },
     .entries = {"keep.txt"},
     .zipFile = "src/out.zip", .keptMode = 0600},
};

class CreateTest : public ::testing::TestWithParam<TCreateCase> {
protected:
    TTempDir dir;
    TCommandResult Sh(const std::string& command) {
        return RunCommand("export LC_ALL=C.UTF-8; umask 022; cd '" + dir.Path().string() + "' && " + command);
    }
    TCommandResult Create(const TCreateCase& c, int jobs) {
        return Sh(kCli + " create " + c.zipFile + " " + c.folder + " --jobs " + std::to_string(jobs) + " </dev/null");
    }
    std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string LineEndingIn(const std::string& text, const std::string& end) {
        for (const std::string& line : Lines(text))
            if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return line;
        return "(no line ending in '" + end + "')";
    }
    void ExpectPeersSeeTheEntry(const TCreateCase& c);
};

void CreateTest::ExpectPeersSeeTheEntry(const TCreateCase& c) {
    const std::string zipinfo = LineEndingIn(Sh("zipinfo " + c.zipFile).out, " " + c.entry);
    const std::regex form(c.zipinfoMode + R"(\s+\S+\s+unx\s+\d+\s+\S+\s+)" + c.method + R"(\s.*)");
    EXPECT_TRUE(std::regex_match(zipinfo, form)) << zipinfo;
    if (!c.linkTarget.empty()) {
        EXPECT_NE(LineEndingIn(Sh("bsdtar -tvf " + c.zipFile).out, " " + c.entry + " -> " + c.linkTarget),
                  "(no line ending in ' " + c.entry + " -> " + c.linkTarget + "')");
    }
    ASSERT_EQ(Sh("unzip -q " + c.zipFile + " -d unzipped").exitCode, 0);
    const fs::path made = dir / "unzipped" / c.entry;
    if (!c.linkTarget.empty()) {
        ASSERT_TRUE(fs::is_symlink(made));
        EXPECT_EQ(fs::read_symlink(made).string(), c.linkTarget);
    } else if (c.entry.back() == '/') {
        EXPECT_EQ(unsigned(fs::status(made).permissions()) & 0777, 0750u);
        EXPECT_EQ(UnixTimeOf(made), kFolderTime);
    }
}

TEST_P(CreateTest, PeersFindEachKindStoredOrNamed) {
    const TCreateCase& c = GetParam();
    SCOPED_TRACE(c.fault);
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making a device needs root";
    WriteFile(dir / "src/keep.txt", Ascii("keep"));
    fs::permissions(dir / "src/keep.txt", fs::perms(0640));
    c.make(dir.Path());
    const TCommandResult one = Create(c, 1);
    EXPECT_EQ(one.exitCode, c.exitCode) << one.err;
    EXPECT_EQ(one.err, c.err);
    const TBytes written = ReadFile(dir / c.zipFile);
    std::vector<std::string> entries = Lines(Sh("bsdtar -tf " + c.zipFile).out);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, c.entries);
    if (!c.entry.empty()) ExpectPeersSeeTheEntry(c);
    if (c.keptMode) {
        EXPECT_EQ(unsigned(fs::status(dir / c.zipFile).permissions()) & 0777, c.keptMode);
    }
    // Two workers deflate ahead of the writer between the links and folders: the same archive.
    const TCommandResult two = Create(c, 2);
    EXPECT_EQ(two.exitCode, c.exitCode);
    EXPECT_EQ(two.err, c.err);
    EXPECT_TRUE(ReadFile(dir / c.zipFile) == written);
    // Nothing is left beside the archive: its temporary file went into its place.
    for (const auto& entry : fs::directory_iterator((dir / c.zipFile).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("out.zip."), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreateTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCreateCase>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace kestrune::test
