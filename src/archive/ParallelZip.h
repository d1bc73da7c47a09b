// Zipping a folder with workers deflating ahead of the one writer: what ZipFolder does for the
// whole tree, and TZipFileEx::ZipDirectoryContents with Jobs above 1.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/ZipFileEx.h"

namespace kestrune {

// A file as the folder's listing found it, to be read and deflated.
struct TListedFile {
    std::u16string Path;  // full path
    int64_t Size = 0;     // as listed
    bool ThroughLink = false;  // the path is a symbolic link to the file, to be followed
};

// Adds files to an archive open for writing, deflated, with the headers the caller makes and
// the failures of the full form of Add. The caller queues files as its listing finds them;
// workers read and deflate them ahead of the writer and take each file's CRC-32 as they go; the
// writer, on the calling thread, appends their output in order, between the listing's steps.
// A file of up to 1 MiB is read whole and deflated in one call (TBufferDeflater). A larger one is
// cut into 256 KiB pieces, each deflated in one call and left open for the next, which together
// make the file's one deflate stream, so that the workers share it.
// Workers take their work in tasks: one piece, or a run of whole files of up to 256 KiB together,
// so that they and the writer meet once per task rather than once per small file. At most a few
// tasks per worker wait in memory. Every call but the workers' own is made on one thread.
class TParallelZip {
public:
    // Starts that many workers (at least one), waiting for files.
    TParallelZip(TZipFileEx& zip, unsigned jobs);
    ~TParallelZip() { Stop(); }
    TParallelZip(const TParallelZip&) = delete;
    TParallelZip& operator=(const TParallelZip&) = delete;

    // Queues the next file, to be added in this order; returns its number (0, 1, …).
    size_t Queue(TListedFile file);
    // No more files will be queued: the last of them go to the workers now.
    void EndOfFiles();
    // Whether Add(file) would start writing at once: the file was read (or failed to be read).
    bool Ready(size_t file);
    // Adds the next file, which must be file `file` (0, 1, … in turn; other entries may be added
    // between them), under the header header() makes, called once the file was opened; waits for
    // the workers as needed. A file that cannot be opened or read fails here, with the message
    // opening or reading it gave.
    void Add(size_t file, const std::function<TZipHeader()>& header);

private:
    // A file, or a piece of one, as a task deflates it.
    struct TPart {
        TListedFile file;
        int64_t offset;
        int64_t length;
        bool last;             // ends the file's deflate stream
        size_t outputEnd = 0;  // in its task's output, which holds its parts' data one after another
        uint32_t crc = 0;
        std::exception_ptr failure;  // the task stopped at this part
    };
    struct TTask {
        bool whole;         // its parts are whole files (others hold one piece)
        int64_t input = 0;  // bytes its parts read
        std::vector<TPart> parts;
        TBytes output;
        std::atomic<bool> done = false;
    };
    // Where a file's parts are: its first task, its part there, and how many tasks (one part in
    // each after the first) it takes.
    struct TFileSlot {
        size_t task, part, tasks;
        int64_t size;
    };
    struct TCompressors;

    size_t OpenTask(bool whole);  // a task the workers do not see yet
    void Publish();               // the open task, if any, goes to the workers
    void Work();
    TTask* TakeTask();  // the next task within the window; none when the files are done
    void RunTask(TTask& task, TCompressors& compressors);
    void Compress(TPart& part, TTask& task, TCompressors& compressors);
    const TTask& Await(size_t task);  // waits until a worker has finished the task
    void Release(size_t task);        // the writer is done with the task
    void Stop();
    // How many tasks a worker could take now; under lock_.
    size_t TakeableHeld() const;
    // Wakes as many idle workers as there are tasks newly to take (a worker woken for nothing to
    // take only costs the others a core and the lock); under lock_, told before the change.
    void WakeFor(size_t takeableBefore, std::unique_lock<std::mutex>& hold);

    TZipFileEx& zip_;
    const unsigned jobs_;
    std::vector<TFileSlot> files_;
    std::deque<TTask> tasks_;  // grows at the end only, so a worker's task stays where it is
    std::mutex lock_;
    std::condition_variable taskDone_;     // the writer waits here
    std::condition_variable windowMoved_;  // idle workers wait here
    size_t published_ = 0;  // tasks the workers may take
    bool ended_ = false;    // no more tasks will be published
    size_t next_ = 0;       // the next task a worker takes
    size_t released_ = 0;   // tasks the writer is done with; workers stay a window ahead of it
    const TTask* awaited_ = nullptr;  // the task the writer waits for, if it waits
    unsigned idle_ = 0;     // workers waiting for a task
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace kestrune
