#pragma once

#include <string>

#include "compose/placement.h"

struct KeyAreas;

// One screen of a template taken as a quadrilateral: a screen, poster or
// cover seen in perspective. Corners are in pixel-edge coordinates (pixel
// (i, j) covers [i, i + 1] x [j, j + 1]), in the order top-left, top-right,
// bottom-right, bottom-left as the picture shows them: the top side is the
// one that faces most nearly up.
struct KeyQuad {
    bool found = false;  // false: the area is no quadrilateral, or not surely
    double x[4] = {0, 0, 0, 0};
    double y[4] = {0, 0, 0, 0};
    std::string doubt;  // when not found, why, for the user
};

// Finds the quad of area `area` of `areas` (FindKeyAreas's) of `rgb`, width x
// height pixels of 3 bytes. Each side is a line fitted robustly to the straight
// parts of the area's outline (RANSAC, then least squares over the points
// close to the line), so that a thumb or cup over a corner, or a rounded
// corner, moves no side; it is placed where the anti-aliased edge pixels'
// share of red says the edge runs along the side's visible part, and
// neighbouring sides meet at the corners. The quad is refused, with the
// reason, when the outline has no four straight sides that enclose the area,
// when a side shows less than 40 % of its length, when more than 2 % of the
// area lies outside the quad, or when more than 40 % of the quad is not red.
KeyQuad FindKeyQuad(const unsigned char* rgb, int width, int height, const KeyAreas& areas,
                    int area);
