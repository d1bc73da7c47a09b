// How often automatic detection decodes a name right: archive-level detection (--detect archive)
// against per-name detection (--detect name, the window's), on archives whose names are built
// from Debian's word lists the way real file names look: one to three words with digits and an
// extension, some in shared folders, every name with non-ASCII characters.
//   Japanese  mecab-ipadic nouns; CP932, EUC-JP, ISO-2022-JP, UTF-8; of the CP932 names at least
//             a fifth carry half-width katakana, and half of those are well-formed UTF-8 by accident
//   Chinese   mecab-ipadic nouns made of ideographs only, as GBK and as Big5 can hold them (Debian 12
//             ships no Chinese phrase list as text)
//   Korean    hunspell-ko, CP949        Russian  hunspell-ru, CP866, CP1251, KOI8-R
//   Western   wngerman and wfrench, CP437, CP850, CP1252
// Names are encoded by ICU's own converters, so the truth does not come from the engine.
//
//   eval_name_detection [SEED...]   (default: 2026 and 4711; the first is the tuning seed)
//
// Prints a Markdown table per seed: for each kind of archive, the share of names decoded right
// and of archives whose every name is right, in both modes; then names per second of each decision.
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>

#include <array>
#include <ctime>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/Encoding.h"
#include "detect/ArchiveDetector.h"
#include "detect/Detectors.h"
#include "detect/ZipFiles.h"

using namespace kestrune;

namespace {

// --- ICU, independently of the engine ---------------------------------------------------------

struct TConverter {
    explicit TConverter(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        converter = ucnv_open(name, &status);
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU has no converter ") + name);
        // Characters the encoding lacks must fail, not become substitutes.
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    ~TConverter() { ucnv_close(converter); }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    // Empty when the text has a character the encoding lacks.
    std::optional<TBytes> Encode(const std::u16string& text) const {
        std::string out(text.size() * 8 + 16, '\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(converter);
        const int32_t length = ucnv_fromUChars(converter, out.data(), int32_t(out.size()), text.data(), int32_t(text.size()), &status);
        if (U_FAILURE(status)) return std::nullopt;
        return TBytes(out.begin(), out.begin() + length);
    }
    std::optional<std::u16string> Decode(const std::string& bytes) const {
        std::u16string out(bytes.size() * 2 + 16, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t length = ucnv_toUChars(converter, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &status);
        if (U_FAILURE(status)) return std::nullopt;
        out.resize(size_t(length));
        return out;
    }

    UConverter* converter = nullptr;
};

enum TEncodingKind { kCp932, kEucJp, kIso2022Jp, kUtf8, kGbk, kBig5, kCp949, kCp866, kCp1251, kKoi8R, kCp437, kCp850, kCp1252, kKinds };
const char* const kKindNames[kKinds] = {"CP932", "EUC-JP", "ISO-2022-JP", "UTF-8", "GBK", "Big5", "CP949",
                                        "CP866", "CP1251", "KOI8-R", "CP437", "CP850", "CP1252"};
const char* const kIcuNames[kKinds] = {"windows-932", "EUC-JP", "ISO_2022,locale=ja,version=3", "UTF-8", "windows-936-2000",
                                       "windows-950-2000", "windows-949-2000", "ibm-866", "windows-1251", "KOI8-R",
                                       "ibm-437", "ibm-850", "windows-1252"};
enum TLanguage { kJapanese, kChinese, kKorean, kRussian, kWestern, kLanguages };
constexpr TLanguage kLanguageOf[kKinds] = {kJapanese, kJapanese, kJapanese, kJapanese, kChinese, kChinese, kKorean,
                                           kRussian, kRussian, kRussian, kWestern, kWestern, kWestern};

class TEncoders {
public:
    TEncoders() {
        for (int k = 0; k < kKinds; ++k) converters_[k] = std::make_unique<TConverter>(kIcuNames[k]);
    }
    std::optional<TBytes> Encode(TEncodingKind kind, const std::u16string& text) const { return converters_[kind]->Encode(text); }
    // The text survives every Japanese encoding unchanged.
    bool EveryEncodingKeeps(const std::u16string& text) const {
        for (int k = 0; k < kKinds; ++k) {
            if (kLanguageOf[k] != kJapanese) continue;
            const auto& converter = converters_[k];
            const auto bytes = converter->Encode(text);
            if (!bytes) return false;
            const auto back = converter->Decode(std::string(bytes->begin(), bytes->end()));
            if (!back || *back != text) return false;
        }
        return true;
    }

private:
    std::unique_ptr<TConverter> converters_[kKinds];
};

// Full-width katakana to the half-width forms, by way of ICU's compatibility mappings.
class THalfWidth {
public:
    THalfWidth() {
        UErrorCode status = U_ZERO_ERROR;
        nfkc_ = unorm2_getNFKCInstance(&status);
        nfd_ = unorm2_getNFDInstance(&status);
        for (char16_t half = 0xFF66; half <= 0xFF9D; ++half) {
            char16_t full[4];
            const int32_t n = unorm2_normalize(nfkc_, &half, 1, full, 4, &status);
            if (n == 1) fullToHalf_[full[0]] = half;
        }
    }
    std::u16string Of(const std::u16string& text) const {
        UErrorCode status = U_ZERO_ERROR;
        std::u16string decomposed(text.size() * 3 + 4, u'\0');
        decomposed.resize(size_t(unorm2_normalize(nfd_, text.data(), int32_t(text.size()), decomposed.data(),
                                                  int32_t(decomposed.size()), &status)));
        std::u16string out;
        for (char16_t c : decomposed) {
            if (c == 0x3099) out += u'\uFF9E';       // voiced sound mark
            else if (c == 0x309A) out += u'\uFF9F';  // semi-voiced sound mark
            else if (c == u'ー') out += u'\uFF70';
            else if (auto found = fullToHalf_.find(c); found != fullToHalf_.end()) out += found->second;
            else out += c;
        }
        // Recompose whatever stayed full-width (hiragana with marks, kanji are unchanged).
        std::u16string composed(out.size() * 2 + 4, u'\0');
        composed.resize(size_t(unorm2_normalize(unorm2_getNFCInstance(&status), out.data(), int32_t(out.size()),
                                                composed.data(), int32_t(composed.size()), &status)));
        return composed;
    }

private:
    const UNormalizer2* nfkc_ = nullptr;
    const UNormalizer2* nfd_ = nullptr;
    std::map<char16_t, char16_t> fullToHalf_;
};

// --- The word list and the names ----------------------------------------------------------------

bool AllIn(const std::u16string& word, char16_t from, char16_t to) {
    for (char16_t c : word)
        if (c < from || c > to) return false;
    return !word.empty();
}

struct TWordLists {
    std::array<std::vector<std::u16string>, kLanguages> words;
    std::vector<std::u16string> katakana;  // Japanese words in katakana only, for half-width names
};

void ReadIpadic(const std::filesystem::path& folder, const TEncoders& encoders, TWordLists& lists) {
    TConverter euc("EUC-JP");  // the dictionary's sources are EUC-JP
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("Noun", 0) == 0 && entry.path().extension() == ".csv") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            const auto word = euc.Decode(line.substr(0, line.find(',')));
            if (!word || word->empty() || word->size() > 8) continue;
            if (AllIn(*word, 0x4E00, 0x9FFF) && word->size() >= 2 && word->size() <= 4) lists.words[kChinese].push_back(*word);
            if (!AllIn(*word, 0x3000, 0xFFEF) || !encoders.EveryEncodingKeeps(*word)) continue;
            lists.words[kJapanese].push_back(*word);
            if (AllIn(*word, 0x30A1, 0x30FC) && word->size() <= 4) lists.katakana.push_back(*word);
        }
    }
}

// Words of a UTF-8 list (one a line, hunspell's "/flags" cut off) whose letters `keep` accepts.
template <typename Keep>
void ReadList(const char* path, size_t shortest, size_t longest, Keep keep, std::vector<std::u16string>& words) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // hunspell-ko keeps its syllables decomposed into jamo: compose them.
        const std::u16string decomposed = Utf8ToUtf16(line.substr(0, line.find('/')));
        UErrorCode status = U_ZERO_ERROR;
        std::u16string word(decomposed.size() + 4, u'\0');
        word.resize(size_t(unorm2_normalize(unorm2_getNFCInstance(&status), decomposed.data(), int32_t(decomposed.size()),
                                            word.data(), int32_t(word.size()), &status)));
        if (U_FAILURE(status)) continue;
        if (word.size() < shortest || word.size() > longest) continue;
        bool ok = true;
        for (char16_t c : word) ok = ok && keep(c);
        if (ok) words.push_back(word);
    }
}

TWordLists ReadWordLists(const TEncoders& encoders) {
    TWordLists lists;
    ReadIpadic("/usr/share/mecab/dic/ipadic", encoders, lists);
    ReadList("/usr/share/hunspell/ko.dic", 1, 6, [](char16_t c) { return c >= 0xAC00 && c <= 0xD7A3; }, lists.words[kKorean]);
    ReadList("/usr/share/hunspell/ru_RU.dic", 3, 12,
             [](char16_t c) { return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451; }, lists.words[kRussian]);
    const auto latin = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
    };
    ReadList("/usr/share/dict/ngerman", 3, 14, latin, lists.words[kWestern]);
    ReadList("/usr/share/dict/french", 3, 14, latin, lists.words[kWestern]);
    return lists;
}

bool HasNonAscii(const std::u16string& text) {
    for (char16_t c : text)
        if (c >= 0x80) return true;
    return false;
}

class TNameMaker {
public:
    TNameMaker(const TWordLists& lists, const THalfWidth& halfWidth, const TEncoders& encoders, uint32_t seed)
        : lists_(lists), halfWidth_(halfWidth), encoders_(encoders), random_(seed) {}

    // The folders an archive's names share.
    std::u16string Folder(TLanguage language) {
        std::u16string folder = Word(language);
        if (Chance(40)) folder += u"/" + Word(language);
        if (language == kJapanese && Chance(30)) folder = std::u16string(u"20") + Digits(2) + u"年度/" + folder;
        return folder + u"/";
    }

    // A name with non-ASCII characters. CP932 names carry half-width katakana in 22 of 100 (half
    // of them made to be well-formed UTF-8 by accident), other Japanese names in 15.
    std::u16string Name(const std::u16string& folder, TLanguage language, TEncodingKind kind) {
        if (kind == kCp932 && Chance(11)) {
            if (auto accidental = AccidentalUtf8Name()) return *accidental;
        }
        const int halfWidth = kind == kCp932 ? 11 : language == kJapanese ? 15 : 0;
        for (;;) {
            std::u16string name = Chance(80) ? folder : std::u16string();
            std::u16string stem = Stem(language);
            if (Chance(halfWidth)) stem = halfWidth_.Of(stem);
            name += Decorated(stem, language) + Extension();
            if (HasNonAscii(name)) return name;
        }
    }

private:
    std::u16string Stem(TLanguage language) {
        static const std::u16string joiners[] = {u"_", u" ", u"-", u""};
        std::u16string stem = Word(language);
        for (int more = int(Pick(3)); more > 0 && Chance(50); --more) {
            const std::u16string& joiner = language == kJapanese && Chance(25) ? std::u16string(u"・") : joiners[Pick(std::size(joiners))];
            stem += joiner + Word(language);
        }
        return stem;
    }
    std::u16string Decorated(std::u16string stem, TLanguage language) {
        switch (Pick(6)) {
            case 0: return stem + u"_" + Digits(2);
            case 1: return stem + u"(" + Digits(1) + u")";
            case 2: return language == kJapanese ? u"第" + Digits(1) + u"回" + stem : stem + u" " + Digits(1);
            case 3: return language == kJapanese ? stem + u"２０２" + std::u16string(1, char16_t(u'０' + Pick(10))) : stem + u"202" + Digits(1);
            case 4: return u"20" + Digits(2) + u"-0" + Digits(1) + u"-1" + Digits(1) + u" " + stem;
            default: return stem;
        }
    }
    std::u16string Extension() {
        static const std::u16string extensions[] = {u".txt", u".xlsx", u".docx", u".pdf", u".jpg", u".png", u".csv", u".zip", u""};
        return extensions[Pick(std::size(extensions))];
    }
    // Half-width katakana whose CP932 bytes pair up as two-byte UTF-8 (C2–DF then A1–BF): such a
    // name has no full-width character, so it stands outside the shared folder.
    std::optional<std::u16string> AccidentalUtf8Name() {
        for (int attempt = 0; attempt < 5000; ++attempt) {
            std::u16string stem = halfWidth_.Of(lists_.katakana[Pick(lists_.katakana.size())]);
            if (Chance(30)) stem += u"_" + halfWidth_.Of(lists_.katakana[Pick(lists_.katakana.size())]);
            const std::u16string name = Decorated(stem, kWestern) + Extension();
            const auto bytes = encoders_.Encode(kCp932, name);
            if (bytes && IsWellFormedUtf8(*bytes) && !IsAscii(*bytes)) return name;
        }
        return std::nullopt;
    }
    bool Chance(int percent) { return int(random_() % 100) < percent; }
    size_t Pick(size_t n) { return size_t(random_() % n); }
    std::u16string Word(TLanguage language) { return lists_.words[language][Pick(lists_.words[language].size())]; }
    std::u16string Digits(int n) {
        std::u16string digits;
        for (int i = 0; i < n; ++i) digits += char16_t(u'0' + Pick(10));
        return digits;
    }

    const TWordLists& lists_;
    const THalfWidth& halfWidth_;
    const TEncoders& encoders_;
    std::mt19937 random_;
};

struct TNamedBytes {
    std::u16string text;
    TBytes bytes;
};
using TArchive = std::vector<TNamedBytes>;

// Archives of `size` names; each name in `first` with the given percentage, else in `second`.
std::vector<TArchive> MakeArchives(TNameMaker& maker, const TEncoders& encoders, int count, int size, TEncodingKind first,
                                   TEncodingKind second, int firstPercent, std::mt19937& random) {
    std::vector<TArchive> archives(static_cast<size_t>(count));
    for (TArchive& archive : archives) {
        const std::u16string folder = maker.Folder(kLanguageOf[first]);
        const std::u16string secondFolder = maker.Folder(kLanguageOf[second]);
        while (int(archive.size()) < size) {
            const TEncodingKind kind = int(random() % 100) < firstPercent ? first : second;
            const std::u16string text = maker.Name(kind == first ? folder : secondFolder, kLanguageOf[kind], kind);
            if (auto bytes = encoders.Encode(kind, text)) archive.push_back({text, *bytes});
        }
    }
    return archives;
}

// --- Evaluation -----------------------------------------------------------------------------------

bool DecodesTo(int32_t answer, const TNamedBytes& name) {
    if (answer == kAnswerNotText) return false;  // the per-name detector would stop the listing here
    return GetAnswerEncoding(answer, TEncoding::ANSI().CodePage())->GetString(name.bytes) == name.text;
}

const char* gRowLabel = "";

// With EVAL_SHOW_WRONG set, each name the archive mode got wrong goes to stderr.
void ShowWrong(const TNamedBytes& name, const TArchiveNameDetector& detector) {
    std::string hex;
    for (uint8_t b : name.bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    const int32_t answer = detector.Answer(name.bytes);
    std::fprintf(stderr, "wrong [%s]: %s %s family %d%s answer %d per-name %d\n", gRowLabel, Utf16ToUtf8(name.text).c_str(), hex.c_str(),
                 int(detector.Family().value_or(0)), detector.Mixed() ? " mixed" : "", answer, DetectNameCodePage(name.bytes));
}

struct TScore {
    int64_t names = 0, namesRight = 0, archives = 0, archivesRight = 0;
    void Add(const std::vector<bool>& right) {
        ++archives;
        bool all = true;
        for (bool r : right) names += 1, namesRight += r, all = all && r;
        archivesRight += all;
    }
    std::string Percent(int64_t part, int64_t whole) const {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f %%", 100.0 * double(part) / double(whole));
        return text;
    }
};

struct TResult {
    TScore archive, perName;
    int64_t archiveNotWorse = 0;  // names per-name got right that the archive mode got wrong: counted below
    int64_t archiveWorse = 0;
};

TResult Evaluate(const std::vector<TArchive>& archives) {
    TResult result;
    for (const TArchive& archive : archives) {
        std::vector<TBytes> raw;
        for (const auto& name : archive) raw.push_back(name.bytes);
        const TArchiveNameDetector detector(raw);
        std::vector<bool> byArchive, byName;
        for (const auto& name : archive) {
            byArchive.push_back(DecodesTo(detector.Answer(name.bytes), name));
            byName.push_back(DecodesTo(DetectNameCodePage(name.bytes), name));
            if (byName.back() && !byArchive.back()) ++result.archiveWorse;
            if (!byArchive.back() && std::getenv("EVAL_SHOW_WRONG")) ShowWrong(name, detector);
        }
        result.archive.Add(byArchive);
        result.perName.Add(byName);
    }
    return result;
}

// The processor time this thread has used: a shared machine's other work does not count.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Names per second of processor time for the whole decision of each mode (no decoding), on one
// core: the first pass over every name and the answer for each.
std::pair<double, double> Throughput(const std::vector<std::vector<TBytes>>& archives) {
    int64_t names = 0;
    for (const auto& a : archives) names += int64_t(a.size());
    auto rate = [&](auto&& decide) {
        int64_t done = 0, sink = 0;
        const double start = ThreadSeconds();
        double seconds = 0;
        while (seconds < 2.0) {
            for (const auto& a : archives) sink += decide(a);
            done += names;
            seconds = ThreadSeconds() - start;
        }
        if (sink == 42) std::puts("");  // keeps the work
        return double(done) / seconds;
    };
    const double archive = rate([](const std::vector<TBytes>& a) {
        const TArchiveNameDetector detector(a);
        int64_t sum = 0;
        for (const TBytes& name : a) sum += detector.Answer(name);
        return sum;
    });
    const double perName = rate([](const std::vector<TBytes>& a) {
        int64_t sum = 0;
        for (const TBytes& name : a) sum += DetectNameCodePage(name);
        return sum;
    });
    return {archive, perName};
}



struct TRow {
    std::string label;
    std::vector<TArchive> archives;
};

std::vector<TRow> MakeRows(const TWordLists& lists, const THalfWidth& halfWidth, const TEncoders& encoders, uint32_t seed) {
    TNameMaker maker(lists, halfWidth, encoders, seed);
    std::mt19937 random(seed + 1);
    std::vector<TRow> rows;
    for (int kind = 0; kind < kKinds; ++kind) {
        for (const auto& [size, count] : {std::pair{5, 2000}, std::pair{20, 500}, std::pair{200, 100}}) {
            const auto k = TEncodingKind(kind);
            rows.push_back({std::string(kKindNames[kind]) + ", " + std::to_string(size) + " names",
                            MakeArchives(maker, encoders, count, size, k, k, 100, random)});
        }
    }
    for (const auto& [second, label] : {std::pair{kUtf8, "UTF-8"}, std::pair{kEucJp, "EUC-JP"}, std::pair{kGbk, "GBK"}}) {
        for (int percent : {50, 90}) {
            for (const auto& [size, count] : {std::pair{20, 500}, std::pair{200, 100}}) {
                rows.push_back({"CP932 " + std::to_string(percent) + " % + " + label + " " + std::to_string(100 - percent) +
                                    " %, " + std::to_string(size) + " names",
                                MakeArchives(maker, encoders, count, size, kCp932, second, percent, random)});
            }
        }
    }
    return rows;
}

void PrintTable(const std::vector<TRow>& rows) {
    std::printf("| archives | names right, archive | archives wholly right, archive | names right, per name | archives wholly right, per name | names archive got wrong that per name got right |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const TRow& row : rows) {
        gRowLabel = row.label.c_str();
        const TResult r = Evaluate(row.archives);
        std::printf("| %s | %s | %s | %s | %s | %lld |\n", row.label.c_str(),
                    r.archive.Percent(r.archive.namesRight, r.archive.names).c_str(),
                    r.archive.Percent(r.archive.archivesRight, r.archive.archives).c_str(),
                    r.perName.Percent(r.perName.namesRight, r.perName.names).c_str(),
                    r.perName.Percent(r.perName.archivesRight, r.perName.archives).c_str(), (long long)r.archiveWorse);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KESTRUNE_ANSI_CODEPAGE", "932", 1);  // as the tests: no dependence on the machine's locale
    std::vector<uint32_t> seeds;
    for (int i = 1; i < argc; ++i) seeds.push_back(uint32_t(std::strtoul(argv[i], nullptr, 10)));
    if (seeds.empty()) seeds = {2026, 4711};  // 2026 is the seed the detector was tuned on
    const TEncoders encoders;
    const THalfWidth halfWidth;
    const TWordLists lists = ReadWordLists(encoders);
    for (int language = 0; language < kLanguages; ++language) {
        std::fprintf(stderr, "%zu words of language %d\n", lists.words[size_t(language)].size(), language);
        if (lists.words[size_t(language)].empty()) return 1;
    }
    std::vector<std::vector<TBytes>> sample;
    for (uint32_t seed : seeds) {
        const std::vector<TRow> rows = MakeRows(lists, halfWidth, encoders, seed);
        std::printf("\nSeed %u\n\n", seed);
        PrintTable(rows);
        if (!sample.empty()) continue;
        for (const TRow& row : rows) {
            if (row.label.find(", 200 names") == std::string::npos) continue;
            for (const TArchive& archive : row.archives) {
                std::vector<TBytes> raw;
                for (const auto& name : archive) raw.push_back(name.bytes);
                sample.push_back(std::move(raw));
            }
        }
    }
    const auto [archiveRate, perNameRate] = Throughput(sample);
    std::printf("\nWhole decision, per second of one core's time: --detect archive %.2f million names/s, --detect name %.2f million names/s\n",
                archiveRate / 1e6, perNameRate / 1e6);
    return 0;
}
