#pragma once

#include <wx/string.h>

// Path of one of the program's own pictures. A "Resources" folder in the
// working directory wins, so a workspace or the source tree can bring its
// own; otherwise the artwork installed with the program is used.
wxString ResourcePath(const wxString& fileName);

// The artwork folder installed with the executable at `executablePath`:
// <prefix>/share/quillaro/Resources for <prefix>/bin/quillaro, whatever the
// prefix, so an installed tree still works when moved elsewhere.
wxString InstalledResourceFolder(const wxString& executablePath);
