#include "archive/CodePages.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kestrune {

namespace {

struct TCodePageRow {
    uint16_t codePage;
    std::string_view canonical;
    std::array<std::string_view, 4> aliases;  // unused places stay empty
};

// Canonical names follow the IANA/WHATWG spelling where one exists and "cpN" otherwise. Where two
// numbers share a common name, the name goes to the number detection answers (EUC-JP is 20932).
constexpr TCodePageRow kCodePages[] = {
    {437, "cp437", {"ibm437", "dos-437"}},
    {850, "cp850", {"ibm850"}},
    {852, "cp852", {"ibm852"}},
    {866, "cp866", {"ibm866"}},
    {874, "windows-874", {"tis-620"}},
    {932, "cp932", {"shift-jis", "sjis", "windows-31j", "ms932"}},
    {936, "gbk", {"cp936", "gb2312"}},
    {949, "cp949", {"uhc", "ks-c-5601-1987"}},
    {950, "big5", {"cp950"}},
    {1200, "utf-16le", {}},
    {1201, "utf-16be", {}},
    {1250, "windows-1250", {}},
    {1251, "windows-1251", {}},
    {1252, "windows-1252", {"latin1"}},
    {1253, "windows-1253", {}},
    {1254, "windows-1254", {}},
    {1255, "windows-1255", {}},
    {1256, "windows-1256", {}},
    {1257, "windows-1257", {}},
    {1258, "windows-1258", {}},
    {10001, "macjapanese", {"x-mac-japanese"}},
    {12000, "utf-32le", {}},
    {12001, "utf-32be", {}},
    {20127, "us-ascii", {"ascii"}},
    {20866, "koi8-r", {}},
    {20932, "euc-jp", {"eucjp"}},
    {21866, "koi8-u", {}},
    {28592, "iso-8859-2", {}},
    {28595, "iso-8859-5", {}},
    {28597, "iso-8859-7", {}},
    {50220, "iso-2022-jp", {"jis"}},
    {50221, "csiso2022jp", {}},
    {50222, "iso-2022-jp-sio", {}},
    {51932, "cp51932", {}},
    {51949, "euc-kr", {}},
    {54936, "gb18030", {}},
    {65000, "utf-7", {}},
    {65001, "utf-8", {"utf8"}},
};

// Lower case, "_" as "-": "Shift_JIS" and "shift-jis" are one name.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = c == '_' ? '-' : (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return folded;
}

std::optional<uint16_t> Number(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
    return uint16_t(value);
}

// "cp932", "windows-1251", "ibm-866" and "ibm866" as the number they carry.
std::optional<uint16_t> NumberedForm(std::string_view folded) {
    for (std::string_view prefix : {"cp", "windows-", "ibm-", "ibm"})
        if (folded.starts_with(prefix)) return Number(folded.substr(prefix.size()));
    return std::nullopt;
}

}  // namespace

std::optional<uint16_t> CodePageByName(std::string_view name) {
    if (const auto number = Number(name)) return number;
    const std::string folded = Folded(name);
    for (const TCodePageRow& row : kCodePages) {
        if (folded == row.canonical) return row.codePage;
        if (std::find(row.aliases.begin(), row.aliases.end(), folded) != row.aliases.end() && !folded.empty())
            return row.codePage;
    }
    return NumberedForm(folded);
}

std::string CodePageName(uint16_t codePage) {
    for (const TCodePageRow& row : kCodePages)
        if (row.codePage == codePage) return std::string(row.canonical);
    return "cp" + std::to_string(codePage);
}

std::vector<TCodePageNames> KnownCodePageNames() {
    std::vector<TCodePageNames> names;
    for (const TCodePageRow& row : kCodePages) {
        TCodePageNames entry{row.codePage, row.canonical, {}};
        for (std::string_view alias : row.aliases)
            if (!alias.empty()) entry.aliases.push_back(alias);
        names.push_back(std::move(entry));
    }
    return names;
}

}  // namespace kestrune
