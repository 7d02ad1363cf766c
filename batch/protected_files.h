#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <utility>
#include <vector>

// The files a run must never write over: the templates it reads, whatever
// lies in the templates folders when a result is saved (known to the list or
// not), and the background picture. Identity is the file itself (device and
// inode), so another spelling of the path, a symbolic link or a hard link is
// caught too. Read-only once built: workers may share one.
class ProtectedFiles {
public:
    ProtectedFiles() = default;
    explicit ProtectedFiles(const wxArrayString& templates);

    // `what` says what the file is, for the user: "the background picture".
    void AddFile(const wxString& path, const wxString& what);
    // Every file that lies directly in `folder` when it is asked about.
    void AddFolder(const wxString& folder);

    // What the file at `path` is ("a template"), or empty when it may be written.
    wxString Why(const wxString& path) const;

private:
    using FileId = std::pair<unsigned long long, unsigned long long>;  // device, inode
    std::vector<std::pair<FileId, wxString>> files;  // sorted
    std::vector<FileId> folders;                      // sorted
};
