// The window speaks Japanese under a Japanese locale and under C/POSIX, English under any other
// language, as gettext would choose the language of messages.
#include <QFileDialog>
#include <map>

#include "WindowFixture.h"
#include "app/Application.h"
#include "translation/Language.h"

namespace kestrune::test {
namespace {

TApplication& Application() { return *static_cast<TApplication*>(qApp); }

TEST(LanguageTest, ChosenFromTheEnvironmentAsGettextChoosesIt) {
    const struct {
        const char* why;
        std::map<std::string, std::string> environment;
        TLanguage expected;
    } rows[] = {
        {"nothing set is C", {}, TLanguage::Japanese},
        {"C", {{"LC_ALL", "C"}}, TLanguage::Japanese},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, TLanguage::Japanese},
        {"POSIX", {{"LC_MESSAGES", "POSIX"}}, TLanguage::Japanese},
        {"Japanese", {{"LANG", "ja_JP.UTF-8"}}, TLanguage::Japanese},
        {"Japanese without territory", {{"LANG", "ja"}}, TLanguage::Japanese},
        {"American English", {{"LANG", "en_US.UTF-8"}}, TLanguage::English},
        {"any other language is English too", {{"LANG", "de_DE.UTF-8"}}, TLanguage::English},
        {"a modifier", {{"LANG", "sr_RS@latin"}}, TLanguage::English},
        {"LC_ALL before LANG", {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, TLanguage::Japanese},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, TLanguage::English},
        {"LC_ALL before LC_MESSAGES", {{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, TLanguage::Japanese},
        {"LANGUAGE's first entry", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja:en"}}, TLanguage::Japanese},
        {"LANGUAGE over a Japanese locale", {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en_GB:ja"}}, TLanguage::English},
        {"LANGUAGE counts for nothing under C", {{"LC_ALL", "C"}, {"LANGUAGE", "en"}}, TLanguage::Japanese},
        {"LANGUAGE counts for nothing under C.UTF-8", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "de"}}, TLanguage::Japanese},
        {"an empty LC_ALL is not set", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, TLanguage::English},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const TEnvironment environment = [&](const char* name) {
            const auto value = row.environment.find(name);
            return value == row.environment.end() ? std::string() : value->second;
        };
        EXPECT_EQ(MessageLanguage(environment), row.expected);
    }
}

// The window made in one language, with every text; the language of the test run afterwards.
class EnglishWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        before_ = Application().Language();
        Application().SetLanguage(TLanguage::English);
    }
    void TearDown() override {
        Application().SetLanguage(before_);
        WindowTest::TearDown();
    }
    TLanguage before_ = TLanguage::Japanese;
};

TEST_F(EnglishWindowTest, EveryTextIsEnglish) {
    auto form = Show();
    const std::pair<QWidget*, QString> captions[] = {
        {form->lblSrcFile, "ZIP file:"},
        {form->lblDstDir, "Extract to:"},
        {form->lblCodepage, "Code page:"},
        {form->rbAutoDetect, "Detect the encoding of the names in the ZIP file"},
        {form->rbManual, "Choose the encoding of the names in the ZIP file"},
        {form->chbUTF8, "UTF-8"},
        {form->btnDecompress, "Extract"},
        {form->btnClose, "Close"},
        {form->btnSrcFile, "..."},
    };
    for (const auto& [control, caption] : captions) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->property("text").toString(), caption);
        EXPECT_LE(control->sizeHint().width(), control->width());
    }
    EXPECT_EQ(form->windowTitle(), "Kestrune");
    EXPECT_EQ(form->edCodepage->text(), "932");
    EXPECT_EQ(form->OpenDialog1->nameFilters(), (QStringList{"ZIP files (*.zip)", "All files (*)"}));

    WriteFile(dir / "a.zip", BuildArchive({}));
    WriteFile(dir / "blocker", Ascii("a file"));
    form->edSrcFile->setText(Path("missing.zip"));
    Click(form->btnDecompress);
    form->edSrcFile->setText(Path("a.zip"));
    form->edDstDir->setText(Path("blocker"));
    Click(form->btnDecompress);
    form->edDstDir->setText(Path("out"));
    Click(form->btnDecompress);
    EXPECT_EQ(Texts(), (QStringList{"The file does not exist", "The destination folder is not valid",
                                     "Extraction is complete"}));
}

// The language this process chose at start from its environment: Japanese in the suite's
// environment (LC_ALL=C.UTF-8), and what KESTRUNE_EXPECTED_LANGUAGE says where CMake runs this
// test under other locales.
TEST_F(WindowTest, TheProcessSpeaksTheLanguageOfItsEnvironment) {
    const QString expected = qEnvironmentVariable("KESTRUNE_EXPECTED_LANGUAGE", "ja");
    ASSERT_TRUE(expected == "ja" || expected == "en");
    EXPECT_EQ(Application().Language(), expected == "ja" ? TLanguage::Japanese : TLanguage::English);
    auto form = Show();
    EXPECT_EQ(form->btnDecompress->text(), expected == "ja" ? "解凍" : "Extract");
}

}  // namespace
}  // namespace kestrune::test
