#pragma once

#include <wx/string.h>

// The system's words for the error number `error` ("No space left on device").
wxString ErrorText(int error);

// Why a file's bytes could not be put on disk, for the user: those words, and
// for EFBIG the limit that refused them.
wxString WriteFailure(int error);
