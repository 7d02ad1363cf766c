#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How many designs a run may hold at once. Each design is decoded whole and
// kept while templates are composed with it, so a folder of large designs
// would need them all in memory at once: they are taken in turns instead,
// as many together as fit beside the workers.

// Bytes that holding a design of `designPixels` costs a run whose `workers`
// compose templates of up to `templatePixels`: the decoded picture (RGB and
// perhaps alpha) and each worker's copy of it placed or stretched for one
// template size.
std::uint64_t BytesPerDesign(std::uint64_t designPixels, std::uint64_t templatePixels,
                             int workers);

// Splits designs that cost `bytes` each, in order, into turns of consecutive
// designs that together fit in `available` bytes, at least one a turn: the
// index one past the last design of each turn. One turn when `available` is
// 0 (unknown).
std::vector<std::size_t> DesignTurns(const std::vector<std::uint64_t>& bytes,
                                     std::uint64_t available);

// The memory that designs may take: what AvailableMemory tells, less what
// the run's `workers` need for templates of up to `templatePixels` and what
// decoding a design of `largestDesignPixels` needs for the moment, and no
// more than the address space this process may still map (ulimit -v). 1
// when nothing is left (a design a turn); 0 when it cannot be told.
std::uint64_t MemoryForDesigns(int workers, std::uint64_t templatePixels,
                               std::uint64_t largestDesignPixels);
