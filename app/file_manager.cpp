#include "app/file_manager.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/utils.h>

void ShowInFileManager(const wxString& folder)
{
    // On GTK the toolkit finds xdg-open on PATH and starts it without waiting,
    // the folder whole as its one argument (no shell to cut up or interpret a
    // name such as "a b" or "$(x)"); it only says whether it could.
    if (wxLaunchDefaultApplication(folder))
        return;
    wxString path, found;
    const bool onPath = wxGetEnv("PATH", &path) && wxFindFileInPath(&found, path, "xdg-open");
    wxLogError("Cannot open the results folder: xdg-open %s.",
               onPath ? "could not be started" : "was not found");
}
