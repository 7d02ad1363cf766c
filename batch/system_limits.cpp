#include "batch/system_limits.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>  // defines __GLIBC__ where it applies
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>


#include "save/ending_signals.h"

namespace {
constexpr std::uint64_t kNone = ~std::uint64_t(0);

// Where the control groups are mounted.
const char* const kGroupMount = "/sys/fs/cgroup";

// Beyond this many open files (Linux's default fs.nr_open) the signal
// handler's table would only cost memory: no run holds that many.
constexpr rlim_t kMostOpenFiles = rlim_t(1) << 20;

// A number from the first line of `path` that starts with `key` (the whole
// file when the key is empty), in `base`; false when there is none ("max",
// "unlimited").
bool ReadNumber(const std::string& path, const std::string& key, std::uint64_t& value,
                int base = 10)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        try {
            value = std::stoull(line.substr(key.size()), nullptr, base);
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
std::string OwnGroup(const std::string& controller)
{
    std::ifstream in("/proc/self/cgroup");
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

// Where a memory hierarchy's memory.stat counts a level's file cache, with
// its descendants', on the kernel's lists of pages it reclaims (shared memory
// is on those of anonymous memory): "" when it is not to be counted free.
struct CacheKeys {
    const char* active;
    const char* inactive;
};
constexpr CacheKeys kNoCache{"", ""};
constexpr CacheKeys kCacheV2{"active_file ", "inactive_file "};
constexpr CacheKeys kCacheV1{"total_active_file ", "total_inactive_file "};

// The least of limit - usage over `levels` (files named `limitFile` and
// `usageFile` in each), the usage less the file cache that `cache` names;
// kNone when no level has a limit.
std::uint64_t TightestLeft(const std::vector<std::string>& levels, const char* limitFile,
                           const char* usageFile, const CacheKeys& cache = kNoCache)
{
    std::uint64_t tightest = kNone;
    for (const std::string& level : levels) {
        std::uint64_t limit, used = 0, active = 0, inactive = 0;
        if (!ReadNumber(level + "/" + limitFile, "", limit))
            continue;
        ReadNumber(level + "/" + usageFile, "", used);
        if (*cache.active != '\0') {
            ReadNumber(level + "/memory.stat", cache.active, active);
            ReadNumber(level + "/memory.stat", cache.inactive, inactive);
            used -= std::min(used, active + inactive);
        }
        tightest = std::min(tightest, limit > used ? limit - used : 0);
    }
    return tightest;
}

// The tightest memory limit on this process's group paths less what each
// level uses, v2 and v1 side by side (a hybrid system): each bounds.
std::uint64_t GroupMemoryLeft(bool cacheIsFree)
{
    const std::string mount = kGroupMount;
    return std::min(TightestLeft(GroupLevels(mount, OwnGroup("")), "memory.max",
                                 "memory.current", cacheIsFree ? kCacheV2 : kNoCache),
                    TightestLeft(GroupLevels(mount + "/memory", OwnGroup("memory")),
                                 "memory.limit_in_bytes", "memory.usage_in_bytes",
                                 cacheIsFree ? kCacheV1 : kNoCache));
}

// Whether the limit on a user's tasks passes this process by: the kernel lets
// the system's root user, or a holder of CAP_SYS_RESOURCE or CAP_SYS_ADMIN,
// start tasks beyond it, judged in the system's own user namespace, whose
// map of user ids is the whole range onto itself.
bool PassesTaskLimit(std::uint64_t user)
{
    std::ifstream map("/proc/self/uid_map");
    std::uint64_t inside = 0, outside = 0, count = 0, more;
    const bool ownNamespace =
        !map || ((map >> inside >> outside >> count) && inside == 0 && outside == 0 &&
                 count == std::uint64_t(~std::uint32_t(0)) && !(map >> more));
    std::uint64_t capabilities = 0;
    ReadNumber("/proc/self/status", "CapEff:", capabilities, 16);
    const std::uint64_t exempting =
        (std::uint64_t(1) << CAP_SYS_RESOURCE) | (std::uint64_t(1) << CAP_SYS_ADMIN);
    return ownNamespace && (user == 0 || (capabilities & exempting) != 0);
}

// The tasks (threads) of every process in `proc` whose real user is `user`.
std::uint64_t TasksOf(const std::string& proc, std::uint64_t user)
{
    std::uint64_t tasks = 0;
    DIR* dir = opendir(proc.c_str());
    if (dir == nullptr)
        return tasks;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(proc + "/" + name + "/status");
        std::uint64_t owner = kNone, threads = 0;
        for (std::string line; std::getline(status, line);) {
            std::istringstream fields(line);
            std::string key;
            fields >> key;
            if (key == "Uid:")
                fields >> owner;
            else if (key == "Threads:")
                fields >> threads;
        }
        if (owner == user)
            tasks += threads;  // gone meanwhile: 0
    }
    closedir(dir);
    return tasks;
}

// The tasks this process's user may still start under its limit on them;
// kNone when it does not bind this process.
std::uint64_t UserTasksLeft()
{
    const std::string self = "/proc/self/";
    std::uint64_t limit = 0, user = 0;
    if (!ReadNumber(self + "limits", "Max processes", limit) ||  // "unlimited"
        !ReadNumber(self + "status", "Uid:", user) || PassesTaskLimit(user))
        return kNone;
    const std::uint64_t tasks = TasksOf("/proc", user);
    return limit > tasks ? limit - tasks : 0;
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

int AffinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

// The address space this process may still map, or kNone when unlimited or
// not known.
std::uint64_t AddressSpaceLeft()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kNone;
    std::uint64_t used = 0;
    if (!ReadNumber("/proc/self/status", "VmSize:", used))
        return kNone;
    used *= 1024;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 1;
}

}  // namespace

SystemLimits SystemLimits::OfThisProcess()
{
    SystemLimits limits;
    limits.cores = UsableCores();
    limits.memory = AvailableMemory();
    limits.certainMemory = CertainMemory();
    limits.threads = ThreadsLeft();
    limits.openFiles = OpenFilesLimit();
    // Should the limit have been raised from outside since, the signal
    // handler's table still bounds what may be open at once.
    if (TemporarySlots() > 0)
        limits.openFiles = std::min(limits.openFiles, TemporarySlots());
    return limits;
}

std::uint64_t AvailableMemory()
{
    std::uint64_t available = 0;
    if (ReadNumber("/proc/meminfo", "MemAvailable:", available))
        available *= 1024;
    // A group's file cache counts as taken here: an estimate that leans to
    // fewer workers. CertainMemory counts it free.
    const std::uint64_t bound = std::min(GroupMemoryLeft(false), AddressSpaceLeft());
    if (bound != kNone)  // never 0, which would say "unknown"
        available = std::max<std::uint64_t>(available == 0 ? bound : std::min(available, bound), 1);
    return available;
}

std::uint64_t CertainMemory()
{
    const std::uint64_t bound = std::min(GroupMemoryLeft(true), AddressSpaceLeft());
    return bound == kNone ? 0 : std::max<std::uint64_t>(bound, 1);  // 0 says "no limit"
}

std::size_t ThreadsLeft()
{
    const std::string mount = kGroupMount;
    const std::uint64_t left = std::min(
        {TightestLeft(GroupLevels(mount, OwnGroup("")), "pids.max", "pids.current"),
         TightestLeft(GroupLevels(mount + "/pids", OwnGroup("pids")), "pids.max",
                      "pids.current"),
         UserTasksLeft()});
    return left == kNone ? SystemLimits::kNoThreadBound
                         : std::size_t(std::min<std::uint64_t>(left, SystemLimits::kNoThreadBound - 1));
}

int UsableCores()
{
    std::uint64_t cores = std::uint64_t(std::max(AffinityCores(), 1));
    const std::string mount = kGroupMount;
    cores = std::min(cores, TightestQuota(GroupLevels(mount, OwnGroup("")), true));
    cores = std::min(cores,
                     TightestQuota(GroupLevels(mount + "/cpu", OwnGroup("cpu")), false));
    return int(std::max<std::uint64_t>(cores, 1));
}

std::size_t OpenFilesLimit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    return std::size_t(std::min(limit.rlim_cur, kMostOpenFiles));
}

std::size_t RaiseOpenFilesLimit()
{
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = std::min(files.rlim_max, kMostOpenFiles);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    return OpenFilesLimit();
}
