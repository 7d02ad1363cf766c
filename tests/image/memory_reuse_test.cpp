#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "compose/memory_reuse.h"
#include "support/peak_memory.h"

namespace {
constexpr std::size_t kImageBytes = 3840 * 2160 * 3;  // a 4K image's pixels

// How much of a freed image buffer the process still holds, for the next
// image to reuse without fresh pages. In a child, so that the allocator's
// settings stay out of the other tests; of a size that no test frees, so that
// glibc has not raised its own thresholds to it yet.
long KeptKiBOfAFreedImage()
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        KeepFreedMemoryForReuse();
        const long before = StatusKiB("VmRSS");
        char* pixels = static_cast<char*>(std::malloc(kImageBytes));
        volatile char* page = pixels;  // stores the compiler may not drop before the free
        for (std::size_t at = 0; at < kImageBytes; at += 4096)
            page[at] = 1;
        std::free(pixels);
        const long kept = StatusKiB("VmRSS") - before;
        _exit(write(channel[1], &kept, sizeof kept) == sizeof kept ? 0 : 1);
    }
    close(channel[1]);
    long kept = -1;
    if (read(channel[0], &kept, sizeof kept) != sizeof kept)
        kept = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return kept;
}
}  // namespace

TEST(MemoryReuse, AFreedImageBufferStaysInTheProcess)
{
    EXPECT_GT(KeptKiBOfAFreedImage(), long(kImageBytes / 1024) * 9 / 10);
}
