// Opening an archive for the reading commands (list, test, extract --stdout, convert) with names
// decoded as the options say, and choosing the entries the patterns select.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/ZipFileEx.h"
#include "cli/CliOptions.h"
#include "cli/EntrySelection.h"
#include "detect/NameDecoding.h"

namespace kestrune::cli {

// The choice of names the options make.
TNameDecoding NameDecodingOf(const TNameEncoding& names);

// Opens ARCHIVE for reading with names decoded as the options say; what decoded them, for listings.
TNameDecodingReport OpenForReading(TZipFileEx& zip, const std::string& archive, const TNameEncoding& names);

// The entries of zip that the options' patterns select; each pattern that matched nothing is
// reported on stderr ("kestrune-cli: <pattern>: no entry matches"), and unmatched is then not empty.
TEntrySelection::TResult SelectEntries(const TZipFileEx& zip, const TOptions& options);

// What a run over the selected entries came to.
struct TEntryRun {
    int tried = 0;
    int failed = 0;
    bool unmatchedPatterns = false;
    int ExitCode() const { return failed > 0 || unmatchedPatterns ? 1 : 0; }
};

// Opens ARCHIVE as the options say (names, password) and calls action on each selected entry in
// archive order, folders passed over when skipFolders. A failing entry is reported on its own
// line (standard output flushed first, so that the line follows what the entry wrote) and the
// next one follows; at the end "N of M entries failed" when any did.
TEntryRun ForEachSelectedEntry(const TOptions& options, bool skipFolders,
                               const std::function<void(TZipFileEx& zip, int index)>& action);

// Whether entry Index is a folder: its decoded name is empty or ends in "/" (or "\").
bool IsFolderEntry(const TZipFileEx& zip, int index);

}  // namespace kestrune::cli
