#pragma once

#include "compose/edge_smoothing.h"
#include "compose/placement.h"

class wxImage;

// The matte of a placed design, width x height: every pixel with some alpha
// in `alpha` (width x height bytes) shows the design there, `designAt`, with
// that alpha (Matte::Design), or the alpha alone as grey (Matte::Mask).
// Invalid when there is no memory for it.
wxImage MakeMatte(int width, int height, const unsigned char* alpha, const DesignAt& designAt,
                  Matte kind);
