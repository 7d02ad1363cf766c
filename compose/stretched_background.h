#pragma once

#include <cstddef>
#include <vector>

// The background as the colour key reads it for templates of one size: the
// picture's own rows when it covers the template, or a copy stretched to
// max(picture, template) in each dimension, nearest-neighbour exactly as
// wxImage::Scale does it. The copy is made again only when the template size
// changes, so a run over many templates of one size stretches once.
//
// Holds raw buffers and no wxImage, so each worker thread can keep its own
// cache over one shared, unchanging background. A cache serves one background
// for its whole life: the pixels it was given are read, not copied, and must
// stay alive and unchanged while it is used.
class StretchedBackground {
public:
    // No background: key pixels come out black.
    StretchedBackground() = default;

    // `rgb` holds width x height pixels of 3 bytes, row by row, no padding.
    // A null `rgb` or an empty size means no background.
    StretchedBackground(const unsigned char* rgb, int width, int height);

    // Makes Row() serve templates of this size (both at least 1).
    void Prepare(int templateWidth, int templateHeight);

    // After Prepare: the first templateWidth pixels that template row `y`
    // sees (all black without a background).
    const unsigned char* Row(int y) const
    {
        return (stretchedInUse ? stretched.data() : source) + std::size_t(y) * rowStride;
    }

    // After Prepare: bytes from one row to the next (0 when every row is the
    // same black row).
    std::size_t RowStride() const { return rowStride; }

private:
    const unsigned char* source = nullptr;
    int sourceWidth = 0;
    int sourceHeight = 0;

    int preparedWidth = 0;  // template size that Row() serves; 0 before Prepare
    int preparedHeight = 0;
    bool stretchedInUse = false;
    std::size_t rowStride = 0;  // bytes from one row to the next, 0 for the black row
    std::vector<unsigned char> stretched;  // the stretched copy, or one black row
};
