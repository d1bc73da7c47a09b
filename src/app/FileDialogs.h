// The window's two standard dialogs: the file-open dialog that picks the archive and the folder
// browser that picks the destination. Both are Qt's own dialogs, large enough that the columns of
// their listing show whole.
#pragma once

#include <QFileDialog>
#include <memory>

namespace kestrune {

// The archive's file-open dialog, owned by parent: "zip ファイル (*.zip)" selected first, then
// "すべてのファイル"; one file, which need not exist; no title or start folder of its own.
QFileDialog* CreateOpenDialog(QWidget* parent);

// The destination's folder browser, modal over parent, without a title or a button for new
// folders, starting in startFolder when that is a folder.
std::unique_ptr<QFileDialog> CreateFolderBrowser(QWidget* parent, const QString& startFolder);

}  // namespace kestrune
