#include "archive/DictionaryBudget.h"

#include <condition_variable>
#include <mutex>
#include <string>

#include "archive/ZipRecords.h"

namespace kestrune {

namespace {

struct TBudget {
    std::mutex lock;
    std::condition_variable released;
    uint64_t held = 0;
};

TBudget& Budget() {
    static TBudget budget;
    return budget;
}

}  // namespace

TDictionaryReservation::TDictionaryReservation(uint64_t Bytes) {
    if (Bytes > kDictionaryBudget) {
        const std::u16string mebibytes = Utf8ToUtf16(std::to_string((Bytes + (1 << 20) - 1) >> 20));
        EZipException failure(FormatMessage(ZipMessages::kDictionaryTooLarge, mebibytes));
        failure.SetKind(TFailureKind::Unsupported);
        throw failure;
    }
    TBudget& budget = Budget();
    std::unique_lock hold(budget.lock);
    budget.released.wait(hold, [&] { return budget.held + Bytes <= kDictionaryBudget; });
    budget.held += Bytes;
    bytes_ = Bytes;
}

TDictionaryReservation::~TDictionaryReservation() { Release(); }

TDictionaryReservation& TDictionaryReservation::operator=(TDictionaryReservation&& other) noexcept {
    if (this != &other) {
        Release();
        bytes_ = other.bytes_;
        other.bytes_ = 0;
    }
    return *this;
}

void TDictionaryReservation::Release() {
    if (bytes_ == 0) return;
    TBudget& budget = Budget();
    {
        const std::lock_guard hold(budget.lock);
        budget.held -= bytes_;
    }
    bytes_ = 0;
    budget.released.notify_all();
}

uint64_t TDictionaryReservation::Held() {
    TBudget& budget = Budget();
    const std::lock_guard hold(budget.lock);
    return budget.held;
}

}  // namespace kestrune
