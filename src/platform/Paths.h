// Path and file-system helpers. Paths are UTF-16 text with "/" as the delimiter; they become
// UTF-8 only when handed to the kernel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileAttributes.h"

namespace kestrune {

constexpr char16_t kPathDelim = u'/';

// Full path made lexically: relative paths resolved against the current folder, "." and ".."
// segments resolved, repeated delimiters folded; no symbolic link is followed.
std::u16string ExpandFileName(std::u16string_view path);

std::u16string IncludeTrailingPathDelimiter(std::u16string_view path);
std::u16string ExcludeTrailingPathDelimiter(std::u16string_view path);
// The part after the last "/" (the whole text when it has none).
std::u16string ExtractFileName(std::u16string_view path);
// The part before the last "/" without it; "/" for a file in the root; empty without a "/".
std::u16string ExtractFileDir(std::u16string_view path);
// The file name without folder and without the extension (cut before the last dot).
std::u16string FileNameWithoutExtension(std::u16string_view path);

bool FileExists(std::u16string_view path);       // a file that is not a folder; links followed
int64_t FileSizeOf(std::u16string_view path);    // links followed; -1 when it cannot be known
bool DirectoryExists(std::u16string_view path);  // links followed
// Creates the folder and every missing parent. Returns false when the file system refuses;
// throws EArgumentException for a path holding NUL.
bool ForceDirectories(std::u16string_view path);

// Makes the folder and every missing parent, links followed (the destination is the user's
// choice). Throws EFCreateError "ファイル "%1" を作成できません。%2" with the full path of the
// folder that cannot be made and the system's reason (a file in the way gives "Not a directory");
// EArgumentException for a path holding NUL.
void MakeFolders(std::u16string_view path);

// Puts From in To's place in one step, replacing a file there. Throws EFCreateError
// "ファイル "%1" を作成できません。%2" naming To, with the system's reason.
void RenameFile(const std::u16string& From, const std::u16string& To);
// Removes a file (a link itself, not what it points to); false when that fails.
bool DeleteFile(const std::u16string& Path);

// Throws EDirectoryNotFoundException when the current folder has no path (it was deleted).
std::u16string GetCurrentDir();

// Calls visit(relative path with "/", status) for everything below folder, depth first, in the
// order the file system lists it: a folder (its path ending in "/") right before what it holds.
// Folder itself may be a link (the user's choice); below it nothing is followed: a symbolic
// link, to a folder or not, is visited as the link itself and never entered, so that a loop of
// links cannot send the walk round, and each folder is opened from its parent's descriptor
// without following a link put in its place meanwhile. One status read per entry. Throws
// EDirectoryNotFoundException when folder is not a folder, and EFOpenError naming a folder below
// it that cannot be listed. An entry removed between the listing and its status is passed over.
// Names that are not UTF-8 on disk come with their bytes carried as Utf8ToUtf16 describes.
using TFolderEntryEvent = std::function<void(const std::u16string& relative, const TFileStatus& status)>;
void ForEachEntryBelow(std::u16string_view folder, const TFolderEntryEvent& visit);

// The target a symbolic link holds, as its bytes stand (carried as Utf8ToUtf16 describes).
// Throws EFOpenError "ファイル %1 は開けません。 %2 " when it cannot be read.
std::u16string ReadSymbolicLink(const std::u16string& path);

}  // namespace kestrune
