// Names per second of DetectCodePage over 100,000 realistic names: Japanese words in CP932,
// EUC-JP and UTF-8, mixed with ASCII, as they appear in archives. And of the archive-level
// decision (TArchiveNameDetector: its first pass and the answer for every name) on archives of
// 200 names in each legacy family, and on one archive of 65,535 CP932 names.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "archive/Encoding.h"
#include "detect/ArchiveDetector.h"
#include "detect/Detectors.h"
#include "platform/MemoryStream.h"

using namespace kestrune;

namespace {

// Each name is one to four parts joined by "/", then an extension, then encoded whole in one
// randomly drawn encoding. The fixed seed makes every run measure the same draw sequence, so
// results can be compared between builds.
std::vector<TBytes> MakeNames() {
    const std::u16string words[] = {u"資料", u"報告書", u"写真", u"旅行", u"年度", u"会議", u"議事録", u"見積書",
                                    u"ソフトウェア", u"能力表", u"テスト", u"ﾃﾞｰﾀ", u"請求書", u"東京", u"大阪"};
    const std::u16string ascii[] = {u"2024", u"final", u"v2", u"backup", u"_", u"-", u"data", u"img"};
    const std::u16string extensions[] = {u".txt", u".xlsx", u".jpg", u".pdf", u".docx", u""};
    // These three handles own the encodings; the array below holds only raw pointers taken from
    // them, so they have to live until the last GetBytes call.
    const auto cp932 = TEncoding::GetEncoding(932), eucjp = TEncoding::GetEncoding(20932), utf8 = TEncoding::GetEncoding(65001);
    const TEncoding* encodings[] = {cp932.get(), eucjp.get(), utf8.get()};
    std::mt19937 random(2024);  // deterministic
    std::vector<TBytes> names;
    for (int i = 0; i < 100000; ++i) {
        std::u16string name;
        const int parts = 1 + int(random() % 4);
        for (int p = 0; p < parts; ++p) {
            if (p) name += u"/";
            name += words[random() % std::size(words)];
            // About half the parts get an ASCII piece with no separator, so one part can read
            // 資料2024.
            if (random() % 2) name += ascii[random() % std::size(ascii)];
        }
        name += extensions[random() % std::size(extensions)];
        // Every tenth name, 10,000 in all, is replaced here. The draws above have been made by
        // then and are simply dropped. ASCII has the same bytes in all three encodings, so the
        // pick below makes no difference to these names.
        if (i % 10 == 0) name = u"folder/readme" + ascii[random() % std::size(ascii)] + u".txt";  // plain ASCII
        names.push_back(encodings[random() % 3]->GetBytes(name));
    }
    return names;
}

void BM_DetectCodePage(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles on an
    // iteration count; the names are built once, outside the timed loop.
    static const std::vector<TBytes> names = MakeNames();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const TBytes& name : names) {
            // A fresh stream for each name, so its construction is part of the measured time.
            TBytesStream stream(name);
            sum += DetectCodePage(stream);
        }
        // Using the sum keeps the compiler from dropping the detection calls as dead work.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_DetectCodePage)->Unit(benchmark::kMillisecond);


// Names of one language in one code page: folders, one to three words, digits, an extension.
std::vector<TBytes> MakeArchive(uint16_t codePage, const std::vector<std::u16string>& words, size_t count, uint32_t seed) {
    const std::u16string extensions[] = {u".txt", u".xlsx", u".jpg", u".pdf", u".docx", u""};
    const auto encoding = TEncoding::GetEncoding(codePage);
    std::mt19937 random(seed);
    // One folder per archive, drawn before any name. The words must not be empty, since their
    // count is the divisor.
    const std::u16string folder = words[random() % words.size()] + u"/";
    std::vector<TBytes> names;
    while (names.size() < count) {
        // Four names in five go into the shared folder, the rest stand at the top level.
        std::u16string name = random() % 5 ? folder : std::u16string();
        for (int w = 0, n = 1 + int(random() % 3); w < n; ++w) name += (w ? u"_" : u"") + words[random() % words.size()];
        // With two words drawn, a finished name looks like 旅行/資料_写真_7.pdf; one extension in six is
        // empty.
        name += u"_" + std::u16string(1, char16_t(u'0' + random() % 10)) + extensions[random() % std::size(extensions)];
        names.push_back(encoding->GetBytes(name));
    }
    return names;
}

const std::vector<std::u16string> kJapanese = {u"資料", u"報告書", u"写真", u"旅行", u"年度", u"会議", u"議事録", u"見積書",
                                              u"ソフトウェア", u"テスト", u"ﾃﾞｰﾀ", u"請求書", u"東京", u"大阪", u"ひまわり"};
const std::vector<std::u16string> kChinese = {u"资料", u"报告", u"照片", u"旅行", u"会议", u"记录", u"新建文件夹", u"七个房间",
                                             u"你好世界", u"数据", u"北京", u"上海", u"说明"};
const std::vector<std::u16string> kTraditional = {u"資料", u"報告", u"照片", u"旅行", u"會議", u"記錄", u"新增資料夾", u"臺北",
                                                 u"說明", u"數據", u"香港"};
const std::vector<std::u16string> kKorean = {u"새 폴더", u"사진", u"문서", u"보고서", u"회의록", u"여행", u"서울", u"자료", u"한국어"};
// Encoded in three code pages below, so the same text reaches the detector as three different byte
// patterns.
const std::vector<std::u16string> kRussian = {u"Новая папка", u"документы", u"фотографии", u"отчёт", u"Москва", u"проект",
                                             u"письмо", u"таблица"};
const std::vector<std::u16string> kWestern = {u"Größe", u"Übersicht", u"réunion", u"café", u"Bücher", u"année", u"Straße",
                                             u"façade", u"niño", u"rapport"};

// The whole decision for one archive: the first pass, then every name's answer.
int64_t Decide(const std::vector<TBytes>& names) {
    // The detector is built from all the names before it answers for one, and anew on each call,
    // so every iteration pays for the first pass too.
    const TArchiveNameDetector detector(names);
    int64_t sum = 0;
    for (const TBytes& name : names) sum += detector.Answer(name);
    return sum;
}

void BM_ArchiveDecision(benchmark::State& state) {
    static const std::pair<uint16_t, const std::vector<std::u16string>*> families[] = {
        {932, &kJapanese}, {20932, &kJapanese}, {936, &kChinese},  {950, &kTraditional}, {949, &kKorean}, {866, &kRussian},
        {1251, &kRussian}, {20866, &kRussian},  {437, &kWestern},  {850, &kWestern},      {1252, &kWestern}};
    // The benchmark argument is an index into the table: DenseRange(0, 10) below covers its eleven
    // rows and has to change with them.
    const auto& [codePage, words] = families[state.range(0)];
    std::vector<std::vector<TBytes>> archives;
    // Seeds 0 to 49 give 50 different but repeatable archives, built before timing starts.
    for (uint32_t seed = 0; seed < 50; ++seed) archives.push_back(MakeArchive(codePage, *words, 200, seed));
    state.SetLabel("code page " + std::to_string(codePage) + ", archives of 200 names");
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& archive : archives) sum += Decide(archive);
        benchmark::DoNotOptimize(sum);
    }
    // One iteration decides 50 × 200 = 10,000 names, so the reported time is for all 50 archives,
    // not for one. The 200 must match the count passed to MakeArchive.
    state.SetItemsProcessed(state.iterations() * int64_t(archives.size() * 200));
}
BENCHMARK(BM_ArchiveDecision)->DenseRange(0, 10)->Unit(benchmark::kMicrosecond);

void BM_ArchiveDecisionCp932Largest(benchmark::State& state) {
    static const std::vector<TBytes> names = MakeArchive(932, kJapanese, 65535, 7);
    // Here an iteration is a single archive, so its time is that of one whole decision.
    for (auto _ : state) benchmark::DoNotOptimize(Decide(names));
    state.SetLabel("one archive of 65,535 CP932 names");
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_ArchiveDecisionCp932Largest)->Unit(benchmark::kMillisecond);

}  // namespace
