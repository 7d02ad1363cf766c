/*
 * Empties `image` before the first check and assigns it after a successful load, so a failed call
 * does not leave the caller with the previous picture.
 */
#include "compose/image_loading.h"

#include <wx/filename.h>
#include <wx/log.h>

bool LoadImageFile(const wxString& path, wxImage& image, wxString& reason)
{
    image = wxImage();
    if (!wxFileName::FileExists(path)) {
        reason = "the file does not exist";
        return false;
    }
    wxImage loaded;
    {
        wxLogNull quiet;  // the caller reports the reason in its own words
        loaded.LoadFile(path, wxBITMAP_TYPE_ANY, -1);
    }
    if (!loaded.IsOk()) {
        reason = "not an image in a format that can be read";
        return false;
    }
    image = loaded;
    return true;
}
