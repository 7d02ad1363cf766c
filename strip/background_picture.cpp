#include "strip/background_picture.h"

#include <wx/log.h>

#include "imagefile/image_loading.h"

void BackgroundPicture::Load(wxString path)
{
    wxImage loaded;
    wxString reason;
    if (!LoadImageFile(path, loaded, reason))
        wxLogError("Cannot load the background picture \"%s\": %s.", path, reason);
    wxImage::operator=(loaded);
    filePath = loaded.IsOk() ? path : wxString();
}
