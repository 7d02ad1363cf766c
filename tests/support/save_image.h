#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include "save/safe_save.h"

// Saves `image` to `path` as a run does, both halves of a PendingSave on
// this thread.
inline bool SaveImage(const wxImage& image, const wxString& path, wxString& reason,
                      PngCompression png = PngCompression::Default,
                      int jpegQuality = kDefaultJpegQuality)
{
    PendingSave save;
    return save.Begin(image, path, reason, png, jpegQuality) && save.Finish(reason);
}
