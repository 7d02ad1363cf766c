#include "imagefile/image_formats.h"

#include <wx/image.h>

void RegisterImageHandlers()
{
    // The toolkit registered a BMP handler during its own start; this keeps it
    // first, since AddHandler drops a second handler of a known type.
    wxImage::InitStandardHandlers();
    wxImage::AddHandler(new wxICOHandler);
    wxImage::AddHandler(new wxCURHandler);
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxGIFHandler);
}
