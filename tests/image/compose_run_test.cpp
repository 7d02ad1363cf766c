#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "compose/compose.h"

namespace {

// Over runs of every length around the vector widths and at every alignment,
// the kernel gives the rule's bytes and writes nothing outside the run.
TEST(ComposeRun, FollowsTheRuleAndStaysInsideTheRun)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> byte(0, 255), near(-3, 3), kind(0, 3);
    // The last is as long as a large image's single run.
    const int widths[] = {1,  2,  3,  7,   20,  21,  22,  23,   42,  43,
                          63, 64, 65, 84,  85,  127, 128, 129,  150, 1921, (1 << 20) + 77};
    const unsigned char guard = 0xA5;
    for (const int width : widths) {
        for (int offset = 0; offset < 64; offset += width > 10000 ? 21 : 1) {
            SCOPED_TRACE(testing::Message() << "pixels " << width << ", offset " << offset);
            const std::size_t bytes = std::size_t(width) * 3;
            // Inputs go on past the run with bytes unlike the guard.
            std::vector<unsigned char> tmpl(offset + bytes + 64, 0x3C),
                background(offset + bytes + 64, 0x3C), out(offset + bytes + 64, guard),
                expected(bytes);
            for (std::size_t i = 0; i < bytes; i += 3) {
                unsigned char* t = &tmpl[offset + i];
                if ((i / 3 / 97) % 2 == 1) {  // stretches without a key pixel
                    t[0] = byte(rng) % 201, t[1] = byte(rng), t[2] = byte(rng);
                } else if (kind(rng) == 0) {
                    t[0] = byte(rng), t[1] = byte(rng), t[2] = byte(rng);
                } else {  // around the thresholds 200 and 20
                    t[0] = 200 + near(rng), t[1] = 19 + near(rng), t[2] = 19 + near(rng);
                }
                const bool key = t[0] > 200 && t[1] < 20 && t[2] < 20;
                for (int c = 0; c < 3; ++c) {
                    background[offset + i + c] = byte(rng);
                    expected[i + c] = key ? background[offset + i + c] : t[c];
                }
            }
            ComposeRun(tmpl.data() + offset, background.data() + offset, out.data() + offset,
                       width);
            const auto differ =
                std::mismatch(expected.begin(), expected.end(), out.begin() + offset);
            EXPECT_TRUE(differ.first == expected.end())
                << "first difference at byte " << differ.first - expected.begin() << ": got "
                << int(*differ.second) << ", expected " << int(*differ.first);
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (i < std::size_t(offset) || i >= offset + bytes) {
                    ASSERT_EQ(guard, out[i]) << "byte " << i << " written outside the run";
                }
            }
        }
    }
}

}  // namespace
