// Compares the two-thread deflate with the shared zlib on random streams:
//   parallel_deflate_check [COUNT [SEED]]
// Each stream is a row size and a run of regions (noise, zeros, small
// alphabets, copies from a random distance back with rare changes, short
// periods), cut into parts at random places or as the PNG writer cuts them.
// Prints each stream whose bytes differ; exits 1 if any did.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "save/deflate_matcher.h"
#include "save/parallel_deflate.h"

namespace {
std::vector<unsigned char> RandomStream(std::mt19937& random, std::size_t size)
{
    std::vector<unsigned char> stream(size + DeflateMatcher::kPadding, 0);
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min(size - at, std::size_t(1 + random() % 200000));
        const unsigned kind = random() % 7;
        const unsigned alphabet = 1 + random() % 255;
        const std::size_t distance = 1 + random() % 40000;
        for (std::size_t i = 0; i < length; ++i, ++at) {
            const bool back = at >= distance;
            switch (kind) {
            case 0: stream[at] = static_cast<unsigned char>(random()); break;
            case 1: stream[at] = 0; break;
            case 2: stream[at] = static_cast<unsigned char>(random() % alphabet); break;
            case 3:
                stream[at] = back ? stream[at - distance] ^ (random() % 50 == 0)
                                  : static_cast<unsigned char>(random());
                break;
            case 4: stream[at] = static_cast<unsigned char>((i / 7) % 3); break;
            case 5:
                stream[at] = at >= 3 && random() % 4 ? stream[at - 3]
                                                     : static_cast<unsigned char>(random() % 8);
                break;
            default:
                stream[at] = back && random() % 300 ? stream[at - distance]
                                                    : static_cast<unsigned char>(random());
            }
        }
    }
    return stream;
}
}  // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 200;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    long differed = 0;
    for (long n = 0; n < count; ++n) {
        std::mt19937 random(static_cast<unsigned>(seed + n));
        const std::size_t rowBytes = 1 + random() % 40000;
        const std::size_t rows = 1 + (300000 + random() % 3000000) / rowBytes;
        const std::size_t size = rowBytes * rows;
        const std::vector<unsigned char> stream = RandomStream(random, size);
        std::vector<std::uint32_t> splits;
        if (random() % 3 == 0) {
            splits = ParallelDeflate::Splits(size);
        } else {
            const std::size_t every = 33000 + random() % 300000;
            for (std::size_t at = every; at + 1000 < size; at += every + random() % 1000)
                splits.push_back(std::uint32_t(at));
        }
        std::vector<unsigned char> ours, zlibs;
        if (!ParallelDeflate::DeflateWithZlib(stream.data(), rowBytes, rows, zlibs)) {
            std::printf("stream %lu: zlib failed\n", seed + n);
            ++differed;
            continue;
        }
        const bool made = ParallelDeflate::Deflate(stream.data(), rowBytes, rows, splits, ours);
        if (size >= ParallelDeflate::kLeast && (!made || ours != zlibs)) {
            std::printf("stream %lu (rows of %zu bytes, %zu rows, %zu parts): %s\n", seed + n,
                        rowBytes, rows, splits.size() + 1, made ? "other bytes" : "refused");
            ++differed;
        }
    }
    std::printf("%ld streams from seed %lu (zlib %s): %ld differed\n", count, seed, zlibVersion(),
                differed);
    return differed ? 1 : 0;
}
