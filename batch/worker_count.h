#pragma once

#include <wx/arrstr.h>

#include <cstdint>
#include <string>

// How many templates a run composes at once: one a processor core this
// process may run on, fewer when that many would not fit in the memory its
// control group leaves it.

// Bytes that a worker may hold for a template of `pixels` pixels.
std::uint64_t BytesPerWorker(std::uint64_t pixels);

// `wanted` workers, fewer when they would need more than `available` bytes
// for templates of up to `largestPixels` pixels; at least one.
int WorkersThatFit(int wanted, std::uint64_t available, std::uint64_t largestPixels);

// The memory this process may still take: what the system has available,
// bounded by the tightest limit on its own control group's path, each level
// from its own group up to the root (cgroup v2 memory.max, v1
// memory.limit_in_bytes, less what that level uses). A batch scheduler's job
// has its limit on a nested group, not on the root. 0 when it cannot be told.
// `root` is prefixed to /proc and /sys/fs/cgroup, so that a test can lay out
// a fake system.
std::uint64_t AvailableMemory(const std::string& root = std::string());

// The cores this process may run on: its CPU affinity (taskset, a batch
// scheduler's CPU set), bounded by a CPU quota on its control group's path
// (v2 cpu.max, v1 cpu.cfs_quota_us, rounded up). At least 1. With a `root`
// (see AvailableMemory) the affinity is read from its proc/self/status.
int UsableCores(const std::string& root = std::string());

// One worker a usable core, as many as fit for the largest of `templates`
// (by what their headers declare).
int DefaultWorkers(const wxArrayString& templates);
