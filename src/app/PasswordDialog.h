// The small dialog in which the window asks for the password of an archive's encrypted entries.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace kestrune {

class TPasswordDialog : public QDialog {
    Q_OBJECT

public:
    TPasswordDialog(const QString& archiveName, QWidget* parent);

    // Asks modally over parent; the password's bytes as typed (UTF-8), or nullopt on Cancel.
    static std::optional<std::string> Ask(QWidget* parent, const QString& archiveName);

    QLabel* lblPassword = nullptr;
    QLineEdit* edPassword = nullptr;  // shows no characters
    QDialogButtonBox* buttons = nullptr;
};

}  // namespace kestrune
