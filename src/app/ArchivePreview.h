// An archive's entries as an extraction would write them, for the window's list: the place on disk
// (escapes and "(2)" renames included, from the extraction's own plan), the decoded name, size,
// date and how the name was decoded. Read through an archive object of its own, never the one an
// extraction uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "detect/NameDecoding.h"
#include "platform/Message.h"

namespace kestrune {

struct TPreviewRow {
    int Index = 0;
    std::u16string Place;    // below the target folder, "/"-separated; a folder ends in "/"
    std::u16string Name;     // the decoded name
    std::optional<TMessage> Failure;  // why it would not be written
    uint64_t Size = 0;
    uint32_t DosDateTime = 0;
    TNameSource Source = TNameSource::Manual;
    uint16_t CodePage = 0;
    bool Renamed = false;    // it meets an earlier name and takes " (k)"
};

struct TArchivePreview {
    std::vector<TPreviewRow> Rows;  // in archive order
    TNameDecodingReport Report;     // what decoded the names
};

// Opening failures pass (EFOpenError, EZipException, EEncodingError for an unknown code page).
TArchivePreview PreviewArchive(const std::u16string& Archive, const TNameDecoding& Decoding);

}  // namespace kestrune
