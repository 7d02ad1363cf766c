#include "compose/compose.h"

#include <wx/image.h>

#include "compose/key_colour.h"
#include "compose/stretched_design.h"

// Not under the thread sanitizer, whose instrumented clone chooser would run
// before the sanitizer is set up, at load time.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
// The compiler's byte shuffles for 3-byte pixels are slower with 256-bit
// vectors than with 128-bit ones, so the clone stops at SSE4.1.
__attribute__((target_clones("sse4.1", "default")))
#endif
void ComposeRun(const unsigned char* __restrict tmpl, const unsigned char* __restrict design,
                unsigned char* __restrict out, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x) {
        const unsigned char* t = tmpl + 3 * x;
        const unsigned char* b = design + 3 * x;
        unsigned char* o = out + 3 * x;
        const unsigned char key = KeyMask(t[0], t[1], t[2]);
        o[0] = static_cast<unsigned char>((b[0] & key) | (t[0] & ~key));
        o[1] = static_cast<unsigned char>((b[1] & key) | (t[1] & ~key));
        o[2] = static_cast<unsigned char>((b[2] & key) | (t[2] & ~key));
    }
}

namespace {
// `tmpl` and `out` hold width x height pixels of 3 bytes, row by row, and do
// not overlap. Touches no wxImage.
void ComposeRgb(const unsigned char* tmpl, int width, int height, StretchedDesign& design,
                unsigned char* out)
{
    if (!tmpl || !out || width <= 0 || height <= 0)
        return;
    design.Prepare(width, height);
    const std::size_t rowBytes = std::size_t(width) * 3;
    if (design.Contiguous()) {
        ComposeRun(tmpl, design.Row(0), out, std::size_t(width) * height);
        return;
    }
    for (int y = 0; y < height; ++y)
        ComposeRun(tmpl + y * rowBytes, design.Row(y), out + y * rowBytes, width);
}
}  // namespace

void ComposeImage(const wxImage& tmpl, wxImage& output, StretchedDesign& design)
{
    if (!tmpl.IsOk() || tmpl.GetWidth() <= 0 || tmpl.GetHeight() <= 0)
        return;
    // A shared copy keeps the template's pixels alive should `output` be the
    // template itself.
    const wxImage source = tmpl;
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    // A fresh image: no alpha, no mask, no data shared with anything. Every
    // byte is written below, so it needs no clearing.
    output.Create(width, height, false);
    if (!output.IsOk())
        return;
    ComposeRgb(source.GetData(), width, height, design, output.GetData());
}

StretchedDesign StretchedDesignOf(const wxImage& picture)
{
    if (!picture.IsOk())
        return StretchedDesign();
    return StretchedDesign(picture.GetData(), picture.GetWidth(), picture.GetHeight());
}
