// Names in the window's messages are shown, never applied: characters that would reorder, hide
// or break the text appear as escapes, and their harmless neighbours stay as they are.
#include <QLabel>
#include <QMessageBox>

#include "ModalWatcher.h"
#include "WindowFixture.h"
#include "app/Application.h"
#include "app/PasswordDialog.h"
#include "app/VisibleText.h"
#include "archive/ZipRecords.h"

namespace kestrune::test {
namespace {

TEST(VisibleTextTest, EscapesWhatWouldActAndKeepsItsNeighbours) {
    const struct {
        char16_t in;
        const char* shown;  // nullptr: shown as it is
    } rows[] = {
        {0x0000, "\\x00"},   {0x0009, "\\x09"},   {0x000A, "\\x0a"},   {0x001B, "\\x1b"},   {0x001F, "\\x1f"},
        {0x0020, nullptr},   {0x007E, nullptr},   {0x007F, "\\x7f"},   {0x0080, "\\u0080"}, {0x009B, "\\u009b"},
        {0x009F, "\\u009f"}, {0x00A0, nullptr},   {0x061B, nullptr},   {0x061C, "\\u061c"}, {0x061D, nullptr},
        {0x200A, nullptr},   {0x200B, "\\u200b"}, {0x200D, "\\u200d"}, {0x200F, "\\u200f"}, {0x2010, nullptr},
        {0x2029, nullptr},   {0x202A, "\\u202a"}, {0x202E, "\\u202e"}, {0x202F, nullptr},   {0x205F, nullptr},
        {0x2060, "\\u2060"}, {0x2066, "\\u2066"}, {0x2069, "\\u2069"}, {0x206A, nullptr},   {0xFEFE, nullptr},
        {0xFEFF, "\\ufeff"}, {0xFF0E, nullptr},   {0x8868, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.in));
        const QString name = QStringLiteral("a") + QChar(row.in) + QStringLiteral("表.txt");
        const QString expected = row.shown ? "a" + QString::fromLatin1(row.shown) + "表.txt" : name;
        EXPECT_EQ(VisibleText(name), expected);
        EXPECT_EQ(VisibleText(VisibleText(name)), expected);  // escaping again changes nothing
    }
    // "txt.exe" reversed into "exe.txt" on screen, in order as stored.
    EXPECT_EQ(VisibleText(QString::fromUtf16(u"photo\u202Etxt.exe")), "photo\\u202etxt.exe");
}

TEST_F(WindowTest, AnErrorHoldingANameShowsItsControlsAsEscapes) {
    TApplication::Guard([] { throw EZipException(u"ファイル \"/tmp/x\u202Etxt.exe\" を作成できません。\nNo such file"); });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, TMessageKind::Error);
    EXPECT_EQ(messages[0].text, "ファイル \"/tmp/x\\u202etxt.exe\" を作成できません。\\x0aNo such file");
}

TEST_F(WindowTest, ThePasswordDialogShowsTheArchiveNameAsText) {
    auto form = Show();
    QString shown;
    TModalWatcher watcher([&](QDialog& dialog) {
        const auto* dialogBox = qobject_cast<TPasswordDialog*>(&dialog);
        shown = dialogBox->lblPassword->text();
        EXPECT_EQ(dialogBox->lblPassword->textFormat(), Qt::PlainText);
        dialog.reject();
    });
    EXPECT_FALSE(TPasswordDialog::Ask(form.get(), QString::fromUtf16(u"<b>\u202Eb.zip")));
    EXPECT_EQ(shown, "<b>\\u202eb.zip は暗号化されています。パスワードを入力してください:");
}

TEST(MessageBoxTextTest, MarkupInATextIsShownAsItIs) {
    const std::unique_ptr<QMessageBox> box = CreateMessageBox(TMessageKind::Error, "<b>x</b>.zip", nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace kestrune::test
