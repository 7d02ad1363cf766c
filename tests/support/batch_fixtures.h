#pragma once
// Images for batch-run tests, and the expected result written straight from
// the colour-key rule, independently of the code under test.
#include <wx/image.h>

// A picture with many colours, so that a saved GIF must be reduced.
inline wxImage MakeBackground(int width, int height)
{
    wxImage image(width, height, false);
    unsigned char* p = image.GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = static_cast<unsigned char>(x * 7 + y);
            p[1] = static_cast<unsigned char>(y * 5 + x / 3);
            p[2] = static_cast<unsigned char>((x ^ y) * 3);
        }
    return image;
}

// A frame of a few flat colours around a key area, with key-coloured pixels
// at the edges of the rule: (201,19,19) is a key pixel, (200,0,0) and
// (201,20,0) are not.
inline wxImage MakeTemplate(int width, int height, unsigned char shade)
{
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= width / 4 && x < width * 3 / 4 && y >= height / 4 &&
                                y < height * 3 / 4;
            if (inside)
                image.SetRGB(x, y, 255, 0, 0);
            else
                image.SetRGB(x, y, shade, static_cast<unsigned char>(y < height / 2 ? 40 : 200), 90);
        }
    image.SetRGB(0, 0, 201, 19, 19);
    image.SetRGB(1, 0, 200, 0, 0);
    image.SetRGB(2, 0, 201, 20, 0);
    return image;
}

inline bool IsKey(unsigned char r, unsigned char g, unsigned char b)
{
    return r > 200 && g < 20 && b < 20;
}

inline wxImage ReferenceCompose(const wxImage& tmpl, const wxImage& background)
{
    const int w = tmpl.GetWidth();
    const int h = tmpl.GetHeight();
    wxImage stretched = background;
    if (w > background.GetWidth() || h > background.GetHeight())
        stretched = background.Scale(std::max(w, background.GetWidth()),
                                     std::max(h, background.GetHeight()));
    wxImage out(w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char r = tmpl.GetRed(x, y), g = tmpl.GetGreen(x, y),
                                b = tmpl.GetBlue(x, y);
            if (IsKey(r, g, b))
                out.SetRGB(x, y, stretched.GetRed(x, y), stretched.GetGreen(x, y),
                           stretched.GetBlue(x, y));
            else
                out.SetRGB(x, y, r, g, b);
        }
    return out;
}
