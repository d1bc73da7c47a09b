// The one table of code-page numbers (Windows numbering) and the names people type for them:
// what --codepage and --to-codepage accept, what a listing reports as "codepage_name", and the
// list --help prints. Names compare without regard to case, and "_" counts as "-".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// The code page a name or a decimal number stands for; nullopt when it is neither a known name
// nor a number from 0 to 65535. Besides the table's names, "cpN", "windows-N" and "ibm-N" name N.
std::optional<uint16_t> CodePageByName(std::string_view name);

// The canonical name of a code page ("cp932", "euc-jp", "utf-8"), or "cpN" for a number the table
// does not name.
std::string CodePageName(uint16_t codePage);

// One row for the help text: the number, its canonical name and the other names it answers to.
struct TCodePageNames {
    uint16_t codePage;
    std::string_view canonical;
    std::vector<std::string_view> aliases;
};
std::vector<TCodePageNames> KnownCodePageNames();

}  // namespace kestrune
