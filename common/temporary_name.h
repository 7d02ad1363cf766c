#pragma once

#include <wx/string.h>

// The name (without folder) of the temporary file that a save writes beside
// its target before renaming it into place, exactly
// ".quillaro-<pid>-<n>-<host>.tmp", both numbers in decimal digits and the
// host not empty. It does not grow with the target's name, so any name the
// file system takes can be saved, and it says which process on which machine
// made it. Such a file is never a template, and one left by a killed process
// is stale.

// A name of that form that this process has not made before: its pid, the
// next number and this machine's name.
wxString NewTemporaryName();

// True for a name of exactly that form.
bool IsTemporaryName(const wxString& fileName);
// The same for a name as the file system's bytes.
bool IsTemporaryName(const char* fileName);
