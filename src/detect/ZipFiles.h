// The ways of extracting a whole archive into a destination folder: every name decoded by the
// encoding detected for it, by the family detected for the whole archive, or all names with one
// code page. Each opens the archive with its choice of names (TNameDecoding) and extracts it as
// the archive object's ExtractAll does: one worker, existing files replaced, the first failure
// thrown once every entry before it is written, nothing of the failing entry left.
#pragma once

#include <string>
#include <string_view>

#include "archive/ZipFileEx.h"
#include "detect/NameDecoding.h"
#include "detect/NameDetector.h"

namespace kestrune {

// Extracts every entry into DestinationFolder + "/" with archive-level detection of the names.
void DecompressZipFile_ArchiveDetect(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                     const TExtractProgressEvent& onProgress = {}, const TPasswordEvent& onPassword = {});

// The folder that the window and the command line extract an archive into: the destination
// with the archive's file name without its extension below it. When that name is empty, "." or
// ".." (an archive named "...zip" or ".zip"), the whole file name is taken instead, so that the
// folder always lies below the destination.
std::u16string TargetFolderOf(std::u16string_view ArchiveFileName, std::u16string_view DestinationFolder);

// Extracts every entry into DestinationFolder + "/", each name decoded by its own detected
// encoding (as UTF-8 when every entry carries the UTF-8 flag). onProgress, when given, is told
// after each block and entry; onPassword, when given, is asked for the password once, when the
// first encrypted entry is met.
void DecompressZipFile_AutoDetect(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                  const TExtractProgressEvent& onProgress = {}, const TPasswordEvent& onPassword = {});

// The same with one code page for every name, or UTF-8 for every name when IsUTF8.
void DecompressZipFile_CodePage(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                bool IsUTF8, uint16_t CodePage, const TExtractProgressEvent& onProgress = {},
                                const TPasswordEvent& onPassword = {});

}  // namespace kestrune
