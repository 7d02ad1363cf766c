#pragma once

#include <wx/string.h>

#include "encode/encoding_settings.h"

class wxImage;
class wxMemoryOutputStream;

// Encodes `image` into `bytes` in the format that the extension of `path`
// names (case-insensitive), with the toolkit's default settings except for
// `png`, `jpegQuality` (unless kDefaultJpegQuality), the XPM variable (named
// after the file) and the exact GIF palette.
// A PNG comes from our own writer where it takes the image: at Default the
// toolkit's bytes, at Fast libdeflate's.
// Saving options set on `image` itself are not used. The pixels of `image` are
// never changed, and copied only where a GIF must be reduced. On failure
// returns false with `reason`.
bool EncodeImage(const wxImage& image, const wxString& path, PngCompression png,
                 wxMemoryOutputStream& bytes, wxString& reason,
                 int jpegQuality = kDefaultJpegQuality);
