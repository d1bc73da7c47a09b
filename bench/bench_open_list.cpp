// Opening an archive of 65,535 entries and listing every name: only the tail and the central
// directory are read, field by field through the buffered file stream.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "archive/ZipFileEx.h"

using namespace kestrune;

namespace {

// Written once by the engine's own writer: 65,535 empty stored entries with names like
// "folder123/ファイル45678.txt" in Shift_JIS.
const std::u16string& ArchivePath() {
    static const std::u16string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "kestrune-bench-65535.zip";
        const std::u16string name = Utf8ToUtf16(file.string());
        TZipFileEx zip;
        zip.Open(name, zmWrite, false, 932);
        for (int i = 0; i < 65535; ++i) {
            const std::u16string entry = u"folder" + Utf8ToUtf16(std::to_string(i % 200)) + u"/ファイル" +
                                         Utf8ToUtf16(std::to_string(i)) + u".txt";
            zip.Add(TBytes{}, entry, kMethodStored);
        }
        zip.Close();
        return name;
    }();
    return path;
}

void BM_OpenAndListNames(benchmark::State& state) {
    const std::u16string& path = ArchivePath();
    for (auto _ : state) {
        TZipFileEx zip;
        zip.Open(path, zmRead, false, 932);
        const std::vector<std::u16string> names = zip.FileNames();
        benchmark::DoNotOptimize(names.data());
        if (names.size() != 65535) state.SkipWithError("wrong entry count");
    }
    state.SetItemsProcessed(state.iterations() * 65535);
}
BENCHMARK(BM_OpenAndListNames)->Unit(benchmark::kMillisecond);

void BM_OpenOnly(benchmark::State& state) {
    const std::u16string& path = ArchivePath();
    for (auto _ : state) {
        TZipFileEx zip;
        zip.Open(path, zmRead, false, 932);
        benchmark::DoNotOptimize(zip.FileCount());
    }
    state.SetItemsProcessed(state.iterations() * 65535);
}
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);

}  // namespace
