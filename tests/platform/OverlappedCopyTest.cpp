/*
 * Runs CopyOverlapped from a source that gives its bytes in limited pieces into a target that
 * notes which threads write to it. The block callback must run on the calling thread, while the
 * writes of a large copy may come from a helper thread. Errors from the source, the target or the
 * callback must come out of the call itself. The tests look at the target only after the call has
 * returned or thrown, when no write may still be running.
 */
#include "platform/OverlappedCopy.h"

#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "platform/Exceptions.h"

namespace kestrune::test {
namespace {

constexpr int64_t kLarge = 9 * 1024 * 1024 + 123;  // several blocks and a short last one

// The fixed seed makes a failure repeatable. A random word fills four bytes, low byte first, and
// the inner bound cuts the last word short: kLarge is 9,437,307 bytes, so its last word gives
// three.
TBytes RandomBytes(size_t size) {
    std::mt19937 random(11);
    TBytes bytes(size);
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t word = random();
        for (size_t k = i; k < std::min(size, i + 4); ++k) bytes[k] = uint8_t(word >> (8 * (k - i)));
    }
    return bytes;
}

// Records which threads wrote, and fails once `failAfter` bytes have been written (a full disk).
class TRecordingTarget : public TMemoryStream {
public:
    explicit TRecordingTarget(int64_t failAfter = INT64_MAX) : left_(failAfter) {}
    int64_t Write(const void* buffer, int64_t count) override {
        {
            // The set is touched only under the lock, because the writing thread need not be the
            // one that calls Writers().
            const std::lock_guard hold(lock_);
            writers_.insert(std::this_thread::get_id());
        }
        // A write that does not fit is refused whole, so the target keeps the earlier blocks and
        // nothing of this one.
        if (count > left_) throw EWriteError(u"disk full");
        left_ -= count;
        return TMemoryStream::Write(buffer, count);
    }
    std::set<std::thread::id> Writers() {
        const std::lock_guard hold(lock_);
        return writers_;
    }

private:
    int64_t left_;
    std::mutex lock_;
    std::set<std::thread::id> writers_;
};

TEST(OverlappedCopyTest, CopiesEveryByteInOrderAndCountsEveryBlock) {
    const TBytes data = RandomBytes(kLarge);
    // Odd-sized reads: block boundaries never meet the source's.
    for (const int64_t chunk : {int64_t(100'003), kLarge}) {
        SCOPED_TRACE(chunk);
        TChokedStream source(data, chunk);
        TRecordingTarget target;
        int64_t counted = 0;
        std::set<std::thread::id> callers;
        CopyOverlapped(source, target, kLarge, [&](int64_t block) {
            counted += block;
            callers.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(target.Bytes(), data);
        // A plain counter is enough only because the callback stays on this thread, which the next
        // check confirms.
        EXPECT_EQ(counted, kLarge);
        EXPECT_EQ(callers, std::set{std::this_thread::get_id()});
        // With a free core, the blocks are written by the helper thread, not by the caller.
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_FALSE(target.Writers().contains(std::this_thread::get_id()));
        }
    }
}

TEST(OverlappedCopyTest, ASourceThatEndsEarlyFailsAfterWritingWhatArrived) {
    const TBytes data = RandomBytes(kLarge);
    // 80 reads of 65,536 bytes and then 7 more, so the source ends inside a block and that partial
    // block must still be written.
    const int64_t arrives = 5 * 1024 * 1024 + 7;
    TChokedStream source(data, 65'536, arrives);
    TRecordingTarget target;
    EXPECT_THROW(CopyOverlapped(source, target, kLarge), EReadError);
    EXPECT_EQ(target.Bytes(), TBytes(data.begin(), data.begin() + arrives));
}

TEST(OverlappedCopyTest, AFailedWriteReachesTheCallerWithItsOwnError) {
    TChokedStream source(RandomBytes(kLarge), kLarge);
    TRecordingTarget target(3 * 1024 * 1024 + 1);
    try {
        CopyOverlapped(source, target, kLarge);
        FAIL() << "the full disk went unnoticed";
    } catch (const EWriteError& e) {
        // The catch is by type, so an error raised on the helper thread must arrive as the same
        // type with the same text.
        EXPECT_EQ(e.Message(), u"disk full");
    }
}

TEST(OverlappedCopyTest, AnExceptionFromTheBlockCallbackStopsTheCopy) {
    TChokedStream source(RandomBytes(kLarge), kLarge);
    TRecordingTarget target;
    int blocks = 0;
    const auto cancelAtThird = [&](int64_t) {
        if (++blocks == 3) throw EZipException(u"キャンセルされました");
    };
    EXPECT_THROW(CopyOverlapped(source, target, kLarge, cancelAtThird), EZipException);
    EXPECT_EQ(blocks, 3);
    EXPECT_LT(source.Position(), kLarge);  // the copy went no further
    // Blocks already read may be dropped unwritten, so the target may hold less than was read.
    EXPECT_LE(target.Size(), source.Position());
}

TEST(OverlappedCopyTest, SmallCopiesAreWrittenByTheCaller) {
    const TBytes data = RandomBytes(70'000);
    TChokedStream source(data, 3'000);
    TRecordingTarget target;
    CopyOverlapped(source, target, int64_t(data.size()));
    EXPECT_EQ(target.Bytes(), data);
    // Holds for any number of cores: 70,000 bytes must not bring in a second thread.
    EXPECT_EQ(target.Writers(), std::set{std::this_thread::get_id()});
}

}  // namespace
}  // namespace kestrune::test
