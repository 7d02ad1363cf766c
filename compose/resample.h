#pragma once

#include "compose/placement.h"

// Scales a picture to fit.width x fit.height and writes the outWidth x
// outHeight pixels from (fit.x, fit.y) on into `out`, making only those.
// `rgb` and `out` hold 3-byte pixels, row by row, and must not overlap.
// Returns false when there was no memory for it.
//
// The filter is Catmull-Rom in both directions, widened when shrinking so
// that every source pixel counts (no aliasing), over pixel centres, with the
// edge pixels repeated outwards, on the stored values (no gamma conversion,
// as most tools do it). The library is stb_image_resize from Debian's
// libstb-dev, compiled in: plain C with no global state and no code path
// chosen by the processor at run time, so threads may call it at once and a
// build gives the same bytes on every machine. The toolkit's own high-quality scaling shrinks by less than half
// without filtering at all and shifts by half a pixel.
bool ResampleRegion(const unsigned char* rgb, int width, int height, const DesignFit& fit,
                    int outWidth, int outHeight, unsigned char* out);
