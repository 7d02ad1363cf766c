#include "compose/matte.h"

#include <wx/image.h>

#include <cstddef>
#include <cstring>

wxImage MakeMatte(int width, int height, const unsigned char* alpha, const DesignAt& designAt,
                  Matte kind)
{
    wxImage matte(width, height, true);
    if (!matte.IsOk())
        return matte;
    unsigned char* rgb = matte.GetData();
    const std::size_t count = std::size_t(width) * height;
    if (kind == Matte::Mask) {
        for (std::size_t i = 0; i < count; ++i)
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = alpha[i];
        return matte;
    }
    matte.SetAlpha();
    if (!matte.HasAlpha())
        return wxImage();
    std::memcpy(matte.GetAlpha(), alpha, count);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (alpha[std::size_t(y) * width + x])
                designAt(x, y, rgb + (std::size_t(y) * width + x) * 3);
    return matte;
}
