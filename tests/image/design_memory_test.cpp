#include <gtest/gtest.h>

#include "batch/design_memory.h"

namespace {

TEST(DesignMemoryTest, DesignsAreTakenInTurnsThatFit)
{
    using Ends = std::vector<std::size_t>;
    const struct {
        std::vector<std::uint64_t> bytes;
        std::uint64_t available;
        Ends ends;
    } cases[] = {
        {{}, 100, {}},
        {{10, 20, 30}, 0, {3}},          // unknown: all at once
        {{10, 20, 30}, 60, {3}},         // exactly fits
        {{10, 20, 30}, 59, {2, 3}},
        {{50, 50, 50, 50}, 100, {2, 4}},
        {{500, 10, 10}, 100, {1, 3}},    // one too large still has its turn
        {{10, 500, 10}, 100, {1, 2, 3}},
        {{10, 20, 30}, 1, {1, 2, 3}},    // nothing left: one at a time
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ends, DesignTurns(c.bytes, c.available)) << "available " << c.available;
}

TEST(DesignMemoryTest, ADesignCostsItsPictureAndEachWorkersPlacedCopy)
{
    EXPECT_EQ(4u * 1000 + 2u * 3 * 50, BytesPerDesign(1000, 50, 2));
    EXPECT_EQ(4u * 1000 + 3u * 50, BytesPerDesign(1000, 50, 0));
}

}  // namespace
