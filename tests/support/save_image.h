#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <memory>

#include "save/results_root.h"
#include "save/safe_save.h"

// Saves `image` to `path` as a run does: its folder opened as a results
// folder, both halves of a PendingSave on this thread.
inline bool SaveImage(const wxImage& image, const wxString& path, wxString& reason,
                      PngCompression png = PngCompression::Default,
                      int jpegQuality = kDefaultJpegQuality)
{
    const int separator = path.Find('/', true);
    const wxString folderPath = separator == wxNOT_FOUND ? wxString(".")
                                : separator == 0         ? wxString("/")
                                                         : path.Left(separator);
    const std::shared_ptr<const ResultsRoot> folder = ResultsRoot::Open(folderPath, reason);
    PendingSave save;
    return folder && save.Begin(image, folder, path.Mid(separator + 1), reason, png, jpegQuality) &&
           save.Finish(reason);
}
