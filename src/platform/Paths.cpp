#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace kestrune {

namespace {

std::string NativePath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) throw EArgumentException();
    return Utf16ToUtf8(path);
}

[[noreturn]] void ThrowFolderError(const std::string& native, int error) {
    throw EFCreateError(PlatformMessages::kCannotCreate, {Utf8ToUtf16(native), Utf8ToUtf16(std::strerror(error))});
}

// One folder, whose parent exists: made, or found already there (links followed).
void MakeOneFolder(const std::string& native) {
    for (;;) {
        struct stat info {};
        if (::stat(native.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) ThrowFolderError(native, ENOTDIR);
            return;
        }
        if (errno != ENOENT) ThrowFolderError(native, errno);
        // Another process may make it between the look and mkdir: then look again.
        if (::mkdir(native.c_str(), 0777) == 0) return;
        if (errno != EEXIST) ThrowFolderError(native, errno);
    }
}

bool StatIs(std::u16string_view path, mode_t kind) {
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
    struct stat info {};
    return ::stat(Utf16ToUtf8(path).c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

}  // namespace

std::u16string GetCurrentDir() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // A current folder that was deleted has no path: never stand in "/" for it.
        if (errno != ERANGE)
            throw EDirectoryNotFoundException(PlatformMessages::kPathNotFoundBecause, {Utf8ToUtf16(std::strerror(errno))});
        buffer.resize(buffer.size() * 2);
    }
    return Utf8ToUtf16(buffer.data());
}

std::u16string ExpandFileName(std::u16string_view path) {
    std::u16string joined = !path.empty() && path[0] == kPathDelim
                                ? std::u16string(path)
                                : IncludeTrailingPathDelimiter(GetCurrentDir()) + std::u16string(path);
    std::vector<std::u16string_view> segments;
    std::u16string_view rest = joined;
    while (!rest.empty()) {
        const size_t cut = rest.find(kPathDelim);
        const std::u16string_view segment = rest.substr(0, cut);
        rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
        if (segment.empty() || segment == u".") continue;
        if (segment == u"..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::u16string full;
    for (auto segment : segments) full.append(u"/").append(segment);
    const bool keepsTrailingDelim = !path.empty() && path.back() == kPathDelim && !segments.empty();
    if (full.empty() || keepsTrailingDelim) full += kPathDelim;
    return full;
}

std::u16string IncludeTrailingPathDelimiter(std::u16string_view path) {
    std::u16string result(path);
    if (result.empty() || result.back() != kPathDelim) result += kPathDelim;
    return result;
}

std::u16string ExcludeTrailingPathDelimiter(std::u16string_view path) {
    std::u16string result(path);
    if (!result.empty() && result.back() == kPathDelim) result.pop_back();
    return result;
}

std::u16string ExtractFileName(std::u16string_view path) {
    const size_t cut = path.rfind(kPathDelim);
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

std::u16string ExtractFileDir(std::u16string_view path) {
    const size_t cut = path.rfind(kPathDelim);
    if (cut == std::u16string_view::npos) return {};
    return cut == 0 ? u"/" : std::u16string(path.substr(0, cut));
}

std::u16string FileNameWithoutExtension(std::u16string_view path) {
    std::u16string name = ExtractFileName(path);
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    return name;
}

bool FileExists(std::u16string_view path) { return StatIs(path, S_IFREG); }

int64_t FileSizeOf(std::u16string_view path) {
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return -1;
    struct stat info {};
    return ::stat(Utf16ToUtf8(path).c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

bool DirectoryExists(std::u16string_view path) { return StatIs(path, S_IFDIR); }

bool ForceDirectories(std::u16string_view path) {
    const std::string native = NativePath(ExcludeTrailingPathDelimiter(path));
    if (native.empty()) return false;
    if (DirectoryExists(path)) return true;
    // Make each missing folder from the top down; an existing one is fine, a file in the way is not.
    for (size_t cut = native.find('/', 1); ; cut = native.find('/', cut + 1)) {
        const std::string prefix = native.substr(0, cut);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (cut == std::string::npos) break;
    }
    return DirectoryExists(path);
}

void MakeFolders(std::u16string_view path) {
    const std::string folder = NativePath(ExcludeTrailingPathDelimiter(ExpandFileName(path)));
    // Usually the folder is there already: one look.
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    for (size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
        MakeOneFolder(folder.substr(0, cut));
        if (cut == std::string::npos) break;
    }
}

void RenameFile(const std::u16string& From, const std::u16string& To) {
    if (::rename(NativePath(From).c_str(), NativePath(To).c_str()) != 0)
        throw EFCreateError(PlatformMessages::kCannotCreate, {ExpandFileName(To), Utf8ToUtf16(std::strerror(errno))});
}

bool DeleteFile(const std::u16string& Path) { return ::unlink(NativePath(Path).c_str()) == 0; }

namespace {

using TFolderListing = std::unique_ptr<DIR, int (*)(DIR*)>;

[[noreturn]] void ThrowOpenError(const std::u16string& path, int error) {
    // error was taken before anything else could change errno.
    throw EFOpenError(PlatformMessages::kCannotOpen, {ExpandFileName(path), Utf8ToUtf16(std::strerror(error))});
}

// A listing of the folder open as fd (taken over, also on failure); path names it in a failure.
TFolderListing ListingOf(int fd, const std::u16string& path) {
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ThrowOpenError(path, error);
    }
    return TFolderListing(dir, ::closedir);
}

// Visits what the listed folder holds, then, depth first, what its folders hold.
void WalkListing(DIR* dir, const std::u16string& root, const std::u16string& relative, const TFolderEntryEvent& visit) {
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        // A folder whose listing breaks off would silently lose the rest of its entries.
        if (const int error = errno; !entry && error != 0) ThrowOpenError(root + relative, error);
        if (!entry) return;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::u16string child = relative + Utf8ToUtf16(name);
        const std::optional<TFileStatus> status = FileStatusAt(::dirfd(dir), entry->d_name);
        if (const int error = errno; !status) {
            if (error == ENOENT) continue;  // removed since it was listed
            ThrowOpenError(root + child, error);
        }
        if (KindOf(*status) != TFileKind::Folder) {
            visit(child, *status);
            continue;
        }
        visit(child + u"/", *status);
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        WalkListing(ListingOf(fd, root + child).get(), root, child + u"/", visit);
    }
}

}  // namespace

void ForEachEntryBelow(std::u16string_view folder, const TFolderEntryEvent& visit) {
    const std::u16string root = IncludeTrailingPathDelimiter(folder);
    if (!DirectoryExists(root)) throw EDirectoryNotFoundException();
    const int fd = ::open(NativePath(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    WalkListing(ListingOf(fd, root).get(), root, u"", visit);
}

std::u16string ReadSymbolicLink(const std::u16string& path) {
    const std::string native = NativePath(path);
    std::vector<char> target(256);
    for (;;) {
        const ssize_t length = ::readlink(native.c_str(), target.data(), target.size());
        if (length < 0) ThrowOpenError(path, errno);
        // A target that fills the buffer may have been cut: ask again with more room.
        if (size_t(length) < target.size()) return Utf8ToUtf16(std::string_view(target.data(), size_t(length)));
        target.resize(target.size() * 2);
    }
}

}  // namespace kestrune
