// Opening an archive of 65,535 entries and listing every name: only the tail and the central
// directory are read, a block at a time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "archive/ZipFileEx.h"
#include "platform/MemoryStream.h"

using namespace kestrune;

namespace {

constexpr int kEntries = 65535;

std::u16string EntryName(int i) {
    return u"folder" + Utf8ToUtf16(std::to_string(i % 200)) + u"/ファイル" + Utf8ToUtf16(std::to_string(i)) + u".txt";
}

// Written once by the engine's own writer: 65,535 empty stored entries with names like
// "folder123/ファイル45678.txt" in Shift_JIS. With unicodePaths each carries its UTF-8 form in a
// Unicode Path field, as the engine writes it; without, only the Shift_JIS bytes, as Windows'
// own archives have them.
std::u16string WriteArchive(bool unicodePaths) {
    const auto file = std::filesystem::temp_directory_path() /
                      (unicodePaths ? "kestrune-bench-65535-unicode-path.zip" : "kestrune-bench-65535.zip");
    const std::u16string name = Utf8ToUtf16(file.string());
    TZipFileEx zip;
    zip.Open(name, zmWrite, false, 932);
    const auto shiftJis = TEncoding::GetEncoding(932);
    for (int i = 0; i < kEntries; ++i) {
        if (unicodePaths) {
            zip.Add(TBytes{}, EntryName(i), kMethodStored);
            continue;
        }
        TZipHeader header;
        header.CompressionMethod = kMethodStored;
        header.FileName = shiftJis->GetBytes(EntryName(i));
        header.FileNameLength = uint16_t(header.FileName.size());
        TBytesStream empty(TBytes{});
        zip.Add(empty, header);
    }
    zip.Close();
    return name;
}

const std::u16string& ArchivePath(bool unicodePaths) {
    static const std::u16string plain = WriteArchive(false), withUnicodePaths = WriteArchive(true);
    return unicodePaths ? withUnicodePaths : plain;
}

void BM_OpenAndListNames(benchmark::State& state) {
    const std::u16string& path = ArchivePath(state.range(0) != 0);
    for (auto _ : state) {
        TZipFileEx zip;
        zip.Open(path, zmRead, false, 932);
        const std::vector<std::u16string> names = zip.FileNames();
        benchmark::DoNotOptimize(names.data());
        if (names.size() != kEntries || names[kEntries - 1] != EntryName(kEntries - 1)) state.SkipWithError("wrong names");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_OpenAndListNames)->ArgName("unicode_paths")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenOnly(benchmark::State& state) {
    const std::u16string& path = ArchivePath(state.range(0) != 0);
    for (auto _ : state) {
        TZipFileEx zip;
        zip.Open(path, zmRead, false, 932);
        benchmark::DoNotOptimize(zip.FileCount());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_OpenOnly)->ArgName("unicode_paths")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
