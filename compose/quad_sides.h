#pragma once

#include "compose/key_quad.h"

// A quad's sides as outward normals: point (x, y) lies
// nx[s] * x + ny[s] * y - c[s] outside side s, which is negative inside it.
struct QuadSides {
    double nx[4], ny[4], c[4];

    explicit QuadSides(const KeyQuad& quad);

    // How far (x, y) lies outside the quad: past the side it is furthest
    // past, negative inside. `side`, when given, receives that side.
    double Off(double x, double y, int* side = nullptr) const;
};
