#include "compose/placement.h"

#include <algorithm>

#include "compose/key_colour.h"

KeyBox FindKeyBox(const unsigned char* rgb, int width, int height)
{
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rgb + std::size_t(y) * width * 3;
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (KeyMask(row[3 * x], row[3 * x + 1], row[3 * x + 2])) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first < 0)
            continue;
        top = top < 0 ? y : top;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    KeyBox box;
    if (top >= 0)
        box = {left, top, right - left + 1, bottom - top + 1};
    return box;
}

DesignFit FitDesign(Placement placement, int designWidth, int designHeight, const KeyBox& box)
{
    const std::int64_t dw = designWidth, dh = designHeight, bw = box.width, bh = box.height;
    DesignFit fit{bw, bh, 0, 0};
    if (placement != Placement::Cover)
        return fit;
    // The side whose scale is the larger one fits the box exactly; the other,
    // rounded to the nearest pixel, is at least as long as the box's, since
    // its exact length is.
    if (bw * dh >= bh * dw)
        fit.height = (2 * dh * bw + dw) / (2 * dw);
    else
        fit.width = (2 * dw * bh + dh) / (2 * dh);
    fit.x = (fit.width - bw) / 2;
    fit.y = (fit.height - bh) / 2;
    return fit;
}
