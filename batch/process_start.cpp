#include "batch/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "batch/system_limits.h"
#include "save/ending_signals.h"

namespace {
// glibc maps blocks above the mmap threshold on their own and unmaps them on
// free; 32 MiB is the most it takes on 64-bit, a 4K image's pixels.
constexpr int kLargestHeapBlock = 32 << 20;
// Free memory at the top of a heap is given back only above this.
constexpr int kKeptFreeHeap = 256 << 20;

bool OpenClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is taken, and those below are open by now.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                close(opened);
            return false;
        }
    }
    return true;
}
}  // namespace

bool StartProcess()
{
    if (!OpenClosedStandardStreams())
        return false;
    RemoveTemporariesOnEndingSignals(std::max<std::size_t>(RaiseOpenFilesLimit(), 1));
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
#endif
    return true;
}
