#include "batch/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // glibc maps blocks above the mmap threshold on their own and unmaps them
    // on free; 32 MiB is the most it takes on 64-bit, a 4K image's pixels.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Free memory at the top of a heap is given back above the trim threshold.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
