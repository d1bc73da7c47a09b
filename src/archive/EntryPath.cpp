#include "archive/EntryPath.h"

#include <algorithm>

#include "archive/ZipRecords.h"
#include "platform/Paths.h"

namespace kestrune {

namespace {

// Rooted on either system: "/x", "\x" (already turned into "/"), or a drive "C:" in front.
bool IsRootedName(std::u16string_view name) {
    return (!name.empty() && name[0] == kPathDelim) || (name.size() >= 2 && name[1] == u':');
}

std::u16string_view LastComponent(std::u16string_view name) {
    const size_t cut = name.find_last_of(u"/:");
    return cut == std::u16string_view::npos ? name : name.substr(cut + 1);
}

bool HasNul(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }

// Whether fullPath is root itself or lies below it. Compared case-sensitively: Linux file
// systems are, and folding case would let "../OUT/x" escape "out/".
bool LiesWithin(std::u16string_view fullPath, std::u16string_view root) {
    if (fullPath == root) return true;
    return fullPath.size() > root.size() && fullPath.compare(0, root.size(), root) == 0 && fullPath[root.size()] == kPathDelim;
}

[[noreturn]] void Refuse() { throw EZipException(ZipMessages::kReadError); }

}  // namespace

TEntryPath ResolveEntryPath(std::u16string_view Name, std::u16string_view Root, bool CreateSubdirs) {
    std::u16string name(Name);
    std::replace(name.begin(), name.end(), u'\\', kPathDelim);
    const std::u16string relative(CreateSubdirs ? std::u16string_view(name) : LastComponent(name));
    // NUL cannot stand in a path: the kernel would read the name only up to it.
    if (HasNul(Root) || HasNul(relative)) throw EArgumentException();
    // A rooted name would stand alone instead of below the destination: refused like "..".
    if (IsRootedName(relative)) Refuse();

    TEntryPath result;
    result.IsFolder = relative.empty() || relative.back() == kPathDelim;
    if (!result.IsFolder) {
        const std::u16string_view last = LastComponent(relative);
        if (last == u"." || last == u"..") Refuse();
    }
    // Resolved lexically against the destination, the path must stay below it.
    result.FullPath = ExcludeTrailingPathDelimiter(
        relative.empty() ? std::u16string(Root) : ExpandFileName(IncludeTrailingPathDelimiter(Root) + relative));
    if (!LiesWithin(result.FullPath, Root)) Refuse();
    return result;
}

}  // namespace kestrune
