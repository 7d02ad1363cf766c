#include "compose/resample.h"

#include "compose/stb_resize_inline.h"

bool ResampleRegion(const unsigned char* rgb, int width, int height, const DesignFit& fit,
                    int outWidth, int outHeight, unsigned char* out)
{
    // The scale is given as the library computes it for a whole-image resize,
    // so that a region is exactly that part of the whole.
    return stbir_resize_subpixel(rgb, width, height, 0, out, outWidth, outHeight, 0,
                                 STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0,
                                 STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                 STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr,
                                 float(fit.width) / float(width), float(fit.height) / float(height),
                                 float(fit.x), float(fit.y)) != 0;
}
