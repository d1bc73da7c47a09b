// kill -9 and Ctrl-C in the middle of an entry: nothing appears under the entry's name and the
// file it would have replaced is untouched. The entry is large enough that the signal always
// arrives while it is written: the test waits until the program holds the entry's unnamed file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"

extern char** environ;

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

const std::string kCli = KESTRUNE_CLI;
constexpr char kPrecious[] = "precious old contents";

// Whether the process holds a file it is writing in folder (an unnamed file shows as
// "<folder>/#<inode> (deleted)").
bool WritesInto(pid_t pid, const fs::path& folder) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.starts_with(folder.string() + "/#")) return true;
    }
    return false;
}

class SignalTest : public ::testing::Test {
protected:
    TTempDir dir;

    // Starts the extraction, waits until it writes the entry, sends the signal; the exit status.
    int ExtractAndSignal(int signal) {
        const std::string archive = (dir / "big.zip").string(), dest = (dir / "dest").string();
        std::vector<std::string> arguments = {kCli, "extract", archive, "-d", dest, "--quiet"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!WritesInto(pid, dir / "dest/big") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_TRUE(WritesInto(pid, dir / "dest/big")) << "the entry was never seen being written";
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

TEST_F(SignalTest, AKilledOrInterruptedRunLeavesTheOldFileAndNothingElse) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("victim.txt"), TBytes(size_t(128) << 20, 'z'), 8});
    WriteFile(dir / "big.zip", BuildArchive(contents));
    for (const int signal : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(signal == SIGKILL ? "kill -9" : "Ctrl-C");
        fs::remove_all(dir / "dest");
        WriteFile(dir / "dest/big/victim.txt", Ascii(kPrecious));
        const int status = ExtractAndSignal(signal);
        if (signal == SIGKILL) EXPECT_TRUE(WIFSIGNALED(status));
        else EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_EQ(ReadFile(dir / "dest/big/victim.txt"), Ascii(kPrecious));
        EXPECT_EQ(TreeOf(dir / "dest"), (std::vector<std::string>{"big/", "big/victim.txt"}));
    }
}

}  // namespace
}  // namespace kestrune::test
