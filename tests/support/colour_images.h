#pragma once
// Images with a known number of colours, and saves whose uninitialised bytes
// would show.
#include <wx/image.h>

#include <malloc.h>

// `count` distinct colours (at most 65536), pixel i taking colour i % count,
// so each appears first in order along the rows.
inline wxImage WithColours(int width, int height, int count)
{
    wxImage image(width, height, false);
    unsigned char* p = image.GetData();
    for (long i = 0; i < long(width) * height; ++i, p += 3) {
        const int colour = int(i % count);
        p[0] = static_cast<unsigned char>(colour * 37);
        p[1] = static_cast<unsigned char>(colour >> 8);
        p[2] = static_cast<unsigned char>(255 - colour * 11);
    }
    return image;
}

// While it lives, memory that malloc hands out is filled with `garbage`
// instead of what was there before, so bytes that an encoder forgets to set
// come out differently from one save to the next. Not 0xFF, which turns it off.
class MallocGarbage {
public:
    explicit MallocGarbage(unsigned char garbage) { mallopt(M_PERTURB, garbage ^ 0xFF); }
    ~MallocGarbage() { mallopt(M_PERTURB, 0); }
    MallocGarbage(const MallocGarbage&) = delete;
    MallocGarbage& operator=(const MallocGarbage&) = delete;
};
