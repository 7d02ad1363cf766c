#pragma once

class StretchedBackground;
class wxImage;

// Colour-key compositing. A key pixel of a template (red above 200, green and
// blue below 20) shows the background pixel at the same place; every other
// pixel keeps the template's colour. Only RGB is read and written.

// Raw form: `tmpl` and `out` hold width x height pixels of 3 bytes, row by row,
// and must not overlap. Touches no wxImage, so workers may run it in parallel,
// each with its own cache.
void ComposeRgb(const unsigned char* tmpl, int width, int height,
                StretchedBackground& background, unsigned char* out);

// Composes `tmpl` over `background` into `output`, which becomes a new RGB
// image (no alpha, no mask, sharing nothing) of the template's size. An
// invalid template leaves `output` as it was.
void ComposeImage(const wxImage& tmpl, wxImage& output, StretchedBackground& background);
