// The question the window asks before an extraction replaces an existing file.
#pragma once

#include <QMessageBox>

#include "extract/Extraction.h"

namespace kestrune {

class TOverwriteDialog : public QMessageBox {
    Q_OBJECT

public:
    TOverwriteDialog(const TOverwriteQuestion& Question, QWidget* parent);

    // Asks modally over parent. Closing the dialog stops the extraction, as 中止 does.
    static TOverwriteAnswer Ask(QWidget* parent, const TOverwriteQuestion& Question);
    TOverwriteAnswer Answer() const;

    QPushButton* btnYes = nullptr;      // 上書き
    QPushButton* btnNo = nullptr;       // スキップ
    QPushButton* btnAll = nullptr;      // すべて上書き
    QPushButton* btnNone = nullptr;     // すべてスキップ
    QPushButton* btnAbort = nullptr;    // 中止
};

}  // namespace kestrune
