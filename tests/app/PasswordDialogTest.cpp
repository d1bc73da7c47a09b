// The window with encrypted archives: the password dialog is driven as a user would, by typing
// into it and pressing its buttons.
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "TestSupport.h"
#include "app/Messages.h"
#include "app/PasswordDialog.h"
#include "app/Unit1.h"

namespace kestrune::test {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "tests/fixtures/encrypted";

class PasswordDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageSink([this](TMessageKind kind, const QString& text) { messages.push_back({kind, text}); });
    }
    void TearDown() override { SetMessageSink({}); }

    // Extracts the archive into the test's folder "dest" through the window.
    void ExtractThroughTheWindow(const std::filesystem::path& archive) {
        TForm1 form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.edSrcFile->setText(QString::fromStdString(archive.string()));
        form.edDstDir->setText(QString::fromStdString((dir / "dest").string()));
        QTest::mouseClick(form.btnDecompress, Qt::LeftButton);
    }

    // Every password dialog that opens from now on is answered: the password typed and OK
    // pressed, or Cancel pressed when there is none. The dialog runs its own event loop, in
    // which the poll finds it; what it showed is kept for the test to look at.
    void AnswerDialogs(std::optional<QString> password) {
        answer = std::move(password);
        if (poll.isActive()) return;
        QObject::connect(&poll, &QTimer::timeout, [this] { AnswerWhenOpen(); });
        poll.start(10);
    }

    void AnswerWhenOpen() {
        auto* dialog = qobject_cast<TPasswordDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || answering) return;
        answering = true;  // typing below runs events, in which the poll must not answer again
        ++dialogsShown;
        label = dialog->lblPassword->text();
        hidesCharacters = dialog->edPassword->echoMode() == QLineEdit::Password;
        if (answer) {
            // Committed as an input method commits what was typed, Japanese included.
            QInputMethodEvent typed;
            typed.setCommitString(*answer);
            QApplication::sendEvent(dialog->edPassword, &typed);
            QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        }
        answering = false;
    }

    std::vector<QString> Texts(TMessageKind kind) const {
        std::vector<QString> texts;
        for (const auto& [k, text] : messages)
            if (k == kind) texts.push_back(text);
        return texts;
    }

    TTempDir dir;
    std::vector<std::pair<TMessageKind, QString>> messages;
    std::optional<QString> answer;
    QTimer poll;  // stops when the test ends
    bool answering = false;
    int dialogsShown = 0;
    QString label;
    bool hidesCharacters = false;
};

TEST_F(PasswordDialogTest, RightPasswordIsAskedOnceAndExtracts) {
    const struct {
        const char* stem;
        QString password;
    } cases[] = {
        {"aes128", QStringLiteral("secret")},
        {"cp932-password", QStringLiteral("パスワード")},  // the archive holds its CP932 form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        messages.clear();
        dialogsShown = 0;
        AnswerDialogs(c.password);
        ExtractThroughTheWindow(kFixtures / (std::string(c.stem) + ".zip"));
        EXPECT_EQ(dialogsShown, 1);  // three encrypted entries, one question
        EXPECT_TRUE(hidesCharacters);
        EXPECT_TRUE(label.startsWith(QString::fromStdString(std::string(c.stem) + ".zip "))) << label.toStdString();
        EXPECT_EQ(Texts(TMessageKind::Error), std::vector<QString>{});
        EXPECT_EQ(Texts(TMessageKind::Information), std::vector<QString>{QStringLiteral("解凍が完了しました")});
        const std::filesystem::path out = dir / "dest" / c.stem;
        EXPECT_EQ(ReadFile(out / "hello.txt"), ReadFile(kFixtures / "plain/hello.txt"));
        EXPECT_EQ(ReadFile(out / "data.bin"), ReadFile(kFixtures / "plain/data.bin"));
        EXPECT_EQ(ReadFile(out / "表.txt"), ReadFile(kFixtures / "plain/hello.txt"));
    }
}

TEST_F(PasswordDialogTest, CancelOrAWrongPasswordStopsWithAMessageAndWritesNothing) {
    const struct {
        std::optional<QString> answer;
        QString message;
    } cases[] = {
        {std::nullopt, QStringLiteral("暗号化された項目は展開できません")},
        {QStringLiteral("wrong"), QStringLiteral("パスワードが正しくありません")},
        {QStringLiteral("パスワード"), QStringLiteral("パスワードが正しくありません")},  // its CP932 form is tried too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or(QStringLiteral("Cancel")).toStdString());
        messages.clear();
        dialogsShown = 0;
        std::filesystem::remove_all(dir / "dest");
        AnswerDialogs(c.answer);
        ExtractThroughTheWindow(kFixtures / "zipcrypto.zip");
        EXPECT_EQ(dialogsShown, 1);
        EXPECT_EQ(Texts(TMessageKind::Error), std::vector<QString>{c.message});
        EXPECT_EQ(Texts(TMessageKind::Information), std::vector<QString>{});  // no completion message
        EXPECT_EQ(TreeOf(dir / "dest/zipcrypto"), std::vector<std::string>{});
    }
}

// A dialog opened wrongly would run its event loop, in which the poll answers and counts it.
TEST_F(PasswordDialogTest, PlainArchiveAsksNothing) {
    AnswerDialogs(QStringLiteral("unused"));
    TArchiveContents contents;
    contents.entries.push_back({Ascii("plain.txt"), Ascii("plain"), 8});
    WriteFile(dir / "plain.zip", BuildArchive(contents));
    ExtractThroughTheWindow(dir / "plain.zip");
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(ReadFile(dir / "dest/plain/plain.txt"), Ascii("plain"));
}

}  // namespace
}  // namespace kestrune::test
