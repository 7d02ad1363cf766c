#pragma once

#include <wx/string.h>

// Path of one of the program's own pictures, in "Resources" below the working
// directory.
wxString ResourcePath(const wxString& fileName);
