#include "app/FileDialogs.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QCompleter>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

namespace kestrune {

namespace {

// Name, size, type and date columns side by side without cutting one.
constexpr QSize kDialogSize(780, 480);

// The name edit's completion list is a top-level popup of its own, which the dialog does not
// own. A Return that accepts the dialog reaches the edit through that popup, and the dialog
// closes while the key is still being handled; the completer hides its popup only when the edit
// has lost focus by then, which the window system reports only later. The list would stay
// floating over the window until the next click, so it goes when the dialog does.
void HideCompletionWhenFinished(QFileDialog& dialog) {
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] {
        for (const QCompleter* completer : dialog.findChildren<QCompleter*>())
            if (QAbstractItemView* popup = completer->popup()) popup->hide();
    });
}

// The dialog sizes its columns for English samples ("mp3Folder" for the type), which cuts
// Japanese titles and texts such as "平文テキスト". Every column but the name, which takes what is
// left, follows the width of its title and its widest text, also as types and sizes arrive late
// or the file type changes what is listed.
void FitColumnsToTheirTexts(QFileDialog& dialog) {
    for (const QTreeView* view : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = view->header();
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

void Prepare(QFileDialog& dialog) {
    dialog.resize(kDialogSize);
    FitColumnsToTheirTexts(dialog);
    HideCompletionWhenFinished(dialog);
}

}  // namespace

QFileDialog* CreateOpenDialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    dialog->setNameFilters({QCoreApplication::translate("kestrune", "zip ファイル (*.zip)"),
                             QCoreApplication::translate("kestrune", "すべてのファイル (*)")});
    dialog->selectNameFilter(dialog->nameFilters().first());
    dialog->setFileMode(QFileDialog::AnyFile);  // one file; a typed name need not exist
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    Prepare(*dialog);
    return dialog;
}

std::unique_ptr<QFileDialog> CreateFolderBrowser(QWidget* parent, const QString& startFolder) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
                       QFileDialog::ReadOnly);  // no "new folder" button
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir()) dialog->setDirectory(startFolder);
    Prepare(*dialog);
    return dialog;
}

}  // namespace kestrune
