#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Part K of N of a run, so that N machines or N jobs of a batch scheduler
// share the templates and write disjoint files into one output folder. A
// template belongs to a part by a hash of its file name, which is its output
// name: the same on every machine whatever order the file system lists the
// folder in, and templates that write the same output fall into one part, so
// the later one in the list still remains.
struct Shard {
    unsigned long index = 1;  // K, from 1
    unsigned long count = 1;  // N; 1/1 is every template
};

// "K/N" in decimal digits, 1 <= K <= N. False for anything else.
bool ParseShard(const wxString& text, Shard& shard);

// FNV-1a, 64 bits, over the bytes of the file name of `templatePath` as the
// file system stores them (UTF-8 for UTF-8 names). Part K takes the names
// whose hash modulo N is K - 1. Changing it would split one run's parts
// differently on machines with different versions.
std::uint64_t ShardHash(const wxString& templatePath);

// The same over a result's name below the results folder (its file name, or
// with --keep-folders its path there), and the part it falls in, from 0.
std::uint64_t ShardHashOfName(const wxString& resultName);
std::size_t ShardOfName(const wxString& resultName, unsigned long count);
// The same over a name's bytes, from byte `from` on: a plan hashes 100,000
// paths without making a string of each.
std::uint64_t ShardHashOfBytes(const std::string& bytes, std::size_t from = 0);

// The templates of part `shard`, in their order.
wxArrayString TemplatesOfShard(const wxArrayString& templates, const Shard& shard);
