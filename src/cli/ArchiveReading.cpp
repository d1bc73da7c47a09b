#include "cli/ArchiveReading.h"

#include <cstdio>

#include "cli/Commands.h"
#include "cli/PasswordSource.h"
#include "detect/ZipFiles.h"
#include "platform/DisplayText.h"

namespace kestrune::cli {

uint16_t ArchiveCodePage(const TNameEncoding& names) { return names.CodePage.value_or(TEncoding::ANSI().CodePage()); }

TNameReport OpenForReading(TZipFileEx& zip, const std::string& archive, const TNameEncoding& names) {
    const uint16_t codePage = ArchiveCodePage(names);
    zip.Open(Utf8ToUtf16(archive), zmRead, names.Utf8, codePage);
    if (!names.Automatic()) return {"manual", names.Utf8 ? uint16_t(65001) : codePage ? codePage : TEncoding::ANSI().CodePage()};
    if (names.Detection == TDetection::Name) {
        InstallNameDetection(zip, TNameDetection::PerName);
        return {"name", std::nullopt};
    }
    return {"archive", InstallNameDetection(zip, TNameDetection::PerArchive)->Family()};
}

TEntrySelection::TResult SelectEntries(const TZipFileEx& zip, const TOptions& options) {
    const TEntrySelection selection(options.Patterns, options.Excludes);
    const TEntrySelection::TResult result = selection.Select(selection.SelectsAll() ? std::vector<std::u16string>(size_t(zip.FileCount()))
                                                                                     : zip.FileNames());
    for (const std::string& pattern : result.unmatched)
        std::fprintf(stderr, "kestrune-cli: %s: no entry matches\n", DisplayText(Utf8ToUtf16(pattern)).c_str());
    return result;
}

TEntryRun ForEachSelectedEntry(const TOptions& options, bool skipFolders,
                               const std::function<void(TZipFileEx& zip, int index)>& action) {
    TZipFileEx zip;
    zip.SetOnPassword(PasswordSource(options));
    OpenForReading(zip, options.Archive, options.Names);
    const TEntrySelection::TResult selection = SelectEntries(zip, options);
    TEntryRun run;
    run.unmatchedPatterns = !selection.unmatched.empty();
    for (int i = 0; i < zip.FileCount(); ++i) {
        if (!selection.selected[size_t(i)] || (skipFolders && IsFolderEntry(zip, i))) continue;
        ++run.tried;
        try {
            action(zip, i);
        } catch (Exception& e) {
            ++run.failed;
            std::fflush(stdout);
            if (e.Subject().empty()) e.SetSubject(zip.FileName(i));
            std::fprintf(stderr, "%s\n", FailureLine(e).c_str());
        }
    }
    zip.Close();
    if (run.failed > 0) std::fprintf(stderr, "kestrune-cli: %d of %d entries failed\n", run.failed, run.tried);
    return run;
}

bool IsFolderEntry(const TZipFileEx& zip, int index) {
    const std::u16string name = zip.FileName(index);
    return name.empty() || name.back() == u'/' || name.back() == u'\\';
}

}  // namespace kestrune::cli
