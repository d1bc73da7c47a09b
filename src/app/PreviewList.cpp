#include "app/PreviewList.h"

#include <QHeaderView>
#include <algorithm>

#include "app/Messages.h"
#include "app/VisibleText.h"
#include "platform/DosTime.h"

namespace kestrune {

namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

QTreeWidgetItem* ItemOf(const TPreviewRow& row) {
    auto* item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, row.Index);
    const QString place = !row.Failure ? VisibleText(Q(row.Place)) : QStringLiteral("-");
    item->setText(TPreviewList::PlaceColumn, place);
    item->setText(TPreviewList::NameColumn, VisibleText(Q(row.Name)));
    item->setText(TPreviewList::SizeColumn, QString::number(row.Size));
    item->setTextAlignment(TPreviewList::SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(TPreviewList::DateColumn, QString::fromStdString(DosDateTimeToIso(row.DosDateTime)));
    item->setText(TPreviewList::EncodingColumn, TPreviewList::EncodingText(row));
    if (row.Failure) item->setToolTip(TPreviewList::PlaceColumn, VisibleText(MessageText(*row.Failure)));
    if (row.Source == TNameSource::Detected)
        item->setToolTip(TPreviewList::EncodingColumn, QTreeWidget::tr("推測した文字コード"));
    return item;
}

}  // namespace

TPreviewList::TPreviewList(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("lvPreview"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHeaderLabels({tr("解凍後の名前"), tr("格納名"), tr("サイズ"), tr("更新日時"), tr("文字コード")});
    header()->setStretchLastSection(false);
}

QString TPreviewList::EncodingText(const TPreviewRow& row) {
    QString text = row.CodePage == 65001 ? QStringLiteral("UTF-8") : QString::number(row.CodePage);
    if (row.Source == TNameSource::Detected) text += QChar(kDetectedMark);
    return text;
}

void TPreviewList::ShowPreview(const TArchivePreview& preview) {
    clear();
    QList<QTreeWidgetItem*> items;
    for (const TPreviewRow& row : preview.Rows) items << ItemOf(row);
    addTopLevelItems(items);
    for (int column = 0; column < columnCount(); ++column) resizeColumnToContents(column);
}

std::vector<int> TPreviewList::SelectedEntries() const {
    std::vector<int> entries;
    for (const QTreeWidgetItem* item : selectedItems()) entries.push_back(item->data(0, Qt::UserRole).toInt());
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace kestrune
