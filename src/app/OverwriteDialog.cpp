#include "app/OverwriteDialog.h"

#include <QPushButton>

#include "app/Messages.h"
#include "app/VisibleText.h"

namespace kestrune {

TOverwriteDialog::TOverwriteDialog(const TOverwriteQuestion& Question, QWidget* parent)
    : QMessageBox(QMessageBox::Question, ApplicationTitle(), QString(), QMessageBox::NoButton, parent) {
    setTextFormat(Qt::PlainText);  // names are shown as they are, never as markup
    setText(tr("次のファイルは既に存在します。上書きしますか?") + QStringLiteral("\n\n") +
            VisibleText(QString::fromStdU16String(Question.Path)));
    btnYes = addButton(tr("上書き"), QMessageBox::YesRole);
    btnNo = addButton(tr("スキップ"), QMessageBox::NoRole);
    btnAll = addButton(tr("すべて上書き"), QMessageBox::YesRole);
    btnNone = addButton(tr("すべてスキップ"), QMessageBox::NoRole);
    btnAbort = addButton(tr("中止"), QMessageBox::RejectRole);
    setDefaultButton(btnNo);  // Return never replaces a file unasked
    setEscapeButton(btnAbort);
}

TOverwriteAnswer TOverwriteDialog::Answer() const {
    const QAbstractButton* clicked = clickedButton();
    if (clicked == btnYes) return TOverwriteAnswer::Yes;
    if (clicked == btnNo) return TOverwriteAnswer::No;
    if (clicked == btnAll) return TOverwriteAnswer::All;
    if (clicked == btnNone) return TOverwriteAnswer::None;
    return TOverwriteAnswer::Abort;
}

TOverwriteAnswer TOverwriteDialog::Ask(QWidget* parent, const TOverwriteQuestion& Question) {
    TOverwriteDialog dialog(Question, parent);
    dialog.exec();
    return dialog.Answer();
}

}  // namespace kestrune
