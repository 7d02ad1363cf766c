#include "batch/worker_count.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "imagefile/declared_size.h"

namespace {
// A number from the first line of `path` that starts with `key` (the whole
// file when the key is empty); false when there is none ("max", say).
bool ReadNumber(const char* path, const std::string& key, std::uint64_t& value)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        try {
            value = std::stoull(line.substr(key.size()));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}
}  // namespace

std::uint64_t BytesPerWorker(std::uint64_t pixels)
{
    // The template decoded (RGB and perhaps alpha: 4 bytes a pixel), the
    // result (3), its encoded file (at most about 3 for incompressible
    // pixels), the stretched design rows (at most 3), and as much again
    // in slack for the decoders' and encoders' own buffers.
    return pixels * 16 + (64u << 20);
}

int WorkersThatFit(int wanted, std::uint64_t available, std::uint64_t largestPixels)
{
    if (available == 0 || largestPixels == 0)
        return std::max(wanted, 1);
    const std::uint64_t fit = available / BytesPerWorker(largestPixels);
    return static_cast<int>(std::clamp<std::uint64_t>(fit, 1, std::uint64_t(std::max(wanted, 1))));
}

std::uint64_t AvailableMemory()
{
    std::uint64_t available = 0;
    if (ReadNumber("/proc/meminfo", "MemAvailable:", available))
        available *= 1024;
    // cgroup v2 first, then v1: a limit below what the system has wins.
    std::uint64_t limit, used;
    if ((ReadNumber("/sys/fs/cgroup/memory.max", "", limit) &&
         ReadNumber("/sys/fs/cgroup/memory.current", "", used)) ||
        (ReadNumber("/sys/fs/cgroup/memory/memory.limit_in_bytes", "", limit) &&
         ReadNumber("/sys/fs/cgroup/memory/memory.usage_in_bytes", "", used))) {
        const std::uint64_t left = limit > used ? limit - used : 0;
        available = available == 0 ? left : std::min(available, left);
    }
    return available;
}

int DefaultWorkers(const wxArrayString& templates)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (cores == 1)
        return 1;
    std::uint64_t largest = 0;
    for (const wxString& path : templates)
        largest = std::max(largest, DeclaredPixelsOfFile(path));
    return WorkersThatFit(cores, AvailableMemory(), largest);
}
