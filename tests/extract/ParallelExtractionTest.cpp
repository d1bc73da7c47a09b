// Extraction by several workers must leave what ExtractAll leaves, and, when it stops at the first
// failure, fail as ExtractAll does: the first failing entry in archive order is reported and
// everything before it is there.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"
#include "extract/Extraction.h"
#include "archive/ZipFileEx.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {


TBytes Filler(size_t size, unsigned seed) {
    TBytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t("abcdefgh\n"[(i * seed + i / 7) % 9]);
    return data;
}

class ParallelExtractionTest : public ::testing::Test {
protected:
    TTempDir dir;

    // Extraction into `out` below the test folder by that many workers, replacing what is there.
    TExtractionOptions OptionsFor(const std::string& out, unsigned jobs) {
        TExtractionOptions options;
        options.TargetFolder = Utf8ToUtf16((dir / out).string());
        options.Jobs = jobs;
        options.Overwrite = TOverwritePolicy::Always;
        return options;
    }
    std::u16string WriteArchive(const TBytes& archive) {
        WriteFile(dir / "a.zip", archive);
        return Utf8ToUtf16((dir / "a.zip").string());
    }
    // Extracts into out/ with that many workers; returns the failure's message, or "(no failure)".
    std::u16string Extract(const std::u16string& archive, unsigned jobs, const std::string& out,
                           const TExtractProgressEvent& onProgress = {}) {
        return FailureOf([&] {
            TZipFileEx zip;
            zip.Open(archive, zmRead, false, 932);
            TExtractionOptions options = OptionsFor(out, jobs);
            options.StopAtFirstFailure = true;
            options.OnProgress = onProgress;
            ExtractArchive(zip, options);
        });
    }
    std::u16string ExtractOneByOne(const std::u16string& archive, const std::string& out) {
        return FailureOf([&] {
            TZipFileEx zip;
            zip.Open(archive, zmRead, false, 932);
            zip.ExtractAll(Utf8ToUtf16((dir / out).string()));
        });
    }
    // Every file below out/ with its contents, and every folder.
    std::vector<std::pair<std::string, TBytes>> Contents(const std::string& out) {
        std::vector<std::pair<std::string, TBytes>> contents;
        for (const std::string& path : TreeOf(dir / out))
            contents.emplace_back(path, path.back() == '/' ? TBytes{} : ReadFile(dir / out / path));
        return contents;
    }
};

TEST_F(ParallelExtractionTest, LeavesWhatExtractAllLeavesWhateverTheWorkers) {
    TArchiveContents contents;
    contents.entries.push_back({Ascii("docs/"), {}, 0});
    contents.entries.push_back({Ascii("big-stored.bin"), Filler(700000, 3), 0});
    for (int i = 0; i < 60; ++i)
        contents.entries.push_back({Ascii("docs/d" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".txt"),
                                    Filler(size_t(100 + i * 37), unsigned(i + 1)), uint16_t(i % 3 ? 8 : 0)});
    contents.entries.push_back({Bytes("83 5c 2f 94 5c 2e 74 78 74"), Filler(400000, 5), 8});  // ソ/能.txt
    contents.entries.push_back({Ascii("empty/"), {}, 0});
    contents.entries.push_back({Ascii("zero.txt"), {}, 8});
    const std::u16string archive = WriteArchive(BuildArchive(contents));
    ASSERT_EQ(ExtractOneByOne(archive, "one"), u"(no failure)");
    const auto expected = Contents("one");
    ASSERT_EQ(expected.size(), 1 + 6 + 60 + 1 + 2 + 1 + 1u);  // docs/ and its 6 folders, the files, ソ/ and its file
    for (unsigned jobs : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        const std::string out = "jobs" + std::to_string(jobs);
        EXPECT_EQ(Extract(archive, jobs, out), u"(no failure)");
        EXPECT_TRUE(Contents(out) == expected);
    }
}

// Entry 4 has no local header signature and entry 7 damaged deflate data; the larger entries
// after them are handed out first, so workers meet the later failure first.
TEST_F(ParallelExtractionTest, TheFirstFailingEntryInArchiveOrderIsReportedAndAllBeforeItAreThere) {
    TArchiveContents contents;
    for (int i = 0; i < 10; ++i)
        contents.entries.push_back({Ascii("e" + std::to_string(i) + ".bin"), Filler(size_t(300000 + i * 4096), unsigned(i + 2)), 8});
    TBytes archive = BuildArchive(contents);
    const TArchiveLayout layout = LayoutOf(contents);
    archive[layout.localHeaders[4]] = 'X';
    archive[layout.localHeaders[7] + 30 + 6] = 0x07;  // after the 6-byte name: block type 3
    const std::u16string path = WriteArchive(archive);
    ASSERT_EQ(ExtractOneByOne(path, "one"), u"Zip ローカル ヘッダーのシグネチャが無効です");
    for (unsigned jobs : {2u, 3u, 5u}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::to_string(jobs) + " workers, round " + std::to_string(round));
            const std::string out = "p" + std::to_string(jobs) + "-" + std::to_string(round);
            EXPECT_EQ(Extract(path, jobs, out), u"Zip ローカル ヘッダーのシグネチャが無効です");
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(ReadFile(dir / out / ("e" + std::to_string(i) + ".bin")) == contents.entries[size_t(i)].data) << i;
            EXPECT_FALSE(std::filesystem::exists(dir / out / "e4.bin"));
        }
    }
}

// A name refused by the escape check stops the plan: the entries before it are extracted, and
// nothing lands outside the destination.
TEST_F(ParallelExtractionTest, ARefusedNameFailsAtItsTurn) {
    TArchiveContents contents;
    for (int i = 0; i < 6; ++i) {
        const std::string name = i == 3 ? "../evil.txt" : "f" + std::to_string(i) + ".txt";
        contents.entries.push_back({Ascii(name), Filler(size_t(1000 + 300000 * (i % 2)), unsigned(i + 1)), 8});
    }
    const std::u16string archive = WriteArchive(BuildArchive(contents));
    for (unsigned jobs : {2u, 4u}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        const std::string out = "out/p" + std::to_string(jobs);
        EXPECT_EQ(Extract(archive, jobs, out), kRefusedOutside);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::filesystem::exists(dir / out / ("f" + std::to_string(i) + ".txt"))) << i;
        EXPECT_FALSE(std::filesystem::exists(dir / "out" / "evil.txt"));
    }
}

// Where entries share an output path the result depends on the order, and it must be the order
// of the archive: the later of two equal names wins; a folder where a file stands is renamed.
TEST_F(ParallelExtractionTest, EntriesSharingAPathKeepTheArchiveOrder) {
    const struct {
        const char* fault;
        std::vector<std::pair<std::string, size_t>> entries;  // name, size
    } cases[] = {
        {"a name twice", {{"a.txt", 300000}, {"b.txt", 10}, {"a.txt", 5}, {"c.txt", 400000}}},
        {"a file, then a folder of that name", {{"x", 400000}, {"y.txt", 10}, {"x/y", 300000}}},
        {"a folder entry, then a file of that name", {{"d/", 0}, {"d/e.txt", 300000}, {"d", 400000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TArchiveContents contents;
        unsigned seed = 1;
        for (const auto& [name, size] : c.entries) contents.entries.push_back({Ascii(name), Filler(size, ++seed), 8});
        const std::u16string archive = WriteArchive(BuildArchive(contents));
        std::filesystem::remove_all(dir / "out");
        const std::u16string oneByOne = ExtractOneByOne(archive, "out");  // messages name the path
        const auto expected = Contents("out");
        std::filesystem::remove_all(dir / "out");
        EXPECT_EQ(Extract(archive, 2, "out"), oneByOne);
        EXPECT_TRUE(Contents("out") == expected);
    }
}

// Every worker that needs a folder below a planted link meets the refusal, not only the first.
TEST_F(ParallelExtractionTest, AFolderThatIsALinkIsRefusedToEveryWorker) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "out");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out/sub");
    TArchiveContents contents;
    for (int i = 0; i < 8; ++i)
        contents.entries.push_back({Ascii("sub/f" + std::to_string(i)), Filler(size_t(300000 + 1000 * i), unsigned(i + 1)), 8});
    const std::u16string archive = WriteArchive(BuildArchive(contents));
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(Extract(archive, 4, "out"), kRefusedLinkBelow);
        EXPECT_EQ(TreeOf(dir / "elsewhere"), std::vector<std::string>{});
    }
}

// Thousands of small entries, and a plan slowed by a name decoder that pauses now and then: the
// workers start while the plan is still being made and catch up with it again and again. Two raw
// names that decode alike must still be told apart in archive order, and a cancel while the plan
// is being made must end the run, keeping only whole files.
TEST_F(ParallelExtractionTest, WorkersThatCatchUpWithThePlanLeaveWhatOneWorkerLeaves) {
    TArchiveContents contents;
    for (int i = 0; i < 3000; ++i) {
        if (i == 1500) contents.entries.push_back({Bytes("64 37 2f 95 5c 2e 74 78 74"), Ascii("sjis"), 0});  // d7/表.txt, Shift_JIS
        if (i == 2900) contents.entries.push_back({Bytes("64 37 2f e8 a1 a8 2e 74 78 74"), Ascii("utf8"), 0, 0x0800});
        contents.entries.push_back({Ascii("d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".txt"),
                                    Filler(size_t(2000 + i % 3000), unsigned(i + 1)), uint16_t(i % 2 ? 8 : 0)});
    }
    const std::u16string archive = WriteArchive(BuildArchive(contents));
    ASSERT_EQ(ExtractOneByOne(archive, "one"), u"(no failure)");
    const auto expected = Contents("one");
    ASSERT_EQ(expected.size(), 40 + 3000 + 2u);
    const auto extract = [&](unsigned jobs, const std::string& out, const std::atomic<bool>* cancel) {
        TZipFileEx zip;
        zip.Open(archive, zmRead, false, 932);
        std::atomic<int> decoded{0};
        zip.SetBytesToStringEncoding([&](TByteView bytes, uint16_t) {
            if (++decoded % 20 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
            return TEncoding::GetEncoding(IsWellFormedUtf8(bytes) ? 65001 : 932);
        });
        TExtractionOptions options = OptionsFor(out, jobs);
        options.Cancel = cancel;
        options.OnProgress = [cancel](const TExtractProgress& p) {
            if (cancel && p.EntriesDone >= 50) const_cast<std::atomic<bool>*>(cancel)->store(true);
        };
        return ExtractArchive(zip, options);
    };
    for (unsigned jobs : {2u, 4u, 8u}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        const std::string out = "jobs" + std::to_string(jobs);
        EXPECT_EQ(extract(jobs, out, nullptr).Written, 3002);
        EXPECT_TRUE(Contents(out) == expected);
    }
    std::atomic<bool> cancel{false};
    const TExtractionSummary cancelled = extract(4, "cancelled", &cancel);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_LT(cancelled.Written, 3002);
    for (const auto& item : Contents("cancelled"))
        EXPECT_TRUE(std::find(expected.begin(), expected.end(), item) != expected.end()) << item.first;
}

// Extracts with the given options, names decoded as Names says when given, and returns the summary.
TExtractionSummary ExtractWith(const std::u16string& archive, const TExtractionOptions& options, const TBytesToStringEncodingEvent& names = {}) {
    TZipFileEx zip;
    zip.Open(archive, zmRead, false, 932);
    if (names) zip.SetBytesToStringEncoding(names);
    return ExtractArchive(zip, options);
}

// A selection may name an entry the archive lacks: that entry fails alone, at its turn.
TEST_F(ParallelExtractionTest, AnIndexTheArchiveLacksFailsAlone) {
    TArchiveContents contents;
    for (int i = 0; i < 3; ++i) contents.entries.push_back({Ascii("f" + std::to_string(i)), Filler(100, unsigned(i + 1)), 0});
    const std::u16string archive = WriteArchive(BuildArchive(contents));
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        TExtractionOptions options = OptionsFor("out" + std::to_string(jobs), jobs);
        options.Selection = std::vector<int>{0, 7, 2};
        TExtractionSummary summary;
        EXPECT_NO_THROW(summary = ExtractWith(archive, options));
        EXPECT_EQ(summary.Written, 2);
        EXPECT_EQ(summary.Failed, 1);
    }
}

// What breaks the plan itself (here a name decoder throwing what no entry throws) ends the run
// with that error, and the workers stop too: held in their first step of progress until the plan
// has broken, they write next to nothing after it, and only whole files.
TEST_F(ParallelExtractionTest, APlanThatBreaksStopsTheWorkers) {
    TArchiveContents contents;
    for (int i = 0; i < 3000; ++i) contents.entries.push_back({Ascii("d/f" + std::to_string(i)), Filler(3000, unsigned(i + 1)), 8});
    const std::u16string archive = WriteArchive(BuildArchive(contents));
    std::atomic<int> decoded{0};
    const auto names = [&](TByteView, uint16_t) {
        if (++decoded == 2500) throw std::runtime_error("decoder broke");
        return TEncoding::GetEncoding(932);
    };
    TExtractionOptions options = OptionsFor("out", 4);
    options.OnProgress = [&](const TExtractProgress&) {
        for (int waited = 0; decoded < 2500 && waited < 10000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_THROW(ExtractWith(archive, options, names), std::runtime_error);
    const auto left = Contents("out");
    EXPECT_LT(left.size(), 100u);
    for (const auto& [path, data] : left) {
        if (path.back() == '/') continue;
        EXPECT_TRUE(data == Filler(3000, unsigned(std::stoi(path.substr(3)) + 1))) << path;
    }
}

// The progress ends at its total, which never changes, whatever became of the entries (written,
// refused by name, of a link), and each entry's result comes before the step that counts it.
TEST_F(ParallelExtractionTest, ProgressEndsAtItsTotalAndFollowsEachResult) {
    TArchiveContents contents;
    uint64_t total = 0;
    for (int i = 0; i < 2000; ++i) {
        if (i % 500 == 7) contents.entries.push_back({Ascii("../evil" + std::to_string(i)), Filler(5000, 3), 0});
        contents.entries.push_back({Ascii("d" + std::to_string(i % 9) + "/f" + std::to_string(i)), Filler(size_t(1000 + i), unsigned(i + 1)), 8});
    }
    TEntryContents link{Ascii("d0/link"), Ascii("f0"), 0};
    link.madeBy = 0x0314;
    link.externalAttributes = 0120777u << 16;
    contents.entries.push_back(link);
    for (const TEntryContents& entry : contents.entries) total += entry.data.size();
    const std::u16string archive = WriteArchive(BuildArchive(contents));
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        TExtractionOptions options = OptionsFor("out" + std::to_string(jobs), jobs);
        TExtractProgress last;
        int results = 0, stepsBehind = 0;
        bool totalChanged = false;
        // Both are told under one lock, one call at a time.
        options.OnEntry = [&](const TEntryResult&) {
            if (last.EntriesDone != results) ++stepsBehind;
            ++results;
        };
        options.OnProgress = [&](const TExtractProgress& p) {
            totalChanged = totalChanged || p.BytesTotal != total;
            last = p;
        };
        const TExtractionSummary summary = ExtractWith(archive, options);
        EXPECT_EQ(summary.Failed, 4);
        EXPECT_FALSE(totalChanged);
        EXPECT_EQ(stepsBehind, 0);
        EXPECT_EQ(last.BytesDone, total);
        EXPECT_EQ(last.EntriesDone, last.EntriesTotal);
        EXPECT_EQ(results, last.EntriesTotal);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / ("out" + std::to_string(jobs)) / "d0/link"));
    }
}

TEST_F(ParallelExtractionTest, ProgressSumsEveryWorker) {
    TArchiveContents contents;
    uint64_t total = 0;
    for (int i = 0; i < 40; ++i) {
        contents.entries.push_back({Ascii("f" + std::to_string(i)), Filler(size_t(5000 + 20000 * (i % 4)), unsigned(i + 1)), 8});
        total += contents.entries.back().data.size();
    }
    const std::u16string archive = WriteArchive(BuildArchive(contents));
    std::mutex lock;
    std::vector<TExtractProgress> seen;
    ASSERT_EQ(Extract(archive, 3, "out",
                      [&](const TExtractProgress& p) {
                          const std::lock_guard hold(lock);
                          seen.push_back(p);
                      }),
              u"(no failure)");
    ASSERT_FALSE(seen.empty());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].EntriesTotal, 40);
        EXPECT_EQ(seen[i].BytesTotal, total);
        if (i == 0) continue;
        EXPECT_GE(seen[i].BytesDone, seen[i - 1].BytesDone);
        EXPECT_GE(seen[i].EntriesDone, seen[i - 1].EntriesDone);
    }
    EXPECT_EQ(seen.back().EntriesDone, 40);
    EXPECT_EQ(seen.back().BytesDone, total);
}

}  // namespace
}  // namespace kestrune::test
