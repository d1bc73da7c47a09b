#include "app/PreviewList.h"

#include <QHeaderView>
#include <algorithm>

namespace kestrune {

TPreviewList::TPreviewList(QWidget* parent) : QTreeView(parent), model_(new TPreviewModel(this)) {
    setObjectName(QStringLiteral("lvPreview"));
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(false);
}

void TPreviewList::ShowPreview(TArchivePreview preview) {
    model_->SetRows(std::move(preview.Rows));
    // The header measures the rows in view and a bounded number beyond them.
    for (int column = 0; column < TPreviewModel::ColumnCount; ++column) resizeColumnToContents(column);
}

QString TPreviewList::Text(int row, int column) const { return model_->index(row, column).data().toString(); }

std::vector<int> TPreviewList::SelectedEntries() const {
    std::vector<int> entries;
    for (const QModelIndex& row : selectionModel()->selectedRows()) entries.push_back(model_->Row(row.row()).Index);
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace kestrune
