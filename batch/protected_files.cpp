#include "batch/protected_files.h"

#include <wx/filefn.h>

#include <sys/stat.h>

#include <algorithm>

namespace {
using FileId = std::pair<unsigned long long, unsigned long long>;
using Entry = std::pair<FileId, wxString>;

bool Identify(const wxString& path, FileId& id)
{
    struct stat st;
    if (stat(path.fn_str(), &st) != 0)
        return false;
    id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

// Where `id` is or would go in `files`, which are sorted by id.
std::vector<Entry>::const_iterator Place(const std::vector<Entry>& files, const FileId& id)
{
    return std::lower_bound(files.begin(), files.end(), id,
                            [](const Entry& entry, const FileId& key) { return entry.first < key; });
}

wxString FolderOf(const wxString& path)
{
    const int separator = path.Find(wxFILE_SEP_PATH, true);
    if (separator == wxNOT_FOUND)
        return ".";
    return separator == 0 ? wxString(wxFILE_SEP_PATH) : path.Left(separator);
}
}  // namespace

ProtectedFiles::ProtectedFiles(const wxArrayString& templates)
{
    // Sorted once: inserting one by one moves the list along for each of
    // tens of thousands of templates.
    files.reserve(templates.size());
    for (const wxString& path : templates) {
        FileId id;
        if (Identify(path, id))
            files.push_back({id, "a template"});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    files.erase(std::unique(files.begin(), files.end(),
                            [](const Entry& a, const Entry& b) { return a.first == b.first; }),
                files.end());
}

void ProtectedFiles::AddFile(const wxString& path, const wxString& what)
{
    FileId id;
    if (!Identify(path, id))
        return;
    const auto at = Place(files, id);
    if (at == files.end() || at->first != id)
        files.insert(at, {id, what});
}

void ProtectedFiles::AddFolder(const wxString& folder)
{
    FileId id;
    if (Identify(folder, id))
        folders.insert(std::lower_bound(folders.begin(), folders.end(), id), id);
}

wxString ProtectedFiles::Why(const wxString& path) const
{
    FileId id;
    if (!Identify(path, id))
        return wxString();
    const auto at = Place(files, id);
    if (at != files.end() && at->first == id)
        return at->second;
    FileId folder;
    if (Identify(FolderOf(path), folder) && std::binary_search(folders.begin(), folders.end(), folder))
        return "a file in the templates folder";
    return wxString();
}
