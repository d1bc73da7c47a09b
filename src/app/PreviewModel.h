// The rows of the window's preview as a table model: the view asks for the texts of the rows it
// shows, so that an archive of 65,535 entries costs the list no item and no text per entry.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "app/ArchivePreview.h"

namespace kestrune {

class TPreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { PlaceColumn, NameColumn, SizeColumn, DateColumn, EncodingColumn, ColumnCount };

    explicit TPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}
    void SetRows(std::vector<TPreviewRow> rows);
    const TPreviewRow& Row(int row) const { return rows_[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString DisplayText(const TPreviewRow& row, int column) const;
    QString ToolTip(const TPreviewRow& row, int column) const;

    std::vector<TPreviewRow> rows_;
};

}  // namespace kestrune
