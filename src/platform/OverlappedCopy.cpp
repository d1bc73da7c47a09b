#include "platform/OverlappedCopy.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/RawBuffer.h"

namespace kestrune {

namespace {

// Two blocks per copy running. Each hand-over costs two thread wake-ups, so blocks are not small;
// but blocks of 1 MiB and more, which no longer stay in a core's cache between being read, checked
// and written, made a copy through the page cache run at half the speed on the 2-core machines we
// measured (EPYC, 1 MiB L2).
constexpr int64_t kBlockSize = 256 * 1024;
// Below this the helper thread costs more than the overlap can win.
constexpr int64_t kSmallestOverlapped = 4 << 20;

// The copies running in the process, whichever thread runs them.
std::atomic<unsigned> copiesRunning{0};

unsigned Cores() {
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

struct TRunningCopy {
    TRunningCopy() { ++copiesRunning; }
    ~TRunningCopy() { --copiesRunning; }
    TRunningCopy(const TRunningCopy&) = delete;
    TRunningCopy& operator=(const TRunningCopy&) = delete;
};

// Writes one block at a time on its own thread; the block must stay in place until Wait returns.
class TBlockWriter {
public:
    explicit TBlockWriter(TStream& target) : target_(target) {}
    // Waits for the block in hand; a failure of the helper is dropped when the copy already fails.
    ~TBlockWriter() {
        {
            const std::lock_guard hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    TBlockWriter(const TBlockWriter&) = delete;
    TBlockWriter& operator=(const TBlockWriter&) = delete;

    void Post(const uint8_t* block, int64_t size) {
        Wait();
        if (!thread_.joinable()) thread_ = std::jthread([this] { Run(); });
        {
            const std::lock_guard hold(lock_);
            block_ = block;
            size_ = size;
        }
        changed_.notify_all();
    }

    // Returns once the block in hand is written; throws what writing it threw.
    void Wait() {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [this] { return block_ == nullptr; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    void Run() {
        std::unique_lock hold(lock_);
        for (;;) {
            changed_.wait(hold, [this] { return block_ != nullptr || stop_; });
            if (block_ == nullptr) return;
            hold.unlock();
            std::exception_ptr failure;
            try {
                target_.WriteBuffer(block_, size_);
            } catch (...) {
                failure = std::current_exception();
            }
            hold.lock();
            failure_ = failure;
            block_ = nullptr;
            changed_.notify_all();
        }
    }

    TStream& target_;
    std::mutex lock_;  // everything below
    std::condition_variable changed_;
    const uint8_t* block_ = nullptr;
    int64_t size_ = 0;
    std::exception_ptr failure_;
    bool stop_ = false;
    std::jthread thread_;  // last: joined before the rest goes
};

}  // namespace

void CopyOverlapped(TStream& source, TStream& target, int64_t count, const std::function<void(int64_t)>& onBlock) {
    if (count < kSmallestOverlapped) {
        target.CopyFrom(source, count, onBlock);
        return;
    }
    const TRunningCopy running;
    TRawBuffer blocks[2] = {TRawBuffer(kBlockSize), TRawBuffer(kBlockSize)};
    TBlockWriter writer(target);
    for (int next = 0; count > 0; next ^= 1) {
        const int64_t want = std::min(count, kBlockSize);
        const int64_t got = source.ReadFully(blocks[next].data(), want);
        if (copiesRunning.load() < Cores()) {
            writer.Post(blocks[next].data(), got);
        } else {
            writer.Wait();
            target.WriteBuffer(blocks[next].data(), got);
        }
        if (got < want) {
            writer.Wait();
            throw EReadError();
        }
        count -= got;
        if (onBlock) onBlock(got);
    }
    writer.Wait();
}

}  // namespace kestrune
