#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The files a run must never write over: the templates it reads, whatever
// lies in the templates folders when a result is saved (known to the list or
// not), and the background picture. Identity is the file itself (device and
// inode), so another spelling of the path, a symbolic link or a hard link is
// caught too. Hashed, so that building it for 100,000 templates stays linear.
// Read-only once built: workers may share one.
class ProtectedFiles {
public:
    ProtectedFiles() = default;
    explicit ProtectedFiles(const wxArrayString& templates);

    // `what` says what the file is, for the user: "the background picture".
    // The first description given for a file stays.
    void AddFile(const wxString& path, const wxString& what);
    // Every file that lies directly in `folder` when it is asked about.
    void AddFolder(const wxString& folder);
    // Templates that all lie in folders given to AddFolder. They are looked
    // at only once a path to be written could be one of them by another
    // name (a symbolic link, a file with more than one hard link, a file on
    // another device than its folder): a run over a fresh results folder
    // never looks at them, which keeps planning 100,000 templates as quick
    // as listing them.
    // The paths are the file system's bytes, shared, not copied: 100,000
    // paths are many.
    void AddFilesInFolders(std::shared_ptr<const std::vector<std::string>> paths,
                           const wxString& what);

    // What the file at `path` is ("a template"), or empty when it may be written.
    wxString Why(const wxString& path) const;

private:
    using FileId = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
    struct IdHash {
        std::size_t operator()(const FileId& id) const
        {
            return std::hash<std::uint64_t>()(id.second * 0x9e3779b97f4a7c15u ^ id.first);
        }
    };
    using FileIds = std::unordered_map<FileId, wxString, IdHash>;
    struct LateFiles;

    static void Identify(const wxString& path, const wxString& what, FileIds& ids);
    wxString WhyLate(const FileId& id) const;

    FileIds files;
    std::unordered_set<FileId, IdHash> folders;
    std::vector<std::shared_ptr<LateFiles>> late;  // shared by copies: identified once
};
