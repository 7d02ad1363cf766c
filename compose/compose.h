#pragma once

#include <cstddef>

class StretchedDesign;
class wxImage;

// Colour-key compositing. A key pixel of a template (red above 200, green and
// blue below 20) shows the design's pixel at the same place; every other
// pixel keeps the template's colour. Only RGB is read and written.

// One run of `pixels` pixels of 3 bytes from `tmpl` and `design` into
// `out`, which overlaps neither. Reads and writes nothing outside those bytes.
void ComposeRun(const unsigned char* tmpl, const unsigned char* design, unsigned char* out,
                std::size_t pixels);

// Composes `tmpl` over `design` into `output`, which becomes a new RGB
// image (no alpha, no mask, sharing nothing) of the template's size. An
// invalid template leaves `output` as it was.
void ComposeImage(const wxImage& tmpl, wxImage& output, StretchedDesign& design);

// A stretch cache that reads `picture`'s pixels; no design when it is not
// valid. The picture must outlive the cache and stay unchanged.
StretchedDesign StretchedDesignOf(const wxImage& picture);
