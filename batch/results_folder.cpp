/*
 * Checks the folders a user names for results and builds the paths of results in them. The checks
 * on folders drop trailing separators first, so "out/" and "out" get the same answer. The two Why
 * functions return wording that follows the folder's name in a message, and WhyNotWritable expects
 * a folder that exists.
 */
#include "batch/results_folder.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "encode/path_extension.h"

namespace {
wxString WithoutTrailingSeparators(const wxString& folder)
{
    // "/out//" becomes "/out"; the length test keeps "/" from becoming empty.
    wxString trimmed = folder;
    while (trimmed.length() > 1 && wxFileName::IsPathSeparator(trimmed.Last()))
        trimmed.RemoveLast();
    return trimmed;
}
}  // namespace

bool IsResultsFolder(const wxString& folder)
{
    const wxString trimmed = WithoutTrailingSeparators(folder);
    return !trimmed.empty() && wxDirExists(trimmed);
}

wxString WhyNoFolder(const wxString& path)
{
    const wxString trimmed = WithoutTrailingSeparators(path);
    struct stat st;
    // errno counts only once stat has failed. ENOENT and ENOTDIR just mean that nothing is there,
    // which the last return covers.
    if (!trimmed.empty() && stat(trimmed.fn_str(), &st) != 0 && errno != ENOENT &&
        errno != ENOTDIR)
        return wxString("cannot be read: ") + wxString::FromUTF8(std::strerror(errno));
    return (!trimmed.empty() && wxFileExists(trimmed)) ? "is a file, not a folder"
                                                       : "does not exist";
}

wxString WhyNotWritable(const wxString& path)
{
    const wxCharBuffer name = WithoutTrailingSeparators(path).fn_str();
    // Creating an entry takes search permission as well as write permission. AT_EACCESS asks for
    // the effective user, whose rights count when files are opened, not the real one.
    if (faccessat(AT_FDCWD, name, W_OK | X_OK, AT_EACCESS) != 0)
        return "is not writable";
    if (faccessat(AT_FDCWD, name, R_OK, AT_EACCESS) != 0)
        return "cannot be read, so what is written into it cannot be made durable (a folder "
               "is synced through a descriptor opened for reading)";
    return wxString();
}

wxString ResultPath(const wxString& resultsFolder, const wxString& resultName)
{
    // No second separator after a folder that ends with one: the file is the
    // same, and the path is shown to the user.
    const bool separated =
        !resultsFolder.empty() && wxFileName::IsPathSeparator(resultsFolder.Last());
    // "/out" with "a/b.png" gives "/out/a/b.png", and so does "/out/".
    return resultsFolder + (separated ? "" : "/") + resultName;
}

bool HasDbExtension(const wxString& path)
{
    return PathExtension(path) == "db";
}
