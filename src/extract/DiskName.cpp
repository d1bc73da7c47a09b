#include "extract/DiskName.h"

#include <algorithm>
#include <cstdio>

#include "archive/ZipRecords.h"
#include "platform/Text.h"

namespace kestrune {

namespace {

bool IsControl(char16_t unit) { return unit < 0x20 || unit == 0x7F || (unit >= 0x80 && unit <= 0x9F); }
bool IsLoneSurrogate(std::u16string_view name, size_t at) {
    const char16_t unit = name[at];
    if (unit >= 0xD800 && unit <= 0xDBFF)
        return at + 1 >= name.size() || name[at + 1] < 0xDC00 || name[at + 1] > 0xDFFF;
    return unit >= 0xDC00 && unit <= 0xDFFF && (at == 0 || name[at - 1] < 0xD800 || name[at - 1] > 0xDBFF);
}

std::u16string Hex(const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return Utf8ToUtf16(text);
}

// What must not reach the disk as it is: a byte carried undecoded, a control character, a lone
// surrogate; and "\\", a separator that becomes "/".
bool NeedsEscape(std::u16string_view name, size_t at) {
    const char16_t unit = name[at];
    return unit == u'\\' || IsEscapedByte(unit) || IsControl(unit) || IsLoneSurrogate(name, at);
}

std::u16string EscapedName(std::u16string_view name) {
    // Nearly every name needs nothing: what comes before the first unit to escape is copied as it is.
    size_t first = 0;
    while (first < name.size() && !NeedsEscape(name, first)) ++first;
    std::u16string out(name.substr(0, first));
    if (first == name.size()) return out;
    out.reserve(name.size());
    for (size_t at = first; at < name.size(); ++at) {
        const char16_t unit = name[at];
        if (!NeedsEscape(name, at)) out += unit;
        else if (unit == u'\\') out += u'/';
        else if (IsEscapedByte(unit)) out += Hex("%%%02X", EscapedByte(unit));
        else if (IsControl(unit)) out += Hex("%%%02X", unit);
        else out += Hex("%%u%04X", unit);  // a lone surrogate
    }
    return out;
}

[[noreturn]] void Refuse(const char16_t* reason) {
    EZipException failure(ZipMessages::kReadErrorBecause, {TMessage::Id(reason)});
    failure.SetKind(TFailureKind::UnsafeName);
    throw failure;
}

// A rooted name would stand alone instead of below the target folder.
bool IsRooted(std::u16string_view name) { return (!name.empty() && name[0] == u'/') || (name.size() >= 2 && name[1] == u':'); }

std::u16string_view LastComponent(std::u16string_view name) {
    const size_t cut = name.find_last_of(u"/:");
    return cut == std::u16string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

TDiskName DiskNameOf(std::u16string_view Name, bool RawNameEmpty, bool JunkPaths) {
    const std::u16string escaped = EscapedName(Name);
    TDiskName result;
    result.IsFolder = escaped.empty() || escaped.back() == u'/';
    if (!RawNameEmpty && escaped.empty()) Refuse(u"名前が空になります");
    if (JunkPaths && result.IsFolder) return result;
    const std::u16string_view relative = JunkPaths ? LastComponent(escaped) : std::u16string_view(escaped);
    if (IsRooted(relative)) Refuse(u"絶対パスの名前です");
    std::vector<std::u16string_view> parts;
    parts.reserve(size_t(std::count(relative.begin(), relative.end(), u'/')) + 1);
    for (size_t at = 0; at <= relative.size();) {
        const size_t end = std::min(relative.find(u'/', at), relative.size());
        const std::u16string_view part = relative.substr(at, end - at);
        const bool last = end == relative.size();
        if ((part == u".." || part == u".") && last && !result.IsFolder) Refuse(u"フォルダーにしかなれない名前にデータがあります");
        if (part == u"..") {
            if (parts.empty()) Refuse(u"展開先の外に出る名前です");
            parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    if (!result.IsFolder && parts.empty()) Refuse(u"名前が空になります");
    result.Components.reserve(parts.size());
    for (const std::u16string_view part : parts) result.Components.push_back(Utf16ToUtf8(part));
    return result;
}

std::string NumberedName(const std::string& component, int k) {
    const size_t dot = component.rfind('.');
    const std::string suffix = " (" + std::to_string(k) + ")";
    if (dot == std::string::npos || dot == 0) return component + suffix;
    return component.substr(0, dot) + suffix + component.substr(dot);
}

std::string JoinedPath(const std::vector<std::string>& components, size_t count) {
    std::string path;
    for (size_t i = 0; i < count && i < components.size(); ++i) {
        if (i > 0) path += '/';
        path += components[i];
    }
    return path;
}

}  // namespace kestrune
