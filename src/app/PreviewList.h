// The list in which the window shows an archive's entries before they are extracted.
#pragma once

#include <QTreeView>
#include <vector>

#include "app/PreviewModel.h"

namespace kestrune {

class TPreviewList : public QTreeView {
    Q_OBJECT

public:
    explicit TPreviewList(QWidget* parent);
    void ShowPreview(TArchivePreview preview);
    void Clear() { model_->SetRows({}); }
    // The archive indices of the selected rows, in archive order; empty when none is selected.
    std::vector<int> SelectedEntries() const;
    // The rows shown, and the text of one cell (a TPreviewModel::TColumn) as the list shows it.
    int RowCount() const { return model_->rowCount(); }
    QString Text(int row, int column) const;

private:
    TPreviewModel* model_;
};

}  // namespace kestrune
