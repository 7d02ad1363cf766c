#pragma once

#include "compose/placement.h"

// The key area of a template taken as a quadrilateral: a screen, poster or
// cover seen in perspective. Corners are in pixel-edge coordinates (pixel
// (i, j) covers [i, i + 1] x [j, j + 1]), in the order top-left, top-right,
// bottom-right, bottom-left as the picture shows them.
struct KeyQuad {
    bool found = false;  // false: the key area is no quadrilateral
    double x[4] = {0, 0, 0, 0};
    double y[4] = {0, 0, 0, 0};
};

// Finds the quad of the key pixels inside `box` (FindKeyBox's) of `rgb`,
// width x height pixels of 3 bytes. Groups of key pixels under 1 % of them
// all are strays and left out. The area is a quad when the rest fill at
// least 90 % of their convex hull and the four sides found explain it. Each
// side is a line fitted to the straight middle of the area's outline (so
// rounded corners still give the corner where the sides meet), placed where
// the anti-aliased edge pixels' share of red says the edge runs.
KeyQuad FindKeyQuad(const unsigned char* rgb, int width, int height, const KeyBox& box);
