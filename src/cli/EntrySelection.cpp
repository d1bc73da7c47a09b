#include "cli/EntrySelection.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "platform/Text.h"

namespace kestrune::cli {

namespace {

// The text in normal form C, by code point. A lone surrogate (a byte no encoding decoded) stays
// as it is: it can only be matched by `?`, `*` or the same byte in the pattern.
std::u32string NormalizedCodePoints(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString source(false, text.data(), int32_t(text.size()));
    icu::UnicodeString normal = U_SUCCESS(status) ? nfc->normalize(source, status) : source;
    if (U_FAILURE(status)) normal = source;
    std::u32string points;
    for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) points += char32_t(normal.char32At(i));
    return points;
}

// Matches text[t] against the set that starts after the "[" at pattern[p]; returns the index
// after its "]", or npos when the set is not closed (then "[" is an ordinary character).
size_t MatchSet(std::u32string_view pattern, size_t p, char32_t c, bool& matched) {
    size_t i = p + 1;
    const bool negated = i < pattern.size() && (pattern[i] == U'!' || pattern[i] == U'^');
    if (negated) ++i;
    bool found = false;
    for (bool first = true; i < pattern.size() && (first || pattern[i] != U']'); first = false) {
        const char32_t low = pattern[i];
        if (i + 2 < pattern.size() && pattern[i + 1] == U'-' && pattern[i + 2] != U']') {
            found = found || (c >= low && c <= pattern[i + 2]);
            i += 3;
        } else {
            found = found || c == low;
            ++i;
        }
    }
    if (i >= pattern.size()) return std::u32string_view::npos;
    matched = found != negated;
    return i + 1;
}

bool IsSeparator(char32_t c) { return c == U'/' || c == U'\\'; }

}  // namespace

// Iterative matching with one remembered star: linear for patterns with one `*`, and never
// exponential (each star restarts at most once per text position).
bool MatchesPattern(std::u32string_view pattern, std::u32string_view text) {
    size_t p = 0, t = 0, starP = std::u32string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            bool matched = pattern[p] == U'?' || pattern[p] == text[t];
            size_t next = p + 1;
            if (pattern[p] == U'[') {
                const size_t after = MatchSet(pattern, p, text[t], matched);
                if (after != std::u32string_view::npos) next = after;
                else matched = text[t] == U'[';
            }
            if (matched) {
                p = next;
                ++t;
                continue;
            }
        }
        if (starP == std::u32string_view::npos) return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

size_t TEntrySelection::TResult::Count() const {
    size_t count = 0;
    for (bool s : selected) count += s;
    return count;
}

TEntrySelection::TEntrySelection(const std::vector<std::string>& includes, const std::vector<std::string>& excludes)
    : includes_(Compile(includes)), excludes_(Compile(excludes)) {}

std::vector<TEntrySelection::TPattern> TEntrySelection::Compile(const std::vector<std::string>& patterns) {
    std::vector<TPattern> compiled;
    for (const std::string& typed : patterns) {
        std::u32string form = NormalizedCodePoints(Utf8ToUtf16(typed));
        // "docs/" names the folder as "docs" does.
        while (form.size() > 1 && IsSeparator(form.back())) form.pop_back();
        compiled.push_back({typed, std::move(form)});
    }
    return compiled;
}

bool TEntrySelection::Selects(const TPattern& pattern, const std::u32string& name) {
    if (MatchesPattern(pattern.form, name)) return true;
    for (size_t i = 0; i < name.size(); ++i)
        if (IsSeparator(name[i]) && MatchesPattern(pattern.form, std::u32string_view(name).substr(0, i))) return true;
    return false;
}

TEntrySelection::TResult TEntrySelection::Select(const std::vector<std::u16string>& names) const {
    TResult result;
    result.selected.assign(names.size(), includes_.empty());
    std::vector<bool> used(includes_.size(), false);
    for (size_t n = 0; n < names.size(); ++n) {
        if (SelectsAll()) break;
        const std::u32string name = NormalizedCodePoints(names[n]);
        for (size_t k = 0; k < includes_.size(); ++k)
            if (Selects(includes_[k], name)) used[k] = true, result.selected[n] = true;
        if (!result.selected[n]) continue;
        for (const TPattern& exclude : excludes_)
            if (Selects(exclude, name)) result.selected[n] = false;
    }
    for (size_t k = 0; k < includes_.size(); ++k)
        if (!used[k]) result.unmatched.push_back(includes_[k].typed);
    return result;
}

}  // namespace kestrune::cli
