#pragma once

#include <wx/string.h>

class wxImageHandler;

// The text after the last '.', or the whole path when it has none.
wxString PathExtension(const wxString& path);

// The handler of the image format that `extension` names, in any case, or
// null. Letters are compared as ASCII, whatever the locale: under a Turkish
// one "GIF" lowers to "gıf" with a dotless i.
wxImageHandler* HandlerForExtension(const wxString& extension);
