#pragma once

#include <cstddef>
#include <vector>

#include "compose/uncleared_allocator.h"

// A design as the colour key reads it for templates of one size. A
// picture smaller than the template is stretched, nearest-neighbour exactly as
// wxImage::Scale stretches it to max(picture, template) in each dimension; a
// larger one shows its top-left area. Only what a template reads is made:
// rows are the picture's own wherever the width needs no stretch, and
// otherwise one stretched copy of each source row in use, template-wide. It is
// made again only when the template size changes, so a run over many
// templates of one size stretches once.
//
// Holds raw buffers and no wxImage, so each worker thread can keep its own
// over one shared, unchanging picture. The pixels it was given are read, not
// copied, and must stay alive and unchanged while it is used.
class StretchedDesign {
public:
    // No design: key pixels come out black.
    StretchedDesign() = default;

    // `rgb` holds width x height pixels of 3 bytes, row by row, no padding.
    // A null `rgb` or an empty size means no design.
    StretchedDesign(const unsigned char* rgb, int width, int height);

    // Makes Row() serve templates of this size (both at least 1).
    void Prepare(int templateWidth, int templateHeight);

    // After Prepare: the first templateWidth pixels that template row `y`
    // sees (all black without a design).
    const unsigned char* Row(int y) const { return rows[std::size_t(y)]; }

    // After Prepare: true when the rows follow each other in memory as the
    // template's do, so the whole image is one run.
    bool Contiguous() const { return contiguous; }

private:
    const unsigned char* source = nullptr;
    int sourceWidth = 0;
    int sourceHeight = 0;

    int preparedWidth = 0;  // template size that Row() serves; 0 before Prepare
    int preparedHeight = 0;
    bool contiguous = false;
    std::vector<const unsigned char*> rows;  // one a template row
    // Stretched rows, or one black row. Every byte is written once made, so
    // it is not cleared first: clearing touches every page for nothing.
    std::vector<unsigned char, UnclearedAllocator<unsigned char>> stretched;
};
