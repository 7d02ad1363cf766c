#include "common/pixel_view.h"

#include <wx/image.h>

wxImage PixelView(const wxImage& image)
{
    if (!image.IsOk())
        return wxImage();
    // Static data: the view neither frees nor reallocates what it borrows.
    wxImage view(image.GetWidth(), image.GetHeight(), image.GetData(), true);
    if (image.HasAlpha())
        view.SetAlpha(image.GetAlpha(), true);
    if (image.HasMask())
        view.SetMaskColour(image.GetMaskRed(), image.GetMaskGreen(), image.GetMaskBlue());
    return view;
}
