#pragma once

#include <wx/string.h>

// Path of one of the program's own pictures. A "Resources" folder in the
// working directory wins, so a workspace or the source tree can bring its
// own; otherwise the artwork installed with the program is used, found from
// the executable's own path: <prefix>/share/quillaro/Resources for
// <prefix>/bin/quillaro, whatever the prefix, so an installed tree still
// works when moved elsewhere.
wxString ResourcePath(const wxString& fileName);
