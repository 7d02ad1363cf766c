/*
 * Keeps one picture and its path in step: Load replaces both at once, and Compose turns the
 * picture into a design for ComposeImage.
 */
#include "strip/background_picture.h"

#include <wx/log.h>

#include "compose/compose.h"
#include "compose/stretched_design.h"
#include "imagefile/image_loading.h"

void BackgroundPicture::Load(wxString path)
{
    wxImage loaded;
    wxString reason;
    if (!LoadImageFile(path, loaded, reason))
        wxLogError("Cannot load the background picture \"%s\": %s.", path, reason);
    // Runs after a failed load too, so an invalid image clears the old picture; the path then
    // follows the image's validity, not the loader's result.
    wxImage::operator=(loaded);
    filePath = loaded.IsOk() ? path : wxString();
}

void BackgroundPicture::Compose(const wxImage& tmpl, wxImage& output) const
{
    // A shared copy keeps the picture's pixels alive should `output` be this
    // picture.
    const wxImage picture = *this;
    StretchedDesign design = StretchedDesignOf(picture);
    ComposeImage(tmpl, output, design);
}
