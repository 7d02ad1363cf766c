#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "batch/memory_reuse.h"

namespace {
constexpr std::size_t kImageBytes = 3840 * 2160 * 3;  // a 4K image's pixels

// The share of a freed image buffer's pages that the next image of that size
// must fault in afresh: the second of two images in a row, as a run makes
// them. In a child, so that the allocator's settings stay out of the other
// tests.
double FreshShareOfTheNextImage()
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        KeepFreedMemoryForReuse();
        long faults = 0;
        for (int image = 0; image < 2; ++image) {
            rusage before, after;
            getrusage(RUSAGE_SELF, &before);
            char* pixels = static_cast<char*>(std::malloc(kImageBytes));
            volatile char* page = pixels;  // stores the compiler may not drop before the free
            for (std::size_t at = 0; at < kImageBytes; at += 4096)
                page[at] = 1;
            getrusage(RUSAGE_SELF, &after);
            std::free(pixels);
            faults = after.ru_minflt - before.ru_minflt;
        }
        const double share = double(faults) / double(kImageBytes / 4096);
        _exit(write(channel[1], &share, sizeof share) == sizeof share ? 0 : 1);
    }
    close(channel[1]);
    double share = -1;
    if (read(channel[0], &share, sizeof share) != sizeof share)
        share = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return share;
}
}  // namespace

TEST(MemoryReuse, TheNextImageReusesTheFreedOnesPages)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer brings its own allocator, which mallopt does not set";
#endif
    const double share = FreshShareOfTheNextImage();
    EXPECT_GE(share, 0);
    EXPECT_LT(share, 0.1);
}
