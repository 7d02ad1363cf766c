#pragma once

#include <wx/image.h>
#include <wx/string.h>

// Reads an image file by its content, whatever its extension says (the file's
// default image when it holds several). Returns false, with `image` empty and
// `reason` saying why in a few words, when the file cannot be used.
bool LoadImageFile(const wxString& path, wxImage& image, wxString& reason);
