#include "templates/template_files.h"

#include <wx/dir.h>
#include <wx/filefn.h>

wxArrayString ListTemplateFiles(const wxString& folder)
{
    wxArrayString paths;
    // wxDir::Exists is false for a plain file of that name, which GetAllFiles
    // would otherwise report as an error.
    if (wxDir::Exists(folder))
        wxDir::GetAllFiles(folder, &paths, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    return paths;
}

wxString TemplateLabel(const wxString& path)
{
    return path.AfterLast(wxFILE_SEP_PATH).BeforeFirst('.');
}
