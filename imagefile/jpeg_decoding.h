#pragma once

#include <wx/string.h>

#include <cstddef>

class wxImage;

// Decodes a JPEG into `image` with the same libjpeg and the same settings as
// the toolkit's reader (RGB; CMYK and YCCK turned to RGB as it turns them), so
// the pixels are the toolkit's. Unlike that reader it prints nothing: libjpeg's
// messages come back in `reason`. Picture data that ends early or does not
// decode (a marker where data should be, a bad code, scans that do not add up)
// makes libjpeg pad with grey and carry on; here it is a failure, at once.
// Warnings that lose no picture data (stray bytes between markers, an unknown
// JFIF revision) are passed over. On failure `image` is invalid, `reason`
// holds libjpeg's message and `outOfMemory` tells whether it ran out.
bool DecodeJpeg(const unsigned char* data, std::size_t size, wxImage& image, wxString& reason,
                bool& outOfMemory);
