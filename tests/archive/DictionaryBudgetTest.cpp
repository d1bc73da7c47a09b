// The process-wide budget for decoders' dictionaries: workers wait for room instead of holding
// more than the budget together, and a claim larger than the whole budget fails at once.
#include <atomic>
#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "archive/DictionaryBudget.h"

namespace kestrune::test {
namespace {

TEST(DictionaryBudgetTest, AReservationWaitsForRoomAndAClaimPastTheBudgetFails) {
    const uint64_t share = kDictionaryBudget / 2 + 1;  // two never fit together
    std::atomic<bool> secondHolds{false};
    std::thread second;
    {
        const TDictionaryReservation first(share);
        EXPECT_EQ(TDictionaryReservation::Held(), share);
        second = std::thread([&] {
            const TDictionaryReservation mine(share);
            secondHolds = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(secondHolds);  // still waiting while the first holds its share
    }
    second.join();
    EXPECT_TRUE(secondHolds);
    EXPECT_EQ(TDictionaryReservation::Held(), 0u);
    EXPECT_EQ(FailureOf([] { TDictionaryReservation(kDictionaryBudget + 1); }), u"展開に必要なメモリーが多すぎます: 1025 MiB");
    EXPECT_EQ(TDictionaryReservation::Held(), 0u);
}

}  // namespace
}  // namespace kestrune::test
