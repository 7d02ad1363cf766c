/*
 * Works out how much memory the designs of a run may take and cuts their list into turns that fit.
 * MemoryForDesigns gives the bound, BytesPerDesign the cost of one design, and DesignTurns sets
 * the costs against the bound. Between them 0 means unknown, so a bound with nothing left is given
 * as 1.
 */
#include "batch/design_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "batch/worker_count.h"

namespace {
// The address space this process may still map, or 0 when unlimited or not
// known.
std::uint64_t AddressSpaceLeft()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 7, "VmSize:") != 0)
            continue;
        // The kernel gives VmSize in kB: stoull skips the blanks after the colon and stops at the
        // unit.
        const std::uint64_t used = std::stoull(line.substr(7)) * 1024;
        return limit.rlim_cur > used ? limit.rlim_cur - used : 1;
    }
    return 0;
}

std::uint64_t Lesser(std::uint64_t a, std::uint64_t b)  // 0 is no bound
{
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}
}  // namespace

std::uint64_t BytesPerDesign(std::uint64_t designPixels, std::uint64_t templatePixels,
                             int workers)
{
    // A design of 1,000,000 pixels with 2 workers and templates of 500,000 costs 4,000,000 +
    // 3,000,000 bytes.
    return designPixels * 4 + std::uint64_t(std::max(workers, 1)) * templatePixels * 3;
}

std::vector<std::size_t> DesignTurns(const std::vector<std::uint64_t>& bytes,
                                     std::uint64_t available)
{
    std::vector<std::size_t> ends;
    std::uint64_t held = 0;
    for (std::size_t d = 0; d < bytes.size(); ++d) {
        // With costs 4, 4, 4 and 8 available, the third design starts a new turn and the ends are
        // 2 and 3. The test on d keeps a first design that is too large from closing an empty
        // turn.
        if (d > 0 && available != 0 && held + bytes[d] > available) {
            ends.push_back(d);
            held = 0;
        }
        held += bytes[d];
    }
    if (!bytes.empty())
        ends.push_back(bytes.size());
    return ends;
}

std::uint64_t MemoryForDesigns(int workers, std::uint64_t templatePixels,
                               std::uint64_t largestDesignPixels)
{
    const std::uint64_t bound = Lesser(AvailableMemory(), AddressSpaceLeft());
    if (bound == 0)
        return 0;
    // A decoder may hold up to 12 bytes a pixel while it works.
    const std::uint64_t reserved =
        std::uint64_t(std::max(workers, 1)) * BytesPerWorker(templatePixels) +
        largestDesignPixels * 12;
    return bound > reserved ? bound - reserved : 1;
}
