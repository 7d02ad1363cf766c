// A design scaled for a box size is made once for all workers, in bands when
// the box is tall: the bytes must be those of one scaling of the whole box.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "compose/resample.h"
#include "compose/scaled_designs.h"

namespace {

// Builds synthetic RGB designs with repeatable bytes, has ScaledDesigns scale them, and compares
// the pixels byte for byte with a direct ResampleRegion call over the full box. One test walks
// through box sizes and both placements on a single thread; the other lets eight threads ask one
// shared object for two sizes. ScaledDesigns takes a raw pointer to the design, and each test
// declares the vector first, so the pixels outlive it.
std::vector<unsigned char> Design(int width, int height)
{
    std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
    // Only the low 8 bits of the shifted product are kept, so neighbouring bytes jump about:
    // indices 0, 1 and 2 give 0, 187 and 119.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    return rgb;
}

std::vector<unsigned char> WholeScaled(const std::vector<unsigned char>& rgb, int width,
                                       int height, Placement placement, const KeyBox& box)
{
    std::vector<unsigned char> out(std::size_t(box.width) * box.height * 3);
    EXPECT_TRUE(ResampleRegion(rgb.data(), width, height,
                               FitDesign(placement, width, height, box), box.width, box.height,
                               out.data()));
    return out;
}

bool SameBytes(const std::vector<unsigned char>& expected, const unsigned char* actual)
{
    // The length comes from the expected bytes alone, so the actual buffer must hold at least that
    // many.
    return std::memcmp(expected.data(), actual, expected.size()) == 0;
}

TEST(ScaledDesignsTest, BandsGiveTheBytesOfTheWholeBox)
{
    const int width = 301, height = 257;
    const std::vector<unsigned char> rgb = Design(width, height);
    for (const Placement placement : {Placement::Cover, Placement::Box}) {
        ScaledDesigns sizes(rgb.data(), width, height, placement, {8, std::size_t(256) << 20});
        // Shrunk, one band and several; grown, up to the most bands.
        for (const KeyBox box : {KeyBox{0, 0, 40, 31}, KeyBox{0, 0, 90, 70},
                                 KeyBox{0, 0, 13, 200}, KeyBox{0, 0, 420, 333},
                                 KeyBox{0, 0, 77, 1001}}) {
            SCOPED_TRACE(testing::Message()
                         << box.width << " x " << box.height
                         << (placement == Placement::Cover ? ", cover" : ", box"));
            const auto scaled = sizes.For(box);
            ASSERT_TRUE(scaled);
            EXPECT_TRUE(SameBytes(WholeScaled(rgb, width, height, placement, box),
                                  scaled->Pixels()));
        }
    }
}

TEST(ScaledDesignsTest, EachSizeIsScaledOnceForEveryThread)
{
    const int width = 640, height = 480;
    const std::vector<unsigned char> rgb = Design(width, height);
    ScaledDesigns sizes(rgb.data(), width, height, Placement::Cover, {8, std::size_t(256) << 20});
    const KeyBox tall{0, 0, 300, 900}, small{0, 0, 30, 20};
    std::vector<std::shared_ptr<const ScaledDesigns::Scaled>> got(8);
    std::vector<std::thread> threads;
    // Even threads ask for the small box, odd ones for the tall. Each captures its own t and
    // writes only its own slot, so the vector needs no lock.
    for (std::size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] { got[t] = sizes.For(t % 2 ? tall : small); });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < got.size(); ++t) {
        ASSERT_TRUE(got[t]);
        // This compares pointers, not pixels: thread 5 must hold the same object as thread 1, and
        // an equal copy would fail.
        EXPECT_EQ(got[t % 2], got[t]) << "thread " << t << " has a scaling of its own";
    }
    EXPECT_TRUE(SameBytes(WholeScaled(rgb, width, height, Placement::Cover, tall),
                          got[1]->Pixels()));
    // Asked for again after other sizes, a kept size is not made again.
    EXPECT_EQ(got[0], sizes.For(small));
}

}  // namespace
