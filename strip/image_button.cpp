#include "strip/image_button.h"

#include "common/face_colour.h"

wxBEGIN_EVENT_TABLE(ImageButton, wxBitmapButton)
wxEND_EVENT_TABLE()

ImageButton::ImageButton(wxWindow* parent, wxWindowID id, const wxBitmap& picture)
    : wxBitmapButton(parent, id, picture, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                     wxDefaultValidator, wxButtonNameStr)
{
    SetBackgroundColour(FaceColour());
}
