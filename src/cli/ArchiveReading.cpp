#include "cli/ArchiveReading.h"

#include <cstdio>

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

bool IsFolderEntry(const TZipFileEx& zip, int index) {
    const std::u16string name = zip.FileName(index);
    return name.empty() || name.back() == u'/' || name.back() == u'\\';
}

}  // namespace kestrune::cli
