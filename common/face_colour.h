#pragma once

#include <wx/colour.h>

// The blue-grey of the main window, its buttons and the template window.
inline wxColour FaceColour()
{
    return wxColour(96, 127, 158);
}
