#pragma once

#include <wx/string.h>

#include "save/safe_save.h"

class wxImage;
class wxMemoryOutputStream;

// Encodes `image` into `bytes` in the format that the extension of `path`
// names (case-insensitive), with the toolkit's default settings except for
// `png`, `jpegQuality` (unless kDefaultJpegQuality), the XPM variable (named
// after the file) and the exact GIF palette.
// A PNG at default compression comes from our own writer, which gives the
// toolkit's bytes; `spareThread` lets it deflate on a second thread.
// Saving options set on `image` itself are not used. The pixels of `image` are
// never changed, and copied only where a GIF must be reduced. On failure
// returns false with `reason`.
bool EncodeImage(const wxImage& image, const wxString& path, PngCompression png,
                 wxMemoryOutputStream& bytes, wxString& reason,
                 int jpegQuality = kDefaultJpegQuality, bool spareThread = false);
