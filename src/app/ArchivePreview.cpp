#include "app/ArchivePreview.h"

#include "extract/DiskName.h"
#include "extract/Extraction.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace kestrune {

namespace {

TMessage FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.MessageId();
    } catch (const std::exception& e) {
        return Utf8ToUtf16(e.what());
    }
}

TPreviewRow RowOf(const TZipFileEx& archive, const TPlannedEntry& entry) {
    TPreviewRow row;
    row.Index = entry.Index;
    row.Name = std::u16string(entry.Name);
    row.Renamed = entry.Renamed;
    if (entry.Failure) row.Failure = FailureText(entry.Failure);
    const std::string place(entry.Place);
    row.Place = Utf8ToUtf16(entry.IsFolder && !place.empty() ? place + "/" : place);
    const TZipHeader& header = archive.Header(entry.Index);
    row.Size = header.UncompressedSize64;
    row.DosDateTime = header.ModifiedDateTime;
    try {
        const TEntryName name = archive.EntryName(entry.Index);
        row.Name = name.Text;
        row.Source = name.Source;
        row.CodePage = name.CodePage;
    } catch (const Exception&) {
        // The plan holds this entry's failure already.
    }
    return row;
}

}  // namespace

TArchivePreview PreviewArchive(const std::u16string& Archive, const TNameDecoding& Decoding) {
    TZipFileEx archive;
    TArchivePreview preview;
    preview.Report = OpenWithNames(archive, Archive, Decoding);
    const TExtractionPlan plan = PlanExtraction(archive, std::nullopt, false);
    for (const TPlannedEntry& entry : plan.Entries()) preview.Rows.push_back(RowOf(archive, entry));
    return preview;
}

}  // namespace kestrune
