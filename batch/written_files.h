#pragma once

#include <wx/string.h>

#include <mutex>
#include <set>
#include <utility>

// The files one run has written, by identity (device and inode): a later
// template of the run may replace them even where every other file is
// protected, so that the later result remains. Workers share one.
class WrittenFiles {
public:
    // Notes the file now at `path`.
    void Add(const wxString& path);
    // True when the file at `path` is one this run wrote.
    bool Contains(const wxString& path) const;

private:
    using FileId = std::pair<unsigned long long, unsigned long long>;
    mutable std::mutex mutex;
    std::set<FileId> files;
};
