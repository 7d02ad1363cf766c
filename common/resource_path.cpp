#include "common/resource_path.h"

#include <wx/filename.h>

wxString ResourcePath(const wxString& fileName)
{
    return wxString("Resources") + wxFILE_SEP_PATH + fileName;
}
