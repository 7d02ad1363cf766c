#pragma once

#include <wx/arrstr.h>

#include <cstdint>

// How many templates a run composes at once: one a processor core, fewer when
// that many would not fit in the memory there is.

// Bytes that a worker may hold for a template of `pixels` pixels.
std::uint64_t BytesPerWorker(std::uint64_t pixels);

// `wanted` workers, fewer when they would need more than `available` bytes
// for templates of up to `largestPixels` pixels; at least one.
int WorkersThatFit(int wanted, std::uint64_t available, std::uint64_t largestPixels);

// The memory this process may still take: what the system has available,
// bounded by its control group's limit. 0 when it cannot be told.
std::uint64_t AvailableMemory();

// One worker a core, as many as fit for the largest of `templates` (by what
// their headers declare).
int DefaultWorkers(const wxArrayString& templates);
