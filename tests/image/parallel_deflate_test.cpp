#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "save/deflate_matcher.h"
#include "save/parallel_deflate.h"

namespace {
using Stream = std::vector<unsigned char>;

struct Shape {
    std::string name;
    std::size_t rowBytes;
    std::size_t rows;
    std::function<unsigned char(std::size_t x, std::size_t y, std::mt19937& random)> byte;
};

Stream Make(const Shape& shape)
{
    std::mt19937 random(7);
    Stream stream(shape.rowBytes * shape.rows + DeflateMatcher::kPadding, 0);
    for (std::size_t y = 0; y < shape.rows; ++y)
        for (std::size_t x = 0; x < shape.rowBytes; ++x)
            stream[y * shape.rowBytes + x] = shape.byte(x, y, random);
    return stream;
}

// Parts begin every `every` bytes: many joins in a short stream.
std::vector<std::uint32_t> SplitsEvery(std::size_t size, std::size_t every)
{
    std::vector<std::uint32_t> splits;
    for (std::size_t at = every; at + every / 2 < size; at += every)
        splits.push_back(std::uint32_t(at));
    return splits;
}

void ExpectZlibsBytes(const Stream& stream, std::size_t rowBytes, std::size_t rows,
                      const std::vector<std::uint32_t>& splits)
{
    Stream ours, zlibs;
    ASSERT_TRUE(ParallelDeflate::DeflateWithZlib(stream.data(), rowBytes, rows, zlibs));
    ASSERT_TRUE(ParallelDeflate::Deflate(stream.data(), rowBytes, rows, splits, ours));
    ASSERT_EQ(ours.size(), zlibs.size());
    std::size_t differs = 0;
    while (differs < ours.size() && ours[differs] == zlibs[differs])
        ++differs;
    EXPECT_EQ(differs, ours.size()) << "first differing byte of " << ours.size();
}
}  // namespace

class ParallelDeflateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::strcmp(zlibVersion(), "1.2.13") != 0)
            GTEST_SKIP() << "the shared zlib is " << zlibVersion() << ": the writer keeps to it";
    }
};

// Streams like PNG rows of every kind: whatever the content and wherever
// the parts begin, the bytes are zlib's.
TEST_F(ParallelDeflateTest, WritesZlibsBytesForEveryKindOfStream)
{
    const std::vector<Shape> shapes = {
        {"noise", 3001, 200,
         [](std::size_t, std::size_t, std::mt19937& r) { return (unsigned char)r(); }},
        {"flat", 12001, 60,
         [](std::size_t x, std::size_t, std::mt19937&) { return (unsigned char)(x == 0 ? 2 : 0); }},
        {"photo-like", 4801, 150,
         [](std::size_t x, std::size_t y, std::mt19937& r) {
             return (unsigned char)(x == 0 ? y % 5 : ((x / 3 + y) / 16) + (r() % 7));
         }},
        {"stripes of flat and noise", 2401, 400,
         [](std::size_t x, std::size_t y, std::mt19937& r) {
             return (unsigned char)((y / 9) % 2 ? r() % 256 : (x % 3 == 0 ? 200 : 17));
         }},
        {"rows repeating the one above", 1501, 700,
         [](std::size_t x, std::size_t y, std::mt19937& r) {
             return (unsigned char)(y % 11 == 0 ? r() % 64 : (x * 7 + (y / 11) * 13) % 61);
         }},
        {"short repeats", 997, 900,
         [](std::size_t x, std::size_t y, std::mt19937& r) {
             return (unsigned char)(r() % 9 == 0 ? r() % 4 : (x % 5) + (y % 3));
         }},
        {"one row", 600001, 1,
         [](std::size_t x, std::size_t, std::mt19937& r) {
             return (unsigned char)(x % 1000 < 300 ? r() % 256 : x / 1000);
         }},
        {"rows wider than the window", 70001, 8,
         [](std::size_t x, std::size_t y, std::mt19937& r) {
             return (unsigned char)((x / 500 + y) % 3 ? r() % 16 : 0);
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const Stream stream = Make(shape);
        const std::size_t size = shape.rowBytes * shape.rows;
        ExpectZlibsBytes(stream, shape.rowBytes, shape.rows, ParallelDeflate::Splits(size));
        for (std::size_t every : {std::size_t(40000), std::size_t(70001), std::size_t(123457)})
            ExpectZlibsBytes(stream, shape.rowBytes, shape.rows, SplitsEvery(size, every));
    }
}

// zlib's window slides at a refill once its loop is far enough in; a chain
// head at the window's first byte then matches nothing. Here the slide
// falls on the very turn whose head lies there, so zlib writes literals
// where a match of 20 bytes waits.
TEST_F(ParallelDeflateTest, MatchesNothingAtTheWindowsFirstByteAfterASlide)
{
    // Five rows end 261 bytes past the turn: zlib refills there first, and slides.
    const std::size_t rowBytes = 13107;
    const std::size_t rows = 40;
    const std::uint32_t turn = DeflateMatcher::kWindow + DeflateMatcher::kMaxDistance;
    const std::uint32_t head = DeflateMatcher::kWindow;
    std::mt19937 random(11);
    Stream stream(rowBytes * rows + DeflateMatcher::kPadding, 0);
    for (std::size_t i = 0; i < rowBytes * rows; ++i)
        stream[i] = static_cast<unsigned char>(random());
    std::memcpy(stream.data() + turn, stream.data() + head, 20);
    auto hash = [&](std::size_t p) {
        return ((stream[p] << 10) ^ (stream[p + 1] << 5) ^ stream[p + 2]) & 0x7fff;
    };
    // No byte between them may head the same chain.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t p = head + 1; p < turn; ++p)
            if (hash(p) == hash(head) && p + 2 < turn) {
                stream[p + 2] ^= 0x55;
                changed = true;
            }
    }
    ASSERT_TRUE(hash(turn) == hash(head));
    const std::size_t size = rowBytes * rows;
    ExpectZlibsBytes(stream, rowBytes, rows, {});
    ExpectZlibsBytes(stream, rowBytes, rows, ParallelDeflate::Splits(size));
    ExpectZlibsBytes(stream, rowBytes, rows, {40000});
    ExpectZlibsBytes(stream, rowBytes, rows, {65000, 140000});
}

TEST_F(ParallelDeflateTest, LeavesShortStreamsToZlib)
{
    const Stream stream(1000 * 100 + DeflateMatcher::kPadding, 9);
    Stream out = {1, 2, 3};
    EXPECT_FALSE(ParallelDeflate::Deflate(stream.data(), 1000, 100, {50000}, out));
    EXPECT_EQ(out, (Stream{1, 2, 3}));
    EXPECT_TRUE(ParallelDeflate::MatchesZlib());
}
