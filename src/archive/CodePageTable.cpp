#include "archive/CodePageTable.h"

#include <unicode/ucnv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

namespace {

constexpr bool IsPrintableAscii(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// Widens the run of printable ASCII that starts `from` (folders, extensions, digits) into `to`,
// eight bytes at a time where it can; returns the run's length.
size_t WidenPrintableRun(const uint8_t* from, size_t count, char16_t* to) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i));
        // 20–7E less 20 is 00–5E; every other byte lands above 5E, compared without sign.
        const __m128i shifted = _mm_sub_epi8(eight, _mm_set1_epi8(0x20));
        const __m128i printable = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(0x5E)), shifted);
        if ((_mm_movemask_epi8(printable) & 0xFF) != 0xFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(eight, zero));
    }
#endif
    for (; i < count && IsPrintableAscii(from[i]); ++i) to[i] = from[i];
    return i;
}

// The one UTF-16 unit that ICU decodes these bytes to, or nothing when they are not exactly one
// character of the page (illegal, unmapped, cut short, or more than one unit).
std::optional<char16_t> DecodeOne(UConverter& converter, const char* bytes, int32_t length) {
    char16_t units[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(&converter);
    const int32_t count = ucnv_toUChars(&converter, units, 4, bytes, length, &status);
    if (U_FAILURE(status) || count != 1) return std::nullopt;
    return units[0];
}

// Stateless pages whose characters are one or two bytes long.
bool HasOnlyOneAndTwoByteCharacters(const UConverter& converter) {
    const UConverterType type = ucnv_getType(&converter);
    return ucnv_getMaxCharSize(&converter) <= 2 && (type == UCNV_SBCS || type == UCNV_DBCS || type == UCNV_MBCS);
}

}  // namespace

TCodePageTable::TCodePageTable(std::unique_ptr<UConverter, void (*)(UConverter*)> converter)
    : converter_(std::move(converter)) {
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        if (const auto unit = DecodeOne(*converter_, &byte, 1)) {
            singles_[size_t(b)] = *unit;
            isSingle_.set(size_t(b));
        }
        if (IsPrintableAscii(uint8_t(b)) && singles_[size_t(b)] != char16_t(b)) printableAsciiIsItself_ = false;
    }
}

TIcuConverterName TCodePageTable::Find(const char* icuName) {
    struct TFound {
        bool Opens = false;
        std::unique_ptr<TCodePageTable> Table;
    };
    static std::mutex lock;
    static std::map<std::string, TFound, std::less<>> found;
    const std::lock_guard guard(lock);
    auto at = found.find(std::string_view(icuName));
    if (at == found.end()) {
        TFound page;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(icuName, &status), ucnv_close);
        page.Opens = U_SUCCESS(status) && converter != nullptr;
        if (page.Opens && HasOnlyOneAndTwoByteCharacters(*converter)) {
            ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            if (U_SUCCESS(status)) page.Table = std::make_unique<TCodePageTable>(std::move(converter));
        }
        at = found.emplace(icuName, std::move(page)).first;
    }
    if (!at->second.Opens) return {};
    return {at->first.c_str(), at->second.Table.get()};
}

const TCodePageTable::TRow& TCodePageTable::MakeRow(uint8_t lead) const {
    const std::lock_guard guard(rowsLock_);
    if (const TRow* row = rows_[lead].load(std::memory_order_relaxed)) return *row;
    auto row = std::make_unique<TRow>();
    for (int trail = 0; trail < 256; ++trail) {
        const char pair[2] = {char(lead), char(trail)};
        // U+0000 never comes from a pair, so it can stand for "not a character".
        (*row)[size_t(trail)] = DecodeOne(*converter_, pair, 2).value_or(u'\0');
    }
    rows_[lead].store(row.get(), std::memory_order_release);
    ownedRows_[lead] = std::move(row);
    return *ownedRows_[lead];
}

// Names are short: they are decoded on the stack and then copied once into a string of their
// exact length, which a short name keeps within the string itself.
bool TCodePageTable::Decode(std::span<const uint8_t> bytes, std::u16string& out) const {
    constexpr size_t kOnStack = 512;
    std::array<char16_t, kOnStack> onStack;
    std::u16string onHeap;
    char16_t* to = onStack.data();
    if (bytes.size() > kOnStack) {
        onHeap.resize(bytes.size());
        to = onHeap.data();
    }
    const std::optional<size_t> length = DecodeInto(bytes, to);
    if (!length) return false;
    if (to == onHeap.data()) {
        onHeap.resize(*length);
        out = std::move(onHeap);
    } else {
        out.assign(to, *length);
    }
    return true;
}

std::optional<size_t> TCodePageTable::DecodeInto(std::span<const uint8_t> bytes, char16_t* to) const {
    const char16_t* const start = to;
    const size_t size = bytes.size();
    for (size_t i = 0; i < size;) {
        const uint8_t b = bytes[i];
        if (printableAsciiIsItself_ && IsPrintableAscii(b)) {
            const size_t run = WidenPrintableRun(bytes.data() + i, size - i, to);
            i += run;
            to += run;
        } else if (isSingle_[b]) {
            *to++ = singles_[b];
            ++i;
        } else {
            if (i + 1 == size) return std::nullopt;
            const char16_t unit = RowOf(b)[bytes[i + 1]];
            if (unit == u'\0') return std::nullopt;
            *to++ = unit;
            i += 2;
        }
    }
    return size_t(to - start);
}

}  // namespace kestrune
