#pragma once

#include <wx/string.h>

class wxImage;

// Writes `image` to `path` in the format its extension names (case-insensitive),
// without ever leaving a truncated file or harming an existing file of that
// name: the image is encoded in memory, written to a temporary file beside the
// target with every write and the close checked, then renamed over the target.
// A ".gif" is first reduced to 256 colours. On failure returns false with
// `reason`, and the folder holds what it held before. Logs nothing; worker
// threads may call it at once for different images and paths.
enum class PngCompression {
    Default,  // libpng's own settings
    Fast,     // zlib's run-length strategy: about five times faster, larger files
};
bool SaveImageSafely(const wxImage& image, const wxString& path, wxString& reason,
                     PngCompression png = PngCompression::Default);

// True for the name (without folder) of the temporary file that a save writes
// before renaming it into place: ".quillaro-<pid>-<n>-<host>.tmp". Such a file
// is never a template, and one left by a killed process is stale.
bool IsTemporaryName(const wxString& fileName);
