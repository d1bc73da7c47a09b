// `kestrune --version` and `--help` answer without a display: the real program is run with no
// display to open and a platform that would need one.
#include <regex>

#include "TestSupport.h"
#include "app/CommandLine.h"

namespace kestrune::test {
namespace {

TCommandResult RunWithoutDisplay(const std::string& arguments) {
    return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + std::string(KESTRUNE_WINDOW) + " " +
                      arguments);
}

TEST(CommandLineTest, VersionAndHelpPrintAndExitWithoutADisplay) {
    const TCommandResult version = RunWithoutDisplay("--version");
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_TRUE(std::regex_match(version.out, std::regex("kestrune [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    EXPECT_EQ(version.out, std::string("kestrune ") + KESTRUNE_VERSION + "\n");
    for (const char* help : {"--help", "-h"}) {
        const TCommandResult shown = RunWithoutDisplay(help);
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.out.rfind("Usage: kestrune [ARCHIVE]\n", 0), 0u) << shown.out;
        EXPECT_EQ(shown.err, "");
    }
    // Anything else is the archive, and then a display is needed: the platform cannot start.
    const TCommandResult window = RunWithoutDisplay("--versions");
    EXPECT_NE(window.exitCode, 0);
    EXPECT_EQ(window.out, "");
}

TEST(CommandLineTest, OnlyTheExactFirstArgumentCounts) {
    const auto answer = [](std::vector<const char*> argv) { return CommandLineAnswer(int(argv.size()), argv.data()); };
    EXPECT_FALSE(answer({"kestrune"}));
    EXPECT_FALSE(answer({"kestrune", "a.zip", "--version"}));
    EXPECT_FALSE(answer({"kestrune", "--Version"}));
    EXPECT_FALSE(answer({"kestrune", " --help"}));
    EXPECT_TRUE(answer({"kestrune", "--version", "a.zip"}));
    EXPECT_TRUE(answer({"kestrune", "--help"}));
}

}  // namespace
}  // namespace kestrune::test
