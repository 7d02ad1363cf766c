#include "batch/worker_count.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "imagefile/declared_size.h"

namespace {
constexpr std::uint64_t kNone = ~std::uint64_t(0);

// A number from the first line of `path` that starts with `key` (the whole
// file when the key is empty); false when there is none ("max", say).
bool ReadNumber(const std::string& path, const std::string& key, std::uint64_t& value)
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

// The path of this process's group in the hierarchy that `controller` is in,
// from /proc/self/cgroup ("0::/path" on v2, "N:cpu,cpuacct:/path" on v1);
// empty when it has none there.
std::string OwnGroup(const std::string& root, const std::string& controller)
{
    std::ifstream in(root + "/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        bool named = controller.empty() ? controllers.empty() : false;
        std::istringstream list(controllers);
        for (std::string name; !controller.empty() && std::getline(list, name, ',');)
            named = named || name == controller;
        if (named)
            return line.substr(second + 1);
    }
    return std::string();
}

// Every folder from the group `group` below `mount` up to `mount` itself, the
// own one first. Levels that this mount does not show (a container that sees
// only its own group as the root) are passed by where they are missing.
std::vector<std::string> GroupLevels(const std::string& mount, std::string group)
{
    std::vector<std::string> levels;
    while (!group.empty() && group != "/") {
        levels.push_back(mount + group);
        group.erase(group.find_last_of('/'));
    }
    levels.push_back(mount);
    return levels;
}

// The least of limit - usage over `levels` (files named `limitFile` and
// `usageFile` in each); kNone when no level has a limit.
std::uint64_t TightestLeft(const std::vector<std::string>& levels, const char* limitFile,
                           const char* usageFile)
{
    std::uint64_t tightest = kNone;
    for (const std::string& level : levels) {
        std::uint64_t limit, used = 0;
        if (!ReadNumber(level + "/" + limitFile, "", limit))
            continue;
        ReadNumber(level + "/" + usageFile, "", used);
        tightest = std::min(tightest, limit > used ? limit - used : 0);
    }
    return tightest;
}

// The fewest cores a CPU quota on `levels` allows, rounded up; kNone for none.
std::uint64_t TightestQuota(const std::vector<std::string>& levels, bool v2)
{
    std::uint64_t tightest = kNone;
    for (const std::string& level : levels) {
        std::uint64_t quota = 0, period = 0;
        if (v2) {
            std::ifstream in(level + "/cpu.max");
            std::string max;
            if (!(in >> max >> period) || max == "max")
                continue;
            try {
                quota = std::stoull(max);
            } catch (const std::exception&) {
                continue;
            }
        } else {
            std::ifstream in(level + "/cpu.cfs_quota_us");
            long long signedQuota = -1;
            if (!(in >> signedQuota) || signedQuota <= 0 ||
                !ReadNumber(level + "/cpu.cfs_period_us", "", period))
                continue;
            quota = std::uint64_t(signedQuota);
        }
        if (period > 0 && quota > 0)
            tightest = std::min(tightest, (quota + period - 1) / period);
    }
    return tightest;
}

// The number of CPUs in a list such as "0-3,8,10-11".
int CountCpuList(const std::string& list)
{
    int count = 0;
    std::istringstream ranges(list);
    for (std::string range; std::getline(ranges, range, ',');) {
        unsigned first = 0, last = 0;
        char dash = 0;
        std::istringstream in(range);
        if (!(in >> first))
            continue;
        last = (in >> dash >> last && dash == '-') ? last : first;
        if (last >= first)
            count += int(last - first + 1);
    }
    return count;
}

int AffinityCores(const std::string& root)
{
    if (!root.empty()) {
        std::ifstream in(root + "/proc/self/status");
        const std::string key = "Cpus_allowed_list:";
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, key.size(), key) == 0)
                return CountCpuList(line.substr(key.size()));
        return 0;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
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

std::uint64_t AvailableMemory(const std::string& root)
{
    std::uint64_t available = 0;
    if (ReadNumber(root + "/proc/meminfo", "MemAvailable:", available))
        available *= 1024;
    const std::string mount = root + "/sys/fs/cgroup";
    // v2 and v1 side by side (a hybrid system): each bounds.
    const std::uint64_t left = std::min(
        TightestLeft(GroupLevels(mount, OwnGroup(root, "")), "memory.max", "memory.current"),
        TightestLeft(GroupLevels(mount + "/memory", OwnGroup(root, "memory")),
                     "memory.limit_in_bytes", "memory.usage_in_bytes"));
    if (left != kNone)  // never 0, which would say "unknown"
        available = std::max<std::uint64_t>(available == 0 ? left : std::min(available, left), 1);
    return available;
}

int UsableCores(const std::string& root)
{
    std::uint64_t cores = std::uint64_t(std::max(AffinityCores(root), 1));
    const std::string mount = root + "/sys/fs/cgroup";
    cores = std::min(cores, TightestQuota(GroupLevels(mount, OwnGroup(root, "")), true));
    cores = std::min(cores,
                     TightestQuota(GroupLevels(mount + "/cpu", OwnGroup(root, "cpu")), false));
    return int(std::max<std::uint64_t>(cores, 1));
}

int DefaultWorkers(const wxArrayString& templates)
{
    const int cores = UsableCores();
    if (cores == 1)
        return 1;
    std::uint64_t largest = 0;
    for (const wxString& path : templates)
        largest = std::max(largest, DeclaredPixelsOfFile(path));
    return WorkersThatFit(cores, AvailableMemory(), largest);
}
