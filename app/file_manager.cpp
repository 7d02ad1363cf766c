#include "app/file_manager.h"

#include <wx/log.h>
#include <wx/string.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// True when `program` is an executable file in a folder of PATH.
bool IsOnPath(const wxString& program)
{
    wxString path;
    if (!wxGetEnv("PATH", &path))
        path = "/bin:/usr/bin";  // what the C library searches without one
    // An empty entry is the working directory.
    for (const wxString& folder : wxSplit(path, ':', '\0')) {
        const wxString candidate = (folder.empty() ? wxString(".") : folder) + "/" + program;
        struct stat st;
        if (stat(candidate.fn_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.fn_str(), X_OK) == 0)
            return true;
    }
    return false;
}
}  // namespace

void ShowInFileManager(const wxString& folder)
{
    // Started without waiting, a missing program would only show on standard
    // error, which nobody sees: look for it first.
    if (!IsOnPath("xdg-open")) {
        wxLogError("Cannot open the results folder: xdg-open was not found.");
        return;
    }
    // An argument vector, not a command line: no shell or word splitting can
    // cut up or interpret a folder named "a b" or "$(x)".
    const wxCharBuffer path = folder.fn_str();
    const char* const argv[] = {"xdg-open", path.data(), nullptr};
    if (wxExecute(argv, wxEXEC_ASYNC) == 0)
        wxLogError("Cannot open the results folder: xdg-open could not be started.");
}
