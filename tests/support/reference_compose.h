#pragma once
// The colour-key compositing written plainly from its rule, through wxImage::Scale
// and the bounds-checked per-pixel accessors: the yardstick that the raw-buffer
// code must match pixel for pixel, and the slow form that the benchmark times.
#include <wx/image.h>

inline void ReferenceCompose(const wxImage& background, const wxImage& tmpl, wxImage& output)
{
    if (!tmpl.IsOk() || tmpl.GetWidth() == 0 || tmpl.GetHeight() == 0)
        return;
    const int bgW = background.IsOk() ? background.GetWidth() : 0;
    const int bgH = background.IsOk() ? background.GetHeight() : 0;
    const int tW = tmpl.GetWidth();
    const int tH = tmpl.GetHeight();

    wxImage localBackground = background;
    if (background.IsOk()) {
        if (tW > bgW && tH > bgH)
            localBackground = background.Scale(tW, tH);
        else if (tW > bgW)
            localBackground = background.Scale(tW, bgH);
        else if (tH > bgH)
            localBackground = background.Scale(bgW, tH);
    }
    const int lW = localBackground.IsOk() ? localBackground.GetWidth() : 0;
    const int lH = localBackground.IsOk() ? localBackground.GetHeight() : 0;

    output.Create(tW, tH, true);
    for (int y = 0; y < tH; ++y) {
        for (int x = 0; x < tW; ++x) {
            const unsigned char r = tmpl.GetRed(x, y);
            const unsigned char g = tmpl.GetGreen(x, y);
            const unsigned char b = tmpl.GetBlue(x, y);
            if (r > 200 && g < 20 && b < 20) {
                if (x < lW && y < lH)
                    output.SetRGB(x, y, localBackground.GetRed(x, y),
                                  localBackground.GetGreen(x, y), localBackground.GetBlue(x, y));
            } else {
                output.SetRGB(x, y, r, g, b);
            }
        }
    }
}
