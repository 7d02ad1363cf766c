#include "templates/template_files.h"

#include <wx/filefn.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/reason_codes.h"
#include "common/temporary_name.h"
#include "imagefile/file_names.h"

namespace {
// A folder by its identity, whatever path reached it.
using FolderId = std::pair<dev_t, ino_t>;

// A path twice: as shown (the name as the toolkit reads it) and as the bytes
// the file system is asked for, so that every name is opened under its own
// bytes even if the two ways of reading it part.
struct ScanPath {
    wxString shown;
    std::string bytes;
};

ScanPath Below(const ScanPath& folder, const char* name)
{
    const bool root = folder.bytes == "/";
    return {(root ? folder.shown : folder.shown + "/") + wxString(name, *wxConvFileName),
            (root ? folder.bytes : folder.bytes + "/") + name};
}

// A failure to look at a path that says it leads nowhere, as a broken link
// does: no fault of the disk. Anything else (an I/O error) is.
bool NotThere(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EACCES ||
           error == ENAMETOOLONG;
}

// Notes `path` as not read, for the system's error `error`.
void NotRead(TemplateByteScan& scan, const wxString& path, int error)
{
    scan.unreadableFolders.push_back(path);
    scan.unreadableCodes.push_back(ErrorCode(error));
}

// Lists `folder` (already counted as reached), then scans its subfolders and
// adds its files after theirs. Files are kept as bytes only: a caller turns
// into strings those it needs.
void ScanFolder(const ScanPath& folder, std::set<FolderId>& reached, TemplateByteScan& scan)
{
    DIR* dir = opendir(folder.bytes.c_str());
    if (!dir) {
        NotRead(scan, folder.shown, errno);
        return;
    }
    std::vector<ScanPath> subfolders;
    std::vector<std::string> files;
    const std::string prefix = folder.bytes == "/" ? folder.bytes : folder.bytes + "/";
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // A plain file needs no look of its own: a tree of 100,000 would cost
        // as many system calls, and an I/O error on it is met and said when
        // it is read. Anything else is looked at like the toolkit did, by
        // what a link points to: a link to a folder is a folder, a broken
        // link a file.
        if (entry->d_type == DT_REG) {
            if (!IsTemporaryName(name))
                files.push_back(prefix + name);
            errno = 0;
            continue;
        }
        struct stat st;
        const bool known = fstatat(dirfd(dir), name, &st, 0) == 0;
        const int error = errno;
        if (!known && !NotThere(error)) {
            // Whether a folder or a file, what it holds is missing.
            NotRead(scan, Below(folder, name).shown, error);
        } else if (known && S_ISDIR(st.st_mode)) {
            // Marked when listed, not when entered: a folder reached by
            // several paths is scanned under the one in the highest folder.
            if (reached.insert({st.st_dev, st.st_ino}).second)
                subfolders.push_back(Below(folder, name));
        } else if (!IsTemporaryName(name)) {
            files.push_back(prefix + name);
        }
        errno = 0;
    }
    if (errno != 0)
        NotRead(scan, folder.shown, errno);
    closedir(dir);
    for (const ScanPath& subfolder : subfolders) {
        scan.folders.push_back(subfolder.shown);
        ScanFolder(subfolder, reached, scan);
    }
    for (std::string& file : files)
        scan.files.push_back(std::move(file));
}
}  // namespace

TemplateByteScan ScanTemplateBytes(const wxString& folder)
{
    TemplateByteScan scan;
    // As the toolkit's own listing did: trailing separators go, except a
    // lone "/".
    ScanPath top{folder, std::string(folder.fn_str())};
    while (top.bytes.size() > 1 && top.bytes.back() == '/') {
        top.bytes.pop_back();
        top.shown.RemoveLast();
    }
    scan.top = top.bytes;
    scan.topShown = top.shown;
    struct stat st;
    if (top.bytes.empty())
        return scan;
    if (stat(top.bytes.c_str(), &st) != 0) {
        if (!NotThere(errno))
            NotRead(scan, top.shown, errno);
        return scan;
    }
    if (!S_ISDIR(st.st_mode))
        return scan;
    std::set<FolderId> reached{{st.st_dev, st.st_ino}};
    scan.folders.push_back(top.shown);
    ScanFolder(top, reached, scan);
    return scan;
}

wxString ShownPath(const TemplateByteScan& scan, const std::string& file)
{
    // The folder as given, the rest as the file system's bytes read.
    const std::size_t below = scan.top.size();
    return scan.topShown + wxString(file.data() + below, *wxConvFileName, file.size() - below);
}

TemplateScan ScanTemplateFolder(const wxString& folder)
{
    TemplateByteScan bytes = ScanTemplateBytes(folder);
    TemplateScan scan;
    scan.unreadableFolders.swap(bytes.unreadableFolders);
    scan.unreadableCodes.swap(bytes.unreadableCodes);
    scan.folders.swap(bytes.folders);
    // Made in place: the toolkit's array grows by at most 4096 at a time,
    // copying every string, which is quadratic for 100,000 files.
    scan.files.Add(wxString(), bytes.files.size());
    for (std::size_t i = 0; i < bytes.files.size(); ++i) {
        wxString shown = ShownPath(bytes, bytes.files[i]);
        scan.files[i].swap(shown);
    }
    return scan;
}

wxString TemplateLabel(const wxString& path)
{
    return ReadableText(path.AfterLast(wxFILE_SEP_PATH).BeforeFirst('.'));
}
