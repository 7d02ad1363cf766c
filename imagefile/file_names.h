#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Makes the toolkit read and write every file name under its own bytes,
// whatever the locale: a name that is not UTF-8 (say Latin-1 "caf\xe9.png")
// is listed, opened and written as itself, never as a look-alike UTF-8 name.
// Call once at start-up, before any file name is read and before any thread
// starts; the window toolkit sets its own conversion during its start, so a
// window program calls this after that (in OnInit).
void UseByteExactFileNames();

// The command line's arguments as the file system's bytes (see above), not in
// the locale's encoding, so that a path given there names that very file.
wxArrayString FileNameArguments(int argc, char** argv);

// `text` (which may hold file names) as one line of printable text for a
// terminal: a byte of a name that is not UTF-8 shows as \xe9, a control
// character as \n, \t, \r or its bytes (\x1b, \xc2\x85), a backslash as \\.
wxString PrintableText(const wxString& text);

// `name` for a label in a window: each byte that is not UTF-8 shows as the
// replacement character U+FFFD.
wxString ReadableText(const wxString& name);
