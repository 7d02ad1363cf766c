#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <utility>
#include <vector>

// The files a run must never write over: the templates it reads. Identity is
// the file itself (device and inode), so another spelling of the path, a
// symbolic link or a hard link is caught too. Read-only once built: workers may
// share one.
class ProtectedFiles {
public:
    ProtectedFiles() = default;
    explicit ProtectedFiles(const wxArrayString& paths);

    // True when `path` exists and is one of the protected files.
    bool Contains(const wxString& path) const;

private:
    std::vector<std::pair<unsigned long long, unsigned long long>> files;  // sorted (device, inode)
};
