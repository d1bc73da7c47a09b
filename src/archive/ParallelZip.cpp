#include "archive/ParallelZip.h"

#include <zlib.h>

#include <algorithm>

#include "archive/Crc32.h"
#include "archive/BufferDeflater.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "platform/RawBuffer.h"

namespace kestrune {

namespace {

// Files up to this size are read whole and deflated in one call: the input buffer of each worker
// and the output waiting for the writer stay within a few megabytes.
constexpr int64_t kWholeLimit = 1024 * 1024;
// Large enough that deflate barely notices the cut (each piece starts without the history before
// it), small enough to share a large file among the workers and to keep the pieces waiting in
// memory to a few megabytes.
constexpr int64_t kPieceSize = 256 * 1024;
// A task of whole files holds up to this much input and this many files: enough that handing it
// over costs little beside deflating it, few enough that the writer soon has the first one.
constexpr int64_t kTaskInput = 256 * 1024;
constexpr size_t kTaskFiles = 64;
constexpr size_t kTasksAheadPerWorker = 4;

}  // namespace

// What one worker keeps from task to task.
struct TParallelZip::TCompressors {
    TBufferDeflater deflater;
    TRawBuffer input;

    uint8_t* Input(int64_t size) {
        if (input.size() < size_t(size)) input = TRawBuffer(size_t(size));
        return input.data();
    }
};

TParallelZip::TParallelZip(TZipFileEx& zip, unsigned jobs) : zip_(zip), jobs_(std::max(jobs, 1u)) {
    for (unsigned w = 0; w < jobs_; ++w) workers_.emplace_back([this] { Work(); });
}

size_t TParallelZip::Queue(TListedFile file) {
    const int64_t size = std::max<int64_t>(file.Size, 0);
    if (size > kWholeLimit) {
        Publish();
        files_.push_back(TFileSlot{tasks_.size(), 0, 0, size});
        for (int64_t offset = 0; offset < size; offset += kPieceSize) {
            TTask& task = tasks_[OpenTask(false)];
            task.input = std::min(kPieceSize, size - offset);
            task.parts.push_back(TPart{file, offset, task.input, offset + task.input >= size, 0, 0, {}});
            ++files_.back().tasks;
            Publish();
        }
        return files_.size() - 1;
    }
    // Joins the open task when that one holds whole files and has room for it.
    const TTask* open = tasks_.size() > published_ ? &tasks_.back() : nullptr;
    if (!(open && open->whole && open->parts.size() < kTaskFiles && open->input + size <= kTaskInput)) {
        Publish();
        OpenTask(true);
    }
    TTask& task = tasks_.back();
    files_.push_back(TFileSlot{tasks_.size() - 1, task.parts.size(), 1, size});
    task.parts.push_back(TPart{std::move(file), 0, size, true, 0, 0, {}});
    task.input += size;
    if (task.parts.size() >= kTaskFiles || task.input >= kTaskInput) Publish();
    return files_.size() - 1;
}

size_t TParallelZip::OpenTask(bool whole) {
    const std::lock_guard hold(lock_);  // workers look tasks up meanwhile
    tasks_.emplace_back().whole = whole;
    return tasks_.size() - 1;
}

size_t TParallelZip::TakeableHeld() const {
    const size_t limit = std::min(published_, released_ + jobs_ * kTasksAheadPerWorker);
    return next_ < limit ? limit - next_ : 0;
}

void TParallelZip::WakeFor(size_t takeableBefore, std::unique_lock<std::mutex>& hold) {
    const size_t now = TakeableHeld();
    const size_t wakes = std::min<size_t>(now > takeableBefore ? now - takeableBefore : 0, idle_);
    hold.unlock();
    for (size_t k = 0; k < wakes; ++k) windowMoved_.notify_one();
}

void TParallelZip::Publish() {
    std::unique_lock hold(lock_);
    if (published_ == tasks_.size()) return;
    const size_t before = TakeableHeld();
    published_ = tasks_.size();
    WakeFor(before, hold);
}

void TParallelZip::EndOfFiles() {
    Publish();
    {
        const std::lock_guard hold(lock_);
        ended_ = true;
    }
    windowMoved_.notify_all();
}

bool TParallelZip::Ready(size_t file) { return tasks_[files_[file].task].done.load(std::memory_order_acquire); }

void TParallelZip::Add(size_t file, const std::function<TZipHeader()>& header) {
    const TFileSlot slot = files_[file];
    // Add opens the file before anything else: so does the task that reads it.
    if (const TPart& first = Await(slot.task).parts[slot.part]; first.failure) std::rethrow_exception(first.failure);
    zip_.AddCompressed(header(), slot.size, [&](TStream& archive, const TZipHeader& work) {
        uint32_t crc = work.CRC32;
        for (size_t t = slot.task; t < slot.task + slot.tasks; ++t) {
            const TTask& task = Await(t);
            const size_t k = t == slot.task ? slot.part : 0;
            const TPart& part = task.parts[k];
            if (part.failure) std::rethrow_exception(part.failure);
            const size_t begin = k == 0 ? 0 : task.parts[k - 1].outputEnd;
            archive.WriteBuffer(task.output.data() + begin, int64_t(part.outputEnd - begin));
            crc = uint32_t(crc32_combine64(crc, part.crc, part.length));
            if (k + 1 == task.parts.size()) Release(t);
        }
        return crc;
    });
}

void TParallelZip::Work() {
    TCompressors compressors;
    while (TTask* task = TakeTask()) {
        RunTask(*task, compressors);
        bool awaited;
        {
            const std::lock_guard hold(lock_);
            task->done.store(true, std::memory_order_release);
            awaited = awaited_ == task;
        }
        if (awaited) taskDone_.notify_one();
    }
}

TParallelZip::TTask* TParallelZip::TakeTask() {
    std::unique_lock hold(lock_);
    for (;;) {
        if (stopping_) return nullptr;
        if (next_ < published_ && next_ < released_ + jobs_ * kTasksAheadPerWorker) return &tasks_[next_++];
        if (ended_ && next_ >= published_) return nullptr;
        ++idle_;
        windowMoved_.wait(hold);
        --idle_;
    }
}

void TParallelZip::RunTask(TTask& task, TCompressors& compressors) {
    // Room for the usual case (deflate no larger than its input), so that appending rarely moves it.
    task.output.reserve(size_t(task.input) + 64 * task.parts.size());
    for (TPart& part : task.parts) {
        try {
            Compress(part, task, compressors);
        } catch (...) {
            part.failure = std::current_exception();  // the writer stops at this file
            return;
        }
    }
}

void TParallelZip::Compress(TPart& part, TTask& task, TCompressors& compressors) {
    // Opened as the one-by-one path opens it: a file that cannot be read fails with the same message.
    const std::unique_ptr<TFileStream> source = TFileStream::OpenListedFile(part.file.Path, part.file.Size, part.file.ThroughLink);
    uint8_t* input = compressors.Input(part.length);
    source->SetPosition(part.offset);
    for (int64_t got = 0; got < part.length;) {
        const int64_t n = source->Read(input + got, part.length - got);
        if (n <= 0) throw EReadError();  // the file shrank since it was listed
        got += n;
    }
    part.crc = Crc32(0, input, size_t(part.length));
    compressors.deflater.DeflateAppend(input, size_t(part.length), part.last, task.output);
    part.outputEnd = task.output.size();
}

const TParallelZip::TTask& TParallelZip::Await(size_t t) {
    TTask& task = tasks_[t];
    if (task.done.load(std::memory_order_acquire)) return task;
    if (t >= published_) Publish();  // the writer needs it now
    std::unique_lock hold(lock_);
    awaited_ = &task;
    taskDone_.wait(hold, [&] { return task.done.load(std::memory_order_relaxed); });
    awaited_ = nullptr;
    return task;
}

void TParallelZip::Release(size_t t) {
    TBytes().swap(tasks_[t].output);
    std::unique_lock hold(lock_);
    const size_t before = TakeableHeld();
    released_ = t + 1;
    WakeFor(before, hold);
}

void TParallelZip::Stop() {
    {
        const std::lock_guard hold(lock_);
        stopping_ = true;
    }
    windowMoved_.notify_all();
    workers_.clear();  // joins
}

}  // namespace kestrune
