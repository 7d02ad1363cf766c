#include "compose/stretched_background.h"

#include <algorithm>

#include "compose/compose.h"

StretchedBackground::StretchedBackground(const unsigned char* rgb, int width, int height)
{
    if (rgb && width > 0 && height > 0) {
        source = rgb;
        sourceWidth = width;
        sourceHeight = height;
    }
}

bool StretchedBackground::Uses(const unsigned char* rgb, int width, int height) const
{
    if (!rgb || width <= 0 || height <= 0)
        return !source;
    return source == rgb && sourceWidth == width && sourceHeight == height;
}

void StretchedBackground::Prepare(int templateWidth, int templateHeight)
{
    if (templateWidth == preparedWidth && templateHeight == preparedHeight)
        return;
    preparedWidth = templateWidth;
    preparedHeight = templateHeight;

    if (!source) {
        // Every row reads the same black row.
        stretched.assign(std::size_t(templateWidth) * 3, 0);
        stretchedInUse = true;
        rowStride = 0;
        return;
    }
    // Never shrunk: a larger picture shows its top-left area.
    const int width = std::max(sourceWidth, templateWidth);
    const int height = std::max(sourceHeight, templateHeight);
    rowStride = std::size_t(width) * 3;
    stretchedInUse = width != sourceWidth || height != sourceHeight;
    if (!stretchedInUse) {
        stretched.clear();
        return;
    }
    stretched.resize(rowStride * height);
    StretchRgb(source, sourceWidth, sourceHeight, stretched.data(), width, height);
}
