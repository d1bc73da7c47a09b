// kestrune-cli with encrypted archives: --password, the prompt on a terminal, the refusal
// without either, and the listing's mark.
#include "TestSupport.h"

#include <algorithm>
#include <sstream>

namespace kestrune::test {
namespace {

const std::string kCli = KESTRUNE_CLI;
const std::filesystem::path kFixtures = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "tests/fixtures/encrypted";

class PasswordCliTest : public ::testing::Test {
protected:
    TTempDir dir;
    static std::string Fixture(const std::string& name) { return (kFixtures / name).string(); }
    std::string Dest() const { return (dir / "dest").string(); }
    // Standard input is never a terminal here, so nothing is asked.
    static TCommandResult Run(const std::string& arguments) { return RunCommand(kCli + " " + arguments + " </dev/null"); }
    void ExpectExtractedByteForByte(const std::string& stem) {
        EXPECT_EQ(ReadFile(dir / "dest" / stem / "hello.txt"), ReadFile(kFixtures / "plain/hello.txt"));
        EXPECT_EQ(ReadFile(dir / "dest" / stem / "data.bin"), ReadFile(kFixtures / "plain/data.bin"));
        EXPECT_EQ(ReadFile(dir / "dest" / stem / "表.txt"), ReadFile(kFixtures / "plain/hello.txt"));
    }
};

TEST_F(PasswordCliTest, ExtractAndTestWithThePassword) {
    const struct {
        const char* archive;
        const char* password;
    } cases[] = {
        {"zipcrypto", "secret"},
        {"aes128", "secret"},
        {"aes256", "secret"},
        {"cp932-password", "パスワード"},  // typed in UTF-8, the archive holds the CP932 form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = Fixture(std::string(c.archive) + ".zip");
        const TCommandResult extracted = Run("extract " + archive + " -d " + Dest() + " --password '" + c.password + "'");
        ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
        ExpectExtractedByteForByte(c.archive);
        const TCommandResult tested = Run("test " + archive + " --password '" + c.password + "'");
        EXPECT_EQ(tested.exitCode, 0) << tested.err;
        EXPECT_EQ(tested.out, "3 entries OK\n");
    }
}

TEST_F(PasswordCliTest, WrongOrMissingPasswordFailsAndWritesNothing) {
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"--password wrong", "パスワードが正しくありません"},
        {"", "暗号化された項目は展開できません"},  // no terminal to ask on
    };
    for (const auto& c : cases) {
        for (const char* archive : {"zipcrypto.zip", "aes256.zip"}) {
            SCOPED_TRACE(std::string(archive) + " " + c.options);
            const TCommandResult r = Run("extract " + Fixture(archive) + " -d " + Dest() + " " + c.options);
            EXPECT_EQ(r.exitCode, 1);
            // Each failing entry is named on its own line, as the workers finish them, then the count.
            std::vector<std::string> expected, lines;
            for (const char* name : {"data.bin", "hello.txt", "表.txt"}) expected.push_back("kestrune-cli: " + std::string(name) + ": " + c.message);
            std::istringstream err(r.err);
            for (std::string line; std::getline(err, line);) lines.push_back(line);
            ASSERT_EQ(lines.size(), 4u) << r.err;
            EXPECT_EQ(lines.back(), "kestrune-cli: 3 of 3 entries failed");
            lines.pop_back();
            std::sort(lines.begin(), lines.end());
            EXPECT_EQ(lines, expected);
            EXPECT_EQ(TreeOf(dir / "dest"), std::vector<std::string>{});
            // test names each entry that failed.
            const TCommandResult tested = Run("test " + Fixture(archive) + " " + c.options);
            EXPECT_EQ(tested.exitCode, 1);
            EXPECT_NE(tested.err.find("kestrune-cli: hello.txt: " + std::string(c.message)), std::string::npos) << tested.err;
        }
    }
}

// On a terminal the password is asked once, without echo, and then used for every entry.
TEST_F(PasswordCliTest, AsksOnATerminalWithoutEcho) {
    const std::string answer = std::string(KESTRUNE_SOURCE_DIR) + "/tests/cli/answer-prompt.py";
    const TCommandResult r = RunCommand(answer + " 'Password: ' secret " + kCli + " extract " + Fixture("aes128.zip") +
                                        " -d " + Dest() + " --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("Password: "), 0u) << r.out;
    EXPECT_EQ(r.out.find("Password: ", 1), std::string::npos) << r.out;  // once for three entries
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    ExpectExtractedByteForByte("aes128");
}

// Ctrl-C at the prompt ends the program with the terminal's echo given back. The shell's trap
// keeps it alive to ask the terminal afterwards; the command itself gets the default action.
TEST_F(PasswordCliTest, CtrlCAtThePromptGivesTheEchoBack) {
    const std::string answer = std::string(KESTRUNE_SOURCE_DIR) + "/tests/cli/answer-prompt.py";
    const std::string script = "trap 'echo interrupted' INT; " + kCli + " extract " + Fixture("aes128.zip") + " -d " +
                               Dest() + "; echo exit=\\$?; stty -a";
    const TCommandResult r = RunCommand(answer + " 'Password: ' \"$(printf '\\003')\" /bin/sh -c \"" + script + "\"");
    EXPECT_NE(r.out.find("exit=130"), std::string::npos) << r.out;  // ended by SIGINT
    EXPECT_NE(r.out.find(" echo "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("-echo "), std::string::npos) << r.out;
    EXPECT_EQ(TreeOf(dir / "dest"), std::vector<std::string>{});
}

TEST_F(PasswordCliTest, ListingMarksEncryptedEntries) {
    const TCommandResult json = Run("list " + Fixture("sjis-names.zip") + " --codepage 932 --json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"name\": \"資料/\", \"raw_name_hex\": \"8e9197bf2f\", \"flag\": 0, \"codepage\": 932, "
                            "\"codepage_name\": \"cp932\", \"name_source\": \"manual\", \"method\": 0, \"method_name\": \"Stored\", \"encrypted\": false"),
              std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"name\": \"表.txt\", \"raw_name_hex\": \"955c2e747874\", \"flag\": 9, \"codepage\": 932, "
                            "\"codepage_name\": \"cp932\", \"name_source\": \"manual\", \"method\": 8, \"method_name\": \"Deflated\", \"encrypted\": true"),
              std::string::npos) << json.out;
    // WinZip AES: method 99 ("Unknown" by the table of names) in the header, the data's own
    // method in the table.
    const TCommandResult aes = Run("list " + Fixture("aes128.zip") + " --json");
    EXPECT_NE(aes.out.find("\"method\": 99, \"method_name\": \"Unknown\", \"encrypted\": true"), std::string::npos)
        << aes.out;
    const TCommandResult table = Run("list " + Fixture("aes128.zip"));
    EXPECT_NE(table.out.find("Deflated   encrypted  2024-03-01T12:34:56  hello.txt\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Stored     encrypted  2024-03-01T12:34:56  data.bin\n"), std::string::npos) << table.out;
}

}  // namespace
}  // namespace kestrune::test
