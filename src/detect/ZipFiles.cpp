#include "detect/ZipFiles.h"

#include "platform/Paths.h"

namespace kestrune {

namespace {

void Decompress(const std::u16string& archive, const std::u16string& destination, const TNameDecoding& names,
                const TExtractProgressEvent& onProgress, const TPasswordEvent& onPassword) {
    TZipFileEx zip;
    zip.SetOnPassword(onPassword);
    zip.SetOnExtractProgress(onProgress);
    OpenWithNames(zip, archive, names);
    zip.ExtractAll(IncludeTrailingPathDelimiter(destination));
    zip.Close();
}

}  // namespace

void DecompressZipFile_ArchiveDetect(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                     const TExtractProgressEvent& onProgress, const TPasswordEvent& onPassword) {
    Decompress(ArchiveFileName, DestinationFolder, TNameDecoding::PerArchive(), onProgress, onPassword);
}

std::u16string TargetFolderOf(std::u16string_view ArchiveFileName, std::u16string_view DestinationFolder) {
    std::u16string name = FileNameWithoutExtension(ArchiveFileName);
    if (name.empty() || name == u"." || name == u"..") name = ExtractFileName(ArchiveFileName);
    return IncludeTrailingPathDelimiter(DestinationFolder) + name;
}

void DecompressZipFile_AutoDetect(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                  const TExtractProgressEvent& onProgress, const TPasswordEvent& onPassword) {
    Decompress(ArchiveFileName, DestinationFolder, TNameDecoding::PerName(), onProgress, onPassword);
}

void DecompressZipFile_CodePage(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                bool IsUTF8, uint16_t CodePage, const TExtractProgressEvent& onProgress,
                                const TPasswordEvent& onPassword) {
    Decompress(ArchiveFileName, DestinationFolder, IsUTF8 ? TNameDecoding::Utf8() : TNameDecoding::Manual(CodePage),
               onProgress, onPassword);
}

}  // namespace kestrune
