#pragma once

#include <wx/string.h>

class wxImage;
class wxImageHandler;
class wxMemoryOutputStream;

// Writes `image` (at most 256 x 256 pixels: EncodeImage checks) with the
// toolkit's ICO or CUR writer (`writer`), whose bytes
// it keeps except those the writer leaves uninitialised: an image of 256
// colours or fewer goes through the writer's quantizer, whose palette has
// garbage past the colours it found, and the writer looks every pixel up in
// the whole palette. The pixel indexes are written again from defined data
// (they come out the same), and palette entries after the last one a pixel
// uses are zero, so the same image always gives the same bytes. The pixels of
// `image` are neither changed nor copied.
bool WriteIcon(const wxImage& image, wxImageHandler& writer, wxMemoryOutputStream& out,
               wxString& reason);
