// Where an entry's decoded name lands below the destination: the guard against names that
// would leave it. A pure function of its inputs: it touches neither the archive nor the disk.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

struct TEntryPath {
    std::u16string FullPath;  // without a trailing "/"; the destination itself for a top-level folder
    bool IsFolder = false;    // the name is empty or ends in a separator: nothing to write
};

// Name: the entry's decoded name, where "/" and "\" both separate folders. Root: the destination
// as a full path without a trailing "/". Without CreateSubdirs only the name's last component is
// kept (what follows the last separator or ":").
// Throws EArgumentException "パスに無効な文字が含まれています" when Root or the name holds NUL, and
// EZipException "zip ファイルを読み取る際にエラーが発生しました" when the name is rooted (a leading
// separator or a drive "X:"), resolves outside Root, or is not a folder yet ends in "." or ".."
// (such a name can only stand for a folder, so its data would have nowhere to go).
TEntryPath ResolveEntryPath(std::u16string_view Name, std::u16string_view Root, bool CreateSubdirs);

}  // namespace kestrune
