#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "platform/ByteStore.h"

namespace kestrune::test {
namespace {

// What a store keeps must stay where it was put while more is kept: many names, a few larger
// than a whole chunk, and empty ones between them.
TEST(ByteStoreTest, KeptBytesStayInPlaceWhileMoreAreKept) {
    TByteStore store;
    std::vector<std::string> originals;
    std::vector<std::string_view> kept;
    for (size_t i = 0; i < 5000; ++i) {
        const size_t length = i % 997 == 0 ? 300000 + i : i % 3 == 0 ? 0 : 1 + i % 200;
        std::string text(length, char('a' + i % 26));
        if (!text.empty()) text.back() = char('0' + i % 10);
        kept.push_back(store.Keep(std::string_view(text)));
        originals.push_back(std::move(text));
    }
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], originals[i]) << i;
}

// A store that was moved from keeps bytes again, in chunks of its own; what the store it moved
// to holds stays as it was.
TEST(ByteStoreTest, AStoreMovedFromKeepsBytesAgain) {
    const auto check = [](TByteStore& movedFrom, TByteStore& movedTo, std::string_view before) {
        EXPECT_EQ(movedFrom.Keep(std::string_view("kept after the move")), "kept after the move");
        EXPECT_EQ(movedTo.Keep(std::string_view("more")), "more");
        EXPECT_EQ(before, "kept before the move");
    };
    {
        TByteStore first;
        const std::string_view before = first.Keep(std::string_view("kept before the move"));
        TByteStore second(std::move(first));
        check(first, second, before);
    }
    {
        TByteStore first, second;
        const std::string_view before = first.Keep(std::string_view("kept before the move"));
        second = std::move(first);
        check(first, second, before);
    }
}

}  // namespace
}  // namespace kestrune::test
