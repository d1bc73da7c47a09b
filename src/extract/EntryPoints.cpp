// The archive object's own ways of extracting, kept for its callers: each runs one worker,
// replaces existing files without asking, and stops at the first failure in archive order,
// which it throws once every entry before it is written. Nothing of the failing entry stays.
#include "archive/ZipFileEx.h"
#include "extract/Extraction.h"
#include "platform/Paths.h"

namespace kestrune {

namespace {

TExtractionOptions EntryPointOptions(const TZipFileEx& zip, std::u16string_view path) {
    TExtractionOptions options;
    options.TargetFolder = path.empty() ? GetCurrentDir() : std::u16string(path);
    options.Overwrite = TOverwritePolicy::Always;
    options.StopAtFirstFailure = true;
    options.OnProgress = zip.OnExtractProgress();
    return options;
}

}  // namespace

void TZipFileEx::Extract(int Index, std::u16string_view Path, bool CreateSubdirs) {
    RequireReadable();
    TExtractionOptions options = EntryPointOptions(*this, Path);
    options.Selection = std::vector<int>{Index};
    options.JunkPaths = !CreateSubdirs;
    options.MakeTargetFolder = CreateSubdirs;
    ExtractArchive(*this, options);
}

void TZipFileEx::Extract(std::u16string_view FileName, std::u16string_view Path, bool CreateSubdirs) {
    Extract(IndexOf(FileName), Path, CreateSubdirs);
}

void TZipFileEx::ExtractAll(std::u16string_view Path) {
    RequireReadable();
    ExtractArchive(*this, EntryPointOptions(*this, Path));
}

void TZipFileEx::ExtractZipFile(const std::u16string& ZipFileName, const std::u16string& Path, bool IsUTF8, uint16_t CodePage,
                                const TExtractProgressEvent& OnProgress, const TPasswordEvent& OnPassword) {
    TZipFileEx zip;
    zip.SetOnExtractProgress(OnProgress);
    zip.SetOnPassword(OnPassword);
    zip.Open(ZipFileName, zmRead, IsUTF8, CodePage);
    zip.ExtractAll(Path);
    zip.Close();
}

}  // namespace kestrune
