#include "compose/stretched_background.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Nearest-neighbour resize with wxImage::Scale's 16.16 fixed-point mapping:
// target (i, j) takes source (i * dx >> 16, j * dy >> 16), where
// dx = (srcWidth << 16) / dstWidth and dy = (srcHeight << 16) / dstHeight.
void StretchRgb(const unsigned char* src, int srcWidth, int srcHeight,
                unsigned char* dst, int dstWidth, int dstHeight)
{
    const std::int64_t dx = (std::int64_t(srcWidth) << 16) / dstWidth;
    const std::int64_t dy = (std::int64_t(srcHeight) << 16) / dstHeight;
    const std::size_t srcRow = std::size_t(srcWidth) * 3;
    const std::size_t dstRow = std::size_t(dstWidth) * 3;

    std::vector<std::size_t> columns(dstWidth);
    for (int i = 0; i < dstWidth; ++i)
        columns[i] = std::size_t((i * dx) >> 16) * 3;

    std::int64_t previous = -1;
    for (int j = 0; j < dstHeight; ++j) {
        unsigned char* row = dst + j * dstRow;
        const std::int64_t sy = (j * dy) >> 16;
        if (sy == previous) {
            // Rows stretched from one source row are equal.
            std::memcpy(row, row - dstRow, dstRow);
            continue;
        }
        previous = sy;
        const unsigned char* from = src + sy * srcRow;
        for (int i = 0; i < dstWidth; ++i)
            std::memcpy(row + 3 * i, from + columns[i], 3);
    }
}

}  // namespace

StretchedBackground::StretchedBackground(const unsigned char* rgb, int width, int height)
{
    if (rgb && width > 0 && height > 0) {
        source = rgb;
        sourceWidth = width;
        sourceHeight = height;
    }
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
