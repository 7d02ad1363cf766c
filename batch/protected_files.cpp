/*
 * Tells whether a path about to be written names a file that the run reads. The Add methods fill
 * three stores: identities of single files, identities of folders, and lists of paths not yet
 * looked at. Why takes the identity of the path and asks the stores in that order, so the lists,
 * which cost a stat for each path, come last and often not at all.
 */
#include "batch/protected_files.h"

#include <wx/filefn.h>

#include <sys/stat.h>

#include <mutex>

namespace {
bool StatOf(const wxString& path, struct stat& st, bool follow = true)
{
    const wxCharBuffer name = path.fn_str();
    return (follow ? stat(name, &st) : lstat(name, &st)) == 0;
}

std::pair<std::uint64_t, std::uint64_t> IdOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

wxString FolderOf(const wxString& path)
{
    // "a.png" gives ".", "/a.png" gives "/", and "/t/a.png" gives "/t".
    const int separator = path.Find(wxFILE_SEP_PATH, true);
    if (separator == wxNOT_FOUND)
        return ".";
    return separator == 0 ? wxString(wxFILE_SEP_PATH) : path.Left(separator);
}
}  // namespace

// Held by pointer because a once_flag can be neither copied nor moved, while ProtectedFiles is to
// stay copyable.
struct ProtectedFiles::LateFiles {
    std::shared_ptr<const std::vector<std::string>> paths;
    wxString what;
    std::once_flag identified;
    FileIds ids;
};

ProtectedFiles::ProtectedFiles(const wxArrayString& templates)
{
    for (const wxString& path : templates)
        Identify(path, "a template", files);
}

void ProtectedFiles::Identify(const wxString& path, const wxString& what, FileIds& ids)
{
    struct stat st;
    // A file that cannot be looked at has no identity and is left out.
    if (StatOf(path, st))
        ids.emplace(IdOf(st), what);
}

void ProtectedFiles::AddFile(const wxString& path, const wxString& what)
{
    Identify(path, what, files);
}

void ProtectedFiles::AddFolder(const wxString& folder)
{
    struct stat st;
    if (StatOf(folder, st))
        folders.insert(IdOf(st));
}

void ProtectedFiles::AddFilesInFolders(std::shared_ptr<const std::vector<std::string>> paths,
                                       const wxString& what)
{
    auto files = std::make_shared<LateFiles>();
    files->paths = std::move(paths);
    files->what = what;
    late.push_back(files);
}

wxString ProtectedFiles::Why(const wxString& path) const
{
    // stat follows links, so a link that leads nowhere counts as no file, like a free name.
    struct stat st;
    if (!StatOf(path, st))
        return wxString();
    const FileId id = IdOf(st);
    const auto at = files.find(id);
    if (at != files.end())
        return at->second;
    struct stat folder;
    const bool folderSeen = StatOf(FolderOf(path), folder);
    if (folderSeen && folders.count(IdOf(folder)) > 0) {
        const wxString late = WhyLate(id);  // rather named as what it is
        return late.empty() ? wxString("a file in the templates folder") : late;
    }
    // Under its own name in a folder that is not theirs, a file is one of
    // the late files only by a link or a mount.
    struct stat own;
    // When the link or its folder cannot be looked at, plain is false and the lists are searched
    // after all.
    const bool plain = StatOf(path, own, false) && !S_ISLNK(own.st_mode) && own.st_nlink < 2 &&
                       folderSeen && own.st_dev == folder.st_dev;
    return plain ? wxString() : WhyLate(id);
}

wxString ProtectedFiles::WhyLate(const FileId& id) const
{
    for (const std::shared_ptr<LateFiles>& files : late) {
        // The first worker to get here looks at the paths while others wait; after that the ids
        // are only read, so the search below needs no lock.
        std::call_once(files->identified, [&] {
            for (const std::string& path : *files->paths) {
                struct stat st;
                if (stat(path.c_str(), &st) == 0)
                    files->ids.emplace(IdOf(st), files->what);
            }
        });
        const auto found = files->ids.find(id);
        if (found != files->ids.end())
            return found->second;
    }
    return wxString();
}
