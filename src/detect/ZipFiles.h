// Per-name encoding choice and the two ways of extracting a whole archive: every name decoded
// by the encoding detected for it, or all names with one code page.
#pragma once

#include <memory>
#include <string>

#include "archive/ZipFileEx.h"

namespace kestrune {

// The encoding that decodes these raw name bytes, by DetectCodePage; defaultCodePage when the
// detector's answer has zero low bits. Throws EEncodingError "コード ページが無効です" for bytes
// that fit no text form (the answer -2 asks for code page 65534, which does not exist).
std::unique_ptr<TEncoding> GetNameEncoding(const TBytes& bytes, uint16_t defaultCodePage);

// The per-name callback: forwards to GetNameEncoding.
TBytesToStringEncodingEvent MakeNameEncodingCallback();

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
