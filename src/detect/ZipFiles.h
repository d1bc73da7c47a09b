// Per-name encoding choice and the two ways of extracting a whole archive: every name decoded
// by the encoding detected for it, or all names with one code page.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "archive/ZipFileEx.h"
#include "detect/ArchiveDetector.h"

namespace kestrune {

// The per-name detector's answer for these raw name bytes: DetectCodePage, with bytes that pass
// the UTF-8 bit-pattern scan without being well-formed UTF-8 scored as Japanese instead.
int32_t DetectNameCodePage(const TBytes& bytes);

// The encoding for a code-page answer: its low 16 bits, or defaultCodePage when they are zero.
// Throws EEncodingError for -2 (code page 65534 does not exist).
std::unique_ptr<TEncoding> GetAnswerEncoding(int32_t answer, uint16_t defaultCodePage);

// The encoding that decodes these raw name bytes, by DetectNameCodePage; defaultCodePage when the
// detector's answer has zero low bits. Throws EEncodingError "コード ページが無効です" for bytes
// that fit no text form (the answer -2 asks for code page 65534, which does not exist).
std::unique_ptr<TEncoding> GetNameEncoding(const TBytes& bytes, uint16_t defaultCodePage);

// The per-name callback: forwards to GetNameEncoding.
TBytesToStringEncodingEvent MakeNameEncodingCallback();

// Automatic decoding of names: each name alone (the window's), or in the light of every name of
// the archive (the command line's default).
enum class TNameDetection { PerName, PerArchive };

// The archive-level callback: the same shape as the per-name one, answering from the detector.
TBytesToStringEncodingEvent MakeArchiveEncodingCallback(std::shared_ptr<const TArchiveNameDetector> detector);

// Installs automatic decoding on an archive open for reading. PerArchive first reads every stored
// name and returns the detector (whose Family a front end reports); PerName returns nullptr.
std::shared_ptr<const TArchiveNameDetector> InstallNameDetection(TZipFileEx& zip, TNameDetection detection);

// Extracts every entry into DestinationFolder + "/" with archive-level detection of the names.
void DecompressZipFile_ArchiveDetect(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                     const TExtractProgressEvent& onProgress = {}, const TPasswordEvent& onPassword = {});

// The folder that the window and the command line extract an archive into: the destination
// with the archive's file name without its extension below it. When that name is empty, "." or
// ".." (an archive named "...zip" or ".zip"), the whole file name is taken instead, so that the
// folder always lies below the destination.
std::u16string TargetFolderOf(std::u16string_view ArchiveFileName, std::u16string_view DestinationFolder);

// Extracts every entry into DestinationFolder + "/", each name decoded by its own detected
// encoding (as UTF-8 when every entry carries the UTF-8 flag). Failures pass unchanged; entries
// extracted before stay. onProgress, when given, is told after each block and entry; onPassword,
// when given, is asked for the password once, when the first encrypted entry is met.
void DecompressZipFile_AutoDetect(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                  const TExtractProgressEvent& onProgress = {}, const TPasswordEvent& onPassword = {});

// The same with one code page for every name, or UTF-8 for every name when IsUTF8.
void DecompressZipFile_CodePage(const std::u16string& ArchiveFileName, const std::u16string& DestinationFolder,
                                bool IsUTF8, uint16_t CodePage, const TExtractProgressEvent& onProgress = {},
                                const TPasswordEvent& onPassword = {});

}  // namespace kestrune
