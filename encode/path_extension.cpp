#include "encode/path_extension.h"

#include <wx/image.h>

wxString PathExtension(const wxString& path)
{
    return path.AfterLast('.');
}

wxImageHandler* HandlerForExtension(const wxString& extension)
{
    wxString lower = extension;
    for (wxString::iterator c = lower.begin(); c != lower.end(); ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = wxUniChar(char(*c) - 'A' + 'a');
    return lower.empty() ? nullptr : wxImage::FindHandler(lower, wxBITMAP_TYPE_ANY);
}
