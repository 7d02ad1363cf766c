#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

// What the system lets this process use: the facts a run's budget
// (RunBudget) is worked out from.
struct SystemLimits {
    // `threads` when nothing bounds them: no count of threads can reach it.
    static constexpr std::size_t kNoThreadBound = std::numeric_limits<std::size_t>::max();

    int cores = 1;              // usable cores (UsableCores)
    std::uint64_t memory = 0;   // bytes it may still take; 0 when it cannot be told
    // Bytes beyond which it cannot go whatever the system frees (CertainMemory);
    // 0 when no limit is set.
    std::uint64_t certainMemory = 0;
    std::size_t openFiles = 0;  // files it may hold open at once; 0 when it cannot be told
    // Threads it may still start (ThreadsLeft); 0 when it may start none.
    std::size_t threads = kNoThreadBound;

    // Read now. Each run reads them once.
    static SystemLimits OfThisProcess();
};

// The memory this process may still take: what the system has available,
// bounded by the tightest limit on its own control group's path, each level
// from its own group up to the root (cgroup v2 memory.max, v1
// memory.limit_in_bytes, less what that level uses), and by the address space
// it may still map (ulimit -v). A batch scheduler's job has its limit on a
// nested group, not on the root. 0 when it cannot be told.
std::uint64_t AvailableMemory();

// The most memory this process may still take by its hard limits only: the
// tightest limit on its control group's path less what that level holds that
// cannot be freed (as AvailableMemory reads them, but for the file cache,
// which the kernel drops to make room within the limit), and the address
// space it may still map (ulimit -v). Not what the system has available,
// which may grow. 0 when no limit is set.
std::uint64_t CertainMemory();

// The threads this process may still start: its user's tasks below the limit
// on them (ulimit -u, counted by real user over the whole system; root, or a
// process with CAP_SYS_RESOURCE or CAP_SYS_ADMIN, in the system's own user
// namespace, is not bound by it), and the tasks its control group's path
// still allows (v2 and v1 pids.max less pids.current). The user's tasks are
// counted in /proc only when the limit binds this process; those of other
// PID namespaces are not seen. SystemLimits::kNoThreadBound when nothing
// bounds them or it cannot be told.
std::size_t ThreadsLeft();

// The cores this process may run on: its CPU affinity (taskset, a batch
// scheduler's CPU set), bounded by a CPU quota on its control group's path
// (v2 cpu.max, v1 cpu.cfs_quota_us, rounded up). At least 1.
int UsableCores();

// The soft limit on open files (at most 2^20, Linux's default fs.nr_open:
// beyond it no run holds more); 0 when not known.
std::size_t OpenFilesLimit();

// Raises the soft limit on open files to the hard one (a desktop's usual soft
// limit of 1,024 is far below what it allows), within the same bound, and
// returns it.
std::size_t RaiseOpenFilesLimit();
