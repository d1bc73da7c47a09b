// The one function that turns an entry's decoded name into the place it takes on disk: used by
// extraction, by its collision plan and by the window's preview, so that all three agree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct TDiskName {
    // The components below the target folder, as the bytes the file system gets (UTF-8); empty
    // for the target folder itself (a top-level "/" or a name like "a/../").
    std::vector<std::string> Components;
    bool IsFolder = false;  // the name is empty or ends in a separator: nothing to write
};

// Name: the decoded name, bytes its code page could not decode carried as U+DC80 + byte. Those
// bytes and the characters C0, DEL and C1 become "%XX" (two hex digits), so that nothing
// unprintable reaches the disk and different raw names stay different; other lone surrogates
// become "%uXXXX". "/" and "\" both separate folders; "." and ".." are resolved lexically.
// JunkPaths keeps only the last component (what follows the last separator or ":").
// Throws EZipException "zip ファイルを読み取る際にエラーが発生しました" with the reason after it,
// kind UnsafeName, when the name is rooted (a leading separator or a drive "X:"), leaves the
// target folder, or is not a folder yet ends in "." or ".." (its data would have nowhere to go),
// and when a non-empty raw name (RawNameEmpty false) comes out empty.
TDiskName DiskNameOf(std::u16string_view Name, bool RawNameEmpty, bool JunkPaths);

// The component with " (k)" before its extension: "a.txt" -> "a (2).txt", ".profile" ->
// ".profile (2)", "dir" -> "dir (2)". For the later of two different names that meet on disk.
std::string NumberedName(const std::string& component, int k);

// The components joined with "/", for messages and as a key.
std::string JoinedPath(const std::vector<std::string>& components, size_t count);

}  // namespace kestrune
