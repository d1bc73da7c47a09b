// Which entries a command takes: shell-style patterns against the names as `list` prints them
// (decoded), as unzip, bsdtar and 7-Zip take them. Both sides are compared in Unicode normal form
// C, so a name stored decomposed (as macOS writes it) matches a pattern typed composed; case
// counts. `*` matches any run of characters, "/" included (as in unzip), `?` any one character,
// `[...]` one of a set ("[a-c]", "[!x]" or "[^x]" for any but x). A pattern also selects
// everything below a folder it matches: "docs" takes "docs/" and "docs/a.txt".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::cli {

class TEntrySelection {
public:
    // Patterns in UTF-8, as typed. No includes: every entry not excluded is selected.
    TEntrySelection(const std::vector<std::string>& includes, const std::vector<std::string>& excludes);

    struct TResult {
        std::vector<bool> selected;               // per name, in the order given
        std::vector<std::string> unmatched;       // include patterns that matched no name, as typed
        size_t Count() const;
    };
    // Selects among the decoded names of an archive's entries. Safe to call from several threads.
    TResult Select(const std::vector<std::u16string>& names) const;

    bool SelectsAll() const { return includes_.empty() && excludes_.empty(); }

private:
    struct TPattern {
        std::string typed;
        std::u32string form;  // NFC, by code point
    };
    static std::vector<TPattern> Compile(const std::vector<std::string>& patterns);
    // Whether the pattern matches the name or one of the folders it lies in.
    static bool Selects(const TPattern& pattern, const std::u32string& name);

    std::vector<TPattern> includes_;
    std::vector<TPattern> excludes_;
};

// Whether pattern (by code point) matches the whole of text, by the rules above.
bool MatchesPattern(std::u32string_view pattern, std::u32string_view text);

}  // namespace kestrune::cli
