#include "archive/ParallelExtraction.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/FileAttributes.h"
#include "platform/Paths.h"

namespace kestrune {

class TParallelExtraction {
public:
    TParallelExtraction(const TArchiveOpener& open, std::u16string_view path, unsigned jobs, const TExtractProgressEvent& onProgress)
        : open_(open), path_(path), root_(ExcludeTrailingPathDelimiter(ExpandFileName(path))), jobs_(jobs),
          onProgress_(onProgress) {}

    void Run();

private:
    // Where each entry lands; planning stops at the first entry whose name fails its checks.
    void Plan(TZipFileEx& zip);
    // Whether two entries land on one path, or a file where a folder must be: then the result
    // depends on the order of extraction.
    bool OutputPathsCollide() const;
    void RunSequentially(TZipFileEx& zip);
    // Cuts entries 0 .. count - 1 into the units the workers take, the largest first.
    void MakeUnits(const TZipFileEx& zip, int count);
    void Work(TZipFileEx& zip);
    void Failed(int index);
    void AddProgress(uint64_t bytes, int entries);

    const TArchiveOpener& open_;
    const std::u16string path_;
    const std::u16string root_;
    const unsigned jobs_;
    const TExtractProgressEvent& onProgress_;

    std::vector<TEntryPath> targets_;
    int planned_ = 0;        // entries whose target is known: 0 .. planned_ - 1
    // What a worker takes at a time: entries first .. last - 1, which lie one after the other in
    // the archive, so that one read of the archive serves many small entries.
    struct TUnit {
        int first;
        int last;
        uint64_t size;  // uncompressed bytes
    };
    std::vector<TUnit> units_;  // largest first
    std::atomic<size_t> next_{0};

    std::atomic<int> firstFailure_{INT_MAX};
    std::mutex failureLock_;
    std::exception_ptr failure_;

    std::mutex progressLock_;
    TExtractProgress progress_;
};

void TParallelExtraction::Run() {
    std::vector<std::unique_ptr<TZipFileEx>> workers;
    workers.push_back(std::make_unique<TZipFileEx>());
    TZipFileEx& first = *workers.front();
    open_(first);
    const int count = first.FileCount();
    const unsigned jobs = std::min<unsigned>(jobs_, unsigned(std::max(count, 1)));
    if (jobs <= 1) return RunSequentially(first);
    Plan(first);
    if (OutputPathsCollide()) return RunSequentially(first);

    // The entry whose name failed the checks is handed out too, so that its failure is raised
    // where it stands in archive order; nothing after it is started.
    MakeUnits(first, std::min(planned_ + 1, count));
    progress_.EntriesTotal = count;
    for (const TZipHeader& header : first.FFiles) progress_.BytesTotal += header.UncompressedSize64;

    while (workers.size() < jobs) {
        workers.push_back(std::make_unique<TZipFileEx>());
        open_(*workers.back());
        workers.back()->FMadeFolders = first.FMadeFolders;
    }
    const uint32_t umask = ProcessUmask();  // read once: it is the same for every worker
    for (auto& zip : workers) zip->FUmask = umask;
    {
        std::vector<std::jthread> threads;
        for (size_t w = 1; w < workers.size(); ++w) threads.emplace_back([this, &workers, w] { Work(*workers[w]); });
        Work(first);
    }  // the threads are joined here
    if (failure_) std::rethrow_exception(failure_);
    // Every file is written now, so no folder's time moves again.
    for (auto& zip : workers) zip->RestoreFolderTimes();
    for (auto& zip : workers) zip->Close();
}

void TParallelExtraction::RunSequentially(TZipFileEx& zip) {
    zip.SetOnExtractProgress(onProgress_);
    zip.ExtractAll(path_);
    zip.Close();
}

void TParallelExtraction::Plan(TZipFileEx& zip) {
    const int count = zip.FileCount();
    targets_.reserve(size_t(count));
    try {
        for (; planned_ < count; ++planned_) targets_.push_back(zip.EntryTarget(planned_, root_, true));
    } catch (const Exception&) {
        // Extracting that entry raises the same failure again, at its turn.
    }
}

bool TParallelExtraction::OutputPathsCollide() const {
    std::unordered_set<std::u16string> files, folders;
    const auto addFolderAndParents = [&](std::u16string folder) {
        while (folder.size() > root_.size() && folders.insert(folder).second) folder = ExtractFileDir(folder);
    };
    for (const TEntryPath& target : targets_) {
        if (target.IsFolder) {
            addFolderAndParents(target.FullPath);
        } else {
            if (!files.insert(target.FullPath).second) return true;
            addFolderAndParents(ExtractFileDir(target.FullPath));
        }
    }
    return std::any_of(files.begin(), files.end(), [&](const std::u16string& file) { return folders.contains(file); });
}

void TParallelExtraction::Work(TZipFileEx& zip) {
    uint64_t reported = 0;  // this worker's bytes already added to the sums
    TExtractProgress own;
    zip.SetOnExtractProgress([&](const TExtractProgress& p) {
        AddProgress(p.BytesDone - reported, 0);
        reported = p.BytesDone;
    });
    for (size_t k; (k = next_++) < units_.size();) {
        for (int index = units_[k].first; index < units_[k].last; ++index) {
            if (index > firstFailure_.load()) break;  // a failure before it is known
            try {
                zip.ExtractEntry(index, root_, true, &own);
                AddProgress(0, 1);
            } catch (...) {
                Failed(index);
                break;
            }
        }
    }
}

void TParallelExtraction::MakeUnits(const TZipFileEx& zip, int count) {
    // Small enough that the last units leave little for one worker alone, large enough that small
    // entries come many to a unit.
    constexpr uint64_t kUnitSize = 256 * 1024;
    for (int i = 0; i < count; ++i) {
        const uint64_t size = zip.FFiles[size_t(i)].UncompressedSize64;
        if (units_.empty() || units_.back().size >= kUnitSize || size >= kUnitSize) units_.push_back({i, i, 0});
        units_.back().last = i + 1;
        units_.back().size += size;
    }
    std::stable_sort(units_.begin(), units_.end(), [](const TUnit& a, const TUnit& b) { return a.size > b.size; });
}

void TParallelExtraction::Failed(int index) {
    const std::lock_guard lock(failureLock_);
    if (index >= firstFailure_.load()) return;
    firstFailure_ = index;
    failure_ = std::current_exception();
}

void TParallelExtraction::AddProgress(uint64_t bytes, int entries) {
    const std::lock_guard lock(progressLock_);
    progress_.BytesDone += bytes;
    progress_.EntriesDone += entries;
    if (onProgress_) onProgress_(progress_);
}

void ExtractAllInParallel(const TArchiveOpener& Open, std::u16string_view Path, unsigned Jobs,
                          const TExtractProgressEvent& OnProgress) {
    TParallelExtraction(Open, Path, Jobs, OnProgress).Run();
}

}  // namespace kestrune
