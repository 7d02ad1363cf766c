#pragma once
// An address-space limit (ulimit -v) just above what a process maps now, for
// a child process (SaidByChild) that must work within little memory.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

// Lets this process map only `room` bytes more than it maps now; false when
// the limit cannot be set.
inline bool LimitAddressSpaceTo(std::uint64_t room)
{
    std::uint64_t pages = 0;  // the first field of statm: all it maps
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t most = pages * std::uint64_t(sysconf(_SC_PAGESIZE)) + room;
    const rlimit limit{most, most};
    return pages != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
