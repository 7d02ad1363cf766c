#pragma once

#include <wx/string.h>

// The text after the last '.', or the whole path when it has none.
wxString PathExtension(const wxString& path);
