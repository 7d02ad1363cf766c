#pragma once

#include <wx/bmpbuttn.h>

// A picture button of the command strip. It handles nothing itself: its click
// travels up to the parent window as a button command with its id.
class ImageButton : public wxBitmapButton {
public:
    ImageButton(wxWindow* parent, wxWindowID id, const wxBitmap& picture);

private:
    wxDECLARE_EVENT_TABLE();
};
