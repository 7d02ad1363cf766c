#pragma once

#include <functional>

#include "compose/placement.h"

// What the design shows at template pixel (x, y): three bytes into `rgb`.
using DesignAt = std::function<void(int x, int y, unsigned char* rgb)>;

// Blends the anti-aliased border of the key area: every pixel that is not a
// key pixel but lies within two pixels of one inside `box` takes the design
// in proportion to its share of the key red (RedShareAt), and loses that red:
// out = pixel + share * (design - key colour). Pixels with no share, and all
// others, are left as they are in `out`. `tmpl` and `out` hold width x height
// pixels of 3 bytes and must not overlap; key pixels of `out` are not read.
// `alpha`, when given, holds width x height bytes: each pixel blended gets
// its share there, 0..255.
void SmoothKeyEdges(const unsigned char* tmpl, int width, int height, const KeyBox& box,
                    const DesignAt& designAt, unsigned char* out,
                    unsigned char* alpha = nullptr);
