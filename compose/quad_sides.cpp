#include "compose/quad_sides.h"

#include <cmath>
#include <limits>

QuadSides::QuadSides(const KeyQuad& q)
{
    for (int s = 0; s < 4; ++s) {
        const int e = (s + 1) % 4;
        const double dx = q.x[e] - q.x[s], dy = q.y[e] - q.y[s];
        const double length = std::hypot(dx, dy);
        nx[s] = dy / length;
        ny[s] = -dx / length;
        c[s] = nx[s] * q.x[s] + ny[s] * q.y[s];
    }
}

double QuadSides::Off(double x, double y, int* side) const
{
    double off = std::numeric_limits<double>::lowest();
    for (int s = 0; s < 4; ++s) {
        const double past = nx[s] * x + ny[s] * y - c[s];
        if (past > off) {
            off = past;
            if (side)
                *side = s;
        }
    }
    return off;
}
