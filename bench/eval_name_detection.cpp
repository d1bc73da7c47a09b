// How often automatic detection decodes a name right: archive-level detection (--detect archive)
// against per-name detection (--detect name, the window's), on archives whose names are built
// from the words of the IPA dictionary (Debian's mecab-ipadic) the way real file names look:
// shared folders, extensions, numbers and dates, full- and half-width forms, some ASCII-only.
// Names are encoded by ICU's own converters, so the truth does not come from the engine.
//
//   eval_name_detection [DICTIONARY_FOLDER]   (default /usr/share/mecab/dic/ipadic)
//
// Prints a Markdown table: for each kind of archive, the share of names decoded right and of
// archives whose every name is right, in both modes; then names per second of each decision.
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>

#include <ctime>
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

enum TEncodingKind { kCp932, kEucJp, kIso2022Jp, kUtf8, kKinds };
const char* const kKindNames[kKinds] = {"CP932", "EUC-JP", "ISO-2022-JP", "UTF-8"};
const char* const kIcuNames[kKinds] = {"windows-932", "EUC-JP", "ISO_2022,locale=ja,version=3", "UTF-8"};

class TEncoders {
public:
    TEncoders() {
        for (int k = 0; k < kKinds; ++k) converters_[k] = std::make_unique<TConverter>(kIcuNames[k]);
    }
    std::optional<TBytes> Encode(TEncodingKind kind, const std::u16string& text) const { return converters_[kind]->Encode(text); }
    // The text survives every encoding unchanged.
    bool EveryEncodingKeeps(const std::u16string& text) const {
        for (const auto& converter : converters_) {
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

std::vector<std::u16string> ReadWords(const std::filesystem::path& folder, const TEncoders& encoders) {
    TConverter euc("EUC-JP");  // the dictionary's sources are EUC-JP
    std::vector<std::u16string> words;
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
            bool japanese = true;
            for (char16_t c : *word) japanese = japanese && c >= 0x3000;
            if (japanese && encoders.EveryEncodingKeeps(*word)) words.push_back(*word);
        }
    }
    return words;
}

class TNameMaker {
public:
    TNameMaker(const std::vector<std::u16string>& words, const THalfWidth& halfWidth, uint32_t seed)
        : words_(words), halfWidth_(halfWidth), random_(seed) {}

    // The folders an archive's names share.
    std::u16string Folder() {
        std::u16string folder = Word();
        if (Chance(40)) folder += u"/" + Word();
        if (Chance(30)) folder = std::u16string(u"20") + Digits(2) + u"年度/" + folder;
        return folder + u"/";
    }

    std::u16string Name(const std::u16string& folder) {
        static const std::u16string extensions[] = {u".txt", u".xlsx", u".docx", u".pdf", u".jpg", u".png", u".csv", u".zip", u""};
        if (Chance(5)) {  // ASCII only
            static const std::u16string ascii[] = {u"IMG_", u"readme", u"data/backup_", u"DSC", u"report-", u"v"};
            return ascii[Pick(std::size(ascii))] + Digits(4) + extensions[Pick(std::size(extensions))];
        }
        std::u16string name = Chance(80) ? folder : std::u16string();
        std::u16string stem = Word();
        if (Chance(40)) stem += (Chance(50) ? u"_" : Chance(50) ? u"・" : u"") + Word();
        if (Chance(15)) stem = halfWidth_.Of(stem);
        switch (Pick(6)) {
            case 0: stem += u"_" + Digits(2); break;
            case 1: stem += u"(" + Digits(1) + u")"; break;
            case 2: stem = u"第" + Digits(1) + u"回" + stem; break;
            case 3: stem += u"２０２" + std::u16string(1, char16_t(u'０' + Pick(10))); break;
            case 4: stem = u"20" + Digits(2) + u"-0" + Digits(1) + u"-1" + Digits(1) + u" " + stem; break;
            default: break;
        }
        return name + stem + extensions[Pick(std::size(extensions))];
    }

private:
    bool Chance(int percent) { return int(random_() % 100) < percent; }
    size_t Pick(size_t n) { return size_t(random_() % n); }
    std::u16string Word() { return words_[Pick(words_.size())]; }
    std::u16string Digits(int n) {
        std::u16string digits;
        for (int i = 0; i < n; ++i) digits += char16_t(u'0' + Pick(10));
        return digits;
    }

    const std::vector<std::u16string>& words_;
    const THalfWidth& halfWidth_;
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
        const std::u16string folder = maker.Folder();
        while (int(archive.size()) < size) {
            const std::u16string text = maker.Name(folder);
            const TEncodingKind kind = int(random() % 100) < firstPercent ? first : second;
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

}  // namespace

int main(int argc, char** argv) {
    setenv("KESTRUNE_ANSI_CODEPAGE", "932", 1);  // as the tests: no dependence on the machine's locale
    const std::filesystem::path dictionary = argc > 1 ? argv[1] : "/usr/share/mecab/dic/ipadic";
    const TEncoders encoders;
    const THalfWidth halfWidth;
    const std::vector<std::u16string> words = ReadWords(dictionary, encoders);
    std::fprintf(stderr, "%zu dictionary words\n", words.size());
    if (words.empty()) return 1;

    TNameMaker maker(words, halfWidth, 2026);
    std::mt19937 random(1215);
    struct TRow {
        std::string label;
        std::vector<TArchive> archives;
    };
    std::vector<TRow> rows;
    for (int kind = 0; kind < kKinds; ++kind) {
        for (const auto& [size, count] : {std::pair{5, 4000}, std::pair{20, 1000}, std::pair{200, 200}}) {
            const auto k = TEncodingKind(kind);
            rows.push_back({std::string(kKindNames[kind]) + ", " + std::to_string(size) + " names",
                            MakeArchives(maker, encoders, count, size, k, k, 100, random)});
        }
    }
    for (const auto& [second, label] : {std::pair{kUtf8, "UTF-8"}, std::pair{kEucJp, "EUC-JP"}}) {
        for (int percent : {50, 90}) {
            for (const auto& [size, count] : {std::pair{20, 1000}, std::pair{200, 200}}) {
                rows.push_back({"CP932 " + std::to_string(percent) + " % + " + label + " " + std::to_string(100 - percent) +
                                    " %, " + std::to_string(size) + " names",
                                MakeArchives(maker, encoders, count, size, kCp932, second, percent, random)});
            }
        }
    }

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

    std::vector<std::vector<TBytes>> sample;
    for (const TRow& row : rows) {
        if (row.label.find(", 200 names") == std::string::npos) continue;
        for (const TArchive& archive : row.archives) {
            std::vector<TBytes> raw;
            for (const auto& name : archive) raw.push_back(name.bytes);
            sample.push_back(std::move(raw));
        }
    }
    const auto [archiveRate, perNameRate] = Throughput(sample);
    std::printf("\nWhole decision, per second of one core's time: --detect archive %.2f million names/s, --detect name %.2f million names/s\n",
                archiveRate / 1e6, perNameRate / 1e6);
    return 0;
}
