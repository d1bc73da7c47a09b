// The list in which the window shows an archive's entries before they are extracted.
#pragma once

#include <QTreeWidget>
#include <vector>

#include "app/ArchivePreview.h"

namespace kestrune {

class TPreviewList : public QTreeWidget {
    Q_OBJECT

public:
    enum TColumn { PlaceColumn, NameColumn, SizeColumn, DateColumn, EncodingColumn };
    // Shown after the code page of a name whose encoding was guessed rather than stated.
    static constexpr char16_t kDetectedMark = u'*';

    explicit TPreviewList(QWidget* parent);
    void ShowPreview(const TArchivePreview& preview);
    // The archive indices of the selected rows, in archive order; empty when none is selected.
    std::vector<int> SelectedEntries() const;
    // The text of a row's encoding cell: the code page ("UTF-8" for 65001) and the mark.
    static QString EncodingText(const TPreviewRow& row);
};

}  // namespace kestrune
