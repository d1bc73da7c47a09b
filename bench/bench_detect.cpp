// Names per second of DetectCodePage over 100,000 realistic names: Japanese words in CP932,
// EUC-JP and UTF-8, mixed with ASCII, as they appear in archives.
#include <benchmark/benchmark.h>

#include <random>

#include "archive/Encoding.h"
#include "detect/Detectors.h"
#include "platform/MemoryStream.h"

using namespace kestrune;

namespace {

std::vector<TBytes> MakeNames() {
    const std::u16string words[] = {u"資料", u"報告書", u"写真", u"旅行", u"年度", u"会議", u"議事録", u"見積書",
                                    u"ソフトウェア", u"能力表", u"テスト", u"ﾃﾞｰﾀ", u"請求書", u"東京", u"大阪"};
    const std::u16string ascii[] = {u"2024", u"final", u"v2", u"backup", u"_", u"-", u"data", u"img"};
    const std::u16string extensions[] = {u".txt", u".xlsx", u".jpg", u".pdf", u".docx", u""};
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
            if (random() % 2) name += ascii[random() % std::size(ascii)];
        }
        name += extensions[random() % std::size(extensions)];
        if (i % 10 == 0) name = u"folder/readme" + ascii[random() % std::size(ascii)] + u".txt";  // plain ASCII
        names.push_back(encodings[random() % 3]->GetBytes(name));
    }
    return names;
}

void BM_DetectCodePage(benchmark::State& state) {
    static const std::vector<TBytes> names = MakeNames();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const TBytes& name : names) {
            TBytesStream stream(name);
            sum += DetectCodePage(stream);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_DetectCodePage)->Unit(benchmark::kMillisecond);

}  // namespace
