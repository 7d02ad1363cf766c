#pragma once

#include <wx/string.h>

class wxImage;
class wxOutputStream;

// Writes `image` as a GIF. With 256 colours or fewer it is written exactly,
// with a palette of its own colours in the order they first appear (rows top
// to bottom); with more it is first reduced to 256 by the toolkit's quantizer.
// The same image always gives the same bytes. Safe on several threads at
// once: each thread has its own encoder, since the toolkit's keeps its state
// in itself. The pixels of `image` are neither copied nor changed unless they
// must be reduced.
bool WriteGif(const wxImage& image, wxOutputStream& out, wxString& reason);
