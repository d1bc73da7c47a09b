// The floor of extraction on this machine: the least work that any extractor must do to write an
// archive's entries under the rules Kestrune keeps, timed without process start-up. Each folder is
// walked from the target folder's descriptor (openat O_DIRECTORY|O_NOFOLLOW, mkdirat where
// missing); each file is an unnamed file (O_TMPFILE, 0600) that gets its mode and time on its
// descriptor and its name by linkat once its CRC-32 has been checked; folder entries get their
// mode and time last. Nothing else: no name decoding, no detection, no overwrite policy.
//
// The entries' places in the archive come from Kestrune's reader before the clock starts; the
// names are the raw bytes, split at "/". Stored entries are read by pread from the (page-cached)
// archive into one reused buffer, checked and written from it; deflated ones are inflated by
// ISA-L from such reads, or, with --in-memory, decompressed before the clock starts so that only
// the file system's part is timed. Workers take runs of consecutive entries (up to 256 KiB, as
// Kestrune groups them), the largest runs first.
//
//   floor ARCHIVE DEST [--jobs N] [--in-memory] [--plain-create] [--block BYTES]
// --plain-create makes each file under its name at once (O_CREAT|O_EXCL, no unnamed file, link or
// chmod): the difference to the default is what atomic creation costs.
//
// writes into DEST/<archive name without extension>/, as kestrune-cli extract -d DEST does, and
// prints the seconds of the timed part on stdout. A CRC or size mismatch fails the run (exit 1).
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "archive/Crc32.h"
#include "archive/EntryAttributes.h"
#include "archive/ZipFileEx.h"
#include "archive/ZipRecordCodec.h"
#include "platform/RawBuffer.h"
#include "platform/Text.h"

namespace {

using namespace kestrune;

constexpr uint64_t kRunSize = 256 * 1024;
constexpr size_t kInputBlock = 256 * 1024;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

struct TFloorEntry {
    std::vector<std::string> Folders;  // the folders it lies in, outermost first
    std::string Name;                  // empty for a folder entry
    uint16_t Method = 0;
    uint64_t DataAt = 0, Packed = 0, Size = 0;
    uint32_t Crc = 0;
    uint32_t Mode = 0;
    std::optional<int64_t> Time;
    TBytes Bytes;  // the decompressed data, with --in-memory
};

struct TRun {
    size_t First, Last;
    uint64_t Size;
};

struct TOptions {
    std::string Archive, Dest;
    unsigned Jobs = 1;
    bool InMemory = false;
    bool PlainCreate = false;  // no unnamed file and link: what atomic creation costs, by difference
    size_t Block = 256 * 1024;
};

std::vector<std::string> Components(TByteView raw) {
    std::vector<std::string> parts(1);
    for (const uint8_t byte : raw) {
        if (byte == '/') parts.emplace_back();
        else parts.back() += char(byte);
    }
    for (const std::string& part : parts)
        if (part == "." || part == "..") throw std::runtime_error("the floor takes plain names only");
    if (parts.front().empty()) throw std::runtime_error("the floor takes relative names only");
    return parts;
}

TFloorEntry DescribeEntry(TZipFileEx& archive, int index, uint32_t umask, bool inMemory) {
    const TZipHeader header = archive.FileInfo(index);
    TFloorEntry entry;
    entry.Folders = Components(header.FileName);
    entry.Name = entry.Folders.back();
    entry.Folders.pop_back();
    entry.Method = header.CompressionMethod;
    entry.Packed = header.CompressedSize64;
    entry.Size = header.UncompressedSize64;
    entry.Crc = header.CRC32;
    entry.Mode = EntryPermissions(header, umask).value_or((entry.Name.empty() ? 0777 : 0666) & ~umask);
    entry.Time = EntryModificationTime(header);
    TZipHeader local;
    archive.ReadStored(index, local);  // checks the local header; the archive has no prefix
    entry.DataAt = header.LocalHeaderOffset64 + TLocalHeaderRecord::kSize + local.FileNameLength + local.ExtraFieldLength;
    if (inMemory && !entry.Name.empty()) archive.Read(index, entry.Bytes);
    if (!entry.Name.empty() && !inMemory && entry.Method != kMethodStored && entry.Method != kMethodDeflated)
        throw std::runtime_error("the floor reads stored and deflated entries only");
    return entry;
}

std::vector<TFloorEntry> ReadEntries(const TOptions& options) {
    TZipFileEx archive;
    archive.Open(Utf8ToUtf16(options.Archive), zmRead);
    const uint32_t umask = ProcessUmask();
    std::vector<TFloorEntry> entries;
    for (int i = 0; i < archive.FileCount(); ++i) entries.push_back(DescribeEntry(archive, i, umask, options.InMemory));
    return entries;
}

std::vector<TRun> MakeRuns(const std::vector<TFloorEntry>& entries) {
    std::vector<TRun> runs;
    for (size_t k = 0; k < entries.size(); ++k) {
        const bool opensRun = runs.empty() || runs.back().Size >= kRunSize || entries[k].Size >= kRunSize;
        if (opensRun) runs.push_back({k, k + 1, 0});
        runs.back().Last = k + 1;
        runs.back().Size += entries[k].Size;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.Size > b.Size; });
    return runs;
}

void WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) Fail("write");
        data += put;
        size -= size_t(put);
    }
}

void ReadAll(int fd, uint8_t* data, size_t size, uint64_t at) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) Fail("pread");
        data += got;
        size -= size_t(got);
        at += uint64_t(got);
    }
}

// One worker: its buffers, its decoder and the folders it holds open.
class TWorker {
public:
    TWorker(int archive, int target, size_t block, bool plainCreate)
        : archive_(archive), target_(target), block_(block), plainCreate_(plainCreate), input_(kInputBlock), output_(block),
          inflater_(std::make_unique<inflate_state>()) {}
    ~TWorker() {
        for (const auto& [path, fd] : folders_) ::close(fd);
    }
    TWorker(const TWorker&) = delete;

    void Extract(const TFloorEntry& entry);
    int FolderOf(const std::vector<std::string>& folders, size_t depth);

private:
    int OpenChild(int parent, const std::string& name);
    uint32_t WriteStored(int fd, const TFloorEntry& entry);
    uint32_t WriteInflated(int fd, const TFloorEntry& entry);
    uint32_t Flush(int fd, size_t filled, uint32_t crc);

    int archive_, target_;
    size_t block_;
    bool plainCreate_;
    TRawBuffer input_, output_;
    std::unique_ptr<inflate_state> inflater_;
    std::map<std::string, int> folders_;  // by the path below the target folder
};

int TWorker::OpenChild(int parent, const std::string& name) {
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), kFolderFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) Fail("mkdirat " + name);
        fd = ::openat(parent, name.c_str(), kFolderFlags);
    }
    if (fd < 0) Fail("openat " + name);
    return fd;
}

int TWorker::FolderOf(const std::vector<std::string>& folders, size_t depth) {
    int fd = target_;
    std::string path;
    for (size_t i = 0; i < depth; ++i) {
        path += folders[i] + '/';
        const auto found = folders_.find(path);
        fd = found != folders_.end() ? found->second : folders_[path] = OpenChild(fd, folders[i]);
    }
    return fd;
}

uint32_t TWorker::Flush(int fd, size_t filled, uint32_t crc) {
    crc = Crc32(crc, output_.data(), filled);
    WriteAll(fd, output_.data(), filled);
    return crc;
}

uint32_t TWorker::WriteStored(int fd, const TFloorEntry& entry) {
    uint32_t crc = 0;
    for (uint64_t done = 0; done < entry.Size;) {
        const size_t piece = size_t(std::min<uint64_t>(entry.Size - done, block_));
        ReadAll(archive_, output_.data(), piece, entry.DataAt + done);
        crc = Flush(fd, piece, crc);
        done += piece;
    }
    return crc;
}

uint32_t TWorker::WriteInflated(int fd, const TFloorEntry& entry) {
    inflate_state& state = *inflater_;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    uint64_t fetched = 0, written = 0;
    size_t filled = 0;
    uint32_t crc = 0;
    while (state.block_state != ISAL_BLOCK_FINISH) {
        if (state.avail_in == 0 && fetched < entry.Packed) {
            const size_t piece = size_t(std::min<uint64_t>(entry.Packed - fetched, input_.size()));
            ReadAll(archive_, input_.data(), piece, entry.DataAt + fetched);
            fetched += piece;
            state.next_in = input_.data();
            state.avail_in = uint32_t(piece);
        }
        state.next_out = output_.data() + filled;
        state.avail_out = uint32_t(block_ - filled);
        if (isal_inflate(&state) != ISAL_DECOMP_OK) throw std::runtime_error("damaged deflate data");
        const size_t made = block_ - filled - state.avail_out;
        if (made == 0 && state.avail_in == 0 && fetched == entry.Packed && state.block_state != ISAL_BLOCK_FINISH)
            throw std::runtime_error("deflate data cut short");
        filled += made;
        if (filled == block_ || state.block_state == ISAL_BLOCK_FINISH) {
            crc = Flush(fd, filled, crc);
            written += filled;
            filled = 0;
        }
    }
    if (written != entry.Size) throw std::runtime_error("size mismatch");
    return crc;
}

void TWorker::Extract(const TFloorEntry& entry) {
    const int folder = FolderOf(entry.Folders, entry.Folders.size());
    if (entry.Name.empty()) return;  // a folder entry: made; its mode and time come last
    const int fd = plainCreate_ ? ::openat(folder, entry.Name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, entry.Mode)
                                : ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600 & entry.Mode);
    if (fd < 0) Fail("openat");
    uint32_t crc;
    if (!entry.Bytes.empty() || entry.Size == 0) {
        crc = Crc32(0, entry.Bytes.data(), entry.Bytes.size());
        WriteAll(fd, entry.Bytes.data(), entry.Bytes.size());
    } else {
        crc = entry.Method == kMethodStored ? WriteStored(fd, entry) : WriteInflated(fd, entry);
    }
    if (crc != entry.Crc) throw std::runtime_error("CRC mismatch: " + entry.Name);
    if (!plainCreate_ && ::fchmod(fd, entry.Mode) != 0) Fail("fchmod");
    if (entry.Time) {
        const timespec times[2] = {{*entry.Time, 0}, {*entry.Time, 0}};
        if (::futimens(fd, times) != 0) Fail("futimens");
    }
    if (plainCreate_) {
        ::close(fd);
        return;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, entry.Name.c_str(), AT_SYMLINK_FOLLOW) != 0) Fail("linkat " + entry.Name);
    ::close(fd);
}

// The folder entries' modes and times, the deepest first, once everything inside them is written.
void FixFolders(TWorker& worker, const std::vector<TFloorEntry>& entries) {
    std::vector<const TFloorEntry*> folders;
    for (const TFloorEntry& entry : entries)
        if (entry.Name.empty()) folders.push_back(&entry);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const TFloorEntry* a, const TFloorEntry* b) { return a->Folders.size() > b->Folders.size(); });
    for (const TFloorEntry* entry : folders) {
        const int fd = worker.FolderOf(entry->Folders, entry->Folders.size());
        if (::fchmod(fd, entry->Mode) != 0) Fail("fchmod");
        if (!entry->Time) continue;
        const timespec times[2] = {{*entry->Time, 0}, {*entry->Time, 0}};
        if (::futimens(fd, times) != 0) Fail("futimens");
    }
}

int OpenTarget(const TOptions& options) {
    const int dest = ::open(options.Dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dest < 0) Fail("open " + options.Dest);
    const std::string stem = std::filesystem::path(options.Archive).stem().string();
    if (::mkdirat(dest, stem.c_str(), 0777) != 0 && errno != EEXIST) Fail("mkdirat " + stem);
    const int target = ::openat(dest, stem.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (target < 0) Fail("openat " + stem);
    ::close(dest);
    return target;
}

void Extract(const TOptions& options, const std::vector<TFloorEntry>& entries, int archive) {
    const int target = OpenTarget(options);
    const std::vector<TRun> runs = MakeRuns(entries);
    const unsigned jobs = std::max(1u, std::min<unsigned>(options.Jobs, unsigned(runs.size())));
    std::vector<std::unique_ptr<TWorker>> workers;
    for (unsigned w = 0; w < jobs; ++w) workers.push_back(std::make_unique<TWorker>(archive, target, options.Block, options.PlainCreate));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&](TWorker& worker) {
        try {
            for (size_t k; !failed && (k = next++) < runs.size();)
                for (size_t e = runs[k].First; e < runs[k].Last; ++e) worker.Extract(entries[e]);
        } catch (const std::exception& e) {
            failed = true;
            std::fprintf(stderr, "floor: %s\n", e.what());
        }
    };
    {
        std::vector<std::jthread> threads;
        for (unsigned w = 1; w < jobs; ++w) threads.emplace_back([&, w] { work(*workers[w]); });
        work(*workers.front());
    }
    if (failed) throw std::runtime_error("extraction failed");
    FixFolders(*workers.front(), entries);
    workers.clear();
    ::close(target);
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--jobs" && i + 1 < argc) options.Jobs = unsigned(std::stoul(argv[++i]));
        else if (arg == "--block" && i + 1 < argc) options.Block = std::stoul(argv[++i]);
        else if (arg == "--in-memory") options.InMemory = true;
        else if (arg == "--plain-create") options.PlainCreate = true;
        else plain.push_back(arg);
    }
    if (plain.size() != 2 || options.Jobs == 0 || options.Block == 0 || options.Block > (1u << 30))
        throw std::invalid_argument("usage: floor ARCHIVE DEST [--jobs N] [--in-memory] [--plain-create] [--block BYTES]");
    options.Archive = plain[0];
    options.Dest = plain[1];
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const TOptions options = ParseOptions(argc, argv);
        const std::vector<TFloorEntry> entries = ReadEntries(options);
        const int archive = ::open(options.Archive.c_str(), O_RDONLY | O_CLOEXEC);
        if (archive < 0) Fail("open " + options.Archive);
        const auto start = std::chrono::steady_clock::now();
        Extract(options, entries, archive);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.4f\n", took.count());
        ::close(archive);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "floor: %s\n", e.what());
        return 1;
    }
}
