#include "compose/stretched_design.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// wxImage::Scale's 16.16 fixed-point mapping from a stretched size back to the
// source: target i takes source (i * step) >> 16, step = (from << 16) / to.
struct Mapping {
    Mapping(int from, int to) : step((std::int64_t(from) << 16) / to) {}
    std::size_t operator()(int i) const { return std::size_t((i * step) >> 16); }
    std::int64_t step;
};

}  // namespace

StretchedDesign::StretchedDesign(const unsigned char* rgb, int width, int height)
{
    if (rgb && width > 0 && height > 0) {
        source = rgb;
        sourceWidth = width;
        sourceHeight = height;
    }
}

void StretchedDesign::Prepare(int templateWidth, int templateHeight)
{
    if (templateWidth == preparedWidth && templateHeight == preparedHeight)
        return;
    preparedWidth = templateWidth;
    preparedHeight = templateHeight;
    const std::size_t rowBytes = std::size_t(templateWidth) * 3;
    rows.resize(std::size_t(templateHeight));

    if (!source) {
        // Every row reads the same black row.
        stretched.assign(rowBytes, 0);
        std::fill(rows.begin(), rows.end(), stretched.data());
        contiguous = false;
        return;
    }
    // Never shrunk: a larger picture shows its top-left area.
    const Mapping column(sourceWidth, std::max(sourceWidth, templateWidth));
    const Mapping row(sourceHeight, std::max(sourceHeight, templateHeight));
    const std::size_t sourceRowBytes = std::size_t(sourceWidth) * 3;
    if (templateWidth <= sourceWidth) {
        // Columns map onto themselves: the picture's rows serve as they are.
        stretched.clear();
        for (int y = 0; y < templateHeight; ++y)
            rows[y] = source + row(y) * sourceRowBytes;
        contiguous = templateWidth == sourceWidth && templateHeight <= sourceHeight;
        return;
    }
    // One stretched copy of each source row in use; rows that map to the same
    // source row share it.
    const std::size_t sourceRows = std::min<std::size_t>(row(templateHeight - 1) + 1, sourceHeight);
    std::vector<std::size_t> columns(templateWidth);
    for (int x = 0; x < templateWidth; ++x)
        columns[x] = column(x) * 3;
    stretched.resize(sourceRows * rowBytes);
    for (std::size_t r = 0; r < sourceRows; ++r) {
        const unsigned char* from = source + r * sourceRowBytes;
        unsigned char* to = stretched.data() + r * rowBytes;
        for (int x = 0; x < templateWidth; ++x)
            std::memcpy(to + 3 * x, from + columns[x], 3);
    }
    for (int y = 0; y < templateHeight; ++y)
        rows[y] = stretched.data() + row(y) * rowBytes;
    contiguous = false;
}
