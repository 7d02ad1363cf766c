#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Part K of N of a run, so that N machines or N jobs of a batch scheduler
// share the templates and write disjoint files into one results folder. A
// template belongs to a part by a hash of its file name, which is its result
// name: the same on every machine whatever order the file system lists the
// folder in, and templates that write the same result fall into one part, so
// the later one in the list still remains.
struct Shard {
    unsigned long index = 1;  // K, from 1
    unsigned long count = 1;  // N; 1/1 is every template
};

// "K/N" in decimal digits, 1 <= K <= N. False for anything else.
bool ParseShard(const wxString& text, Shard& shard);

// FNV-1a, 64 bits, over the bytes of a result's name below the results folder
// as the file system stores them (UTF-8 for UTF-8 names), from byte `from`
// on: the template's file name, or with --keep-folders its path there. Part
// K takes the names whose hash modulo N is K - 1. Changing it would split one
// run's parts differently on machines with different versions.
std::uint64_t ShardHashOfBytes(const std::string& bytes, std::size_t from = 0);
