#include "compose/results_folder.h"

#include <wx/filefn.h>
#include <wx/filename.h>

bool IsResultsFolder(const wxString& folder)
{
    wxString trimmed = folder;
    while (trimmed.length() > 1 && wxFileName::IsPathSeparator(trimmed.Last()))
        trimmed.RemoveLast();
    return !trimmed.empty() && wxDirExists(trimmed);
}

wxString OutputPath(const wxString& resultsFolder, const wxString& templatePath)
{
    // A folder that already ends with a separator gets a second one, which the
    // file system takes as one.
    return resultsFolder + wxFILE_SEP_PATH + templatePath.AfterLast(wxFILE_SEP_PATH);
}

wxString PathExtension(const wxString& path)
{
    return path.AfterLast('.');
}

bool HasDbExtension(const wxString& path)
{
    return PathExtension(path) == "db";
}
