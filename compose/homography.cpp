/*
 * Builds, inverts and chains projective maps as 3 x 3 matrices, and carries a validity flag
 * through each step. A failed step still returns a matrix, so callers have to ask Valid() before
 * they use the coefficients.
 */
#include "compose/homography.h"

#include <cmath>

Homography Homography::SquareToQuad(const double x[4], const double y[4])
{
    // The closed form for a square to a quadrilateral: affine when the quad is
    // a parallelogram, projective otherwise.
    Homography h;
    const double sx = x[0] - x[1] + x[2] - x[3];
    const double sy = y[0] - y[1] + y[2] - y[3];
    const double dx1 = x[1] - x[2], dx2 = x[3] - x[2];
    const double dy1 = y[1] - y[2], dy2 = y[3] - y[2];
    const double det = dx1 * dy2 - dx2 * dy1;
    double g = 0, k = 0;
    // Both sums are zero for a parallelogram, for example x = 0, 2, 3, 1; g and k then stay 0 and
    // W is 1 everywhere.
    if (sx != 0 || sy != 0) {
        if (det == 0) {
            h.valid = false;
            return h;
        }
        g = (sx * dy2 - dx2 * sy) / det;
        k = (dx1 * sy - sx * dy1) / det;
    }
    // Corner (1, 0) has W = g + 1, so a + x[0] must equal x[1] * (g + 1); the other three follow
    // in the same way.
    const double a = x[1] - x[0] + g * x[1], b = x[3] - x[0] + k * x[3];
    const double d = y[1] - y[0] + g * y[1], e = y[3] - y[0] + k * y[3];
    const double coefficients[9] = {a, b, x[0], d, e, y[0], g, k, 1};
    for (int i = 0; i < 9; ++i)
        h.m[i] = coefficients[i];
    const double full = a * (e - y[0] * k) - b * (d - y[0] * g) + x[0] * (d * k - e * g);
    h.valid = std::isfinite(full) && std::fabs(full) > 1e-9;
    return h;
}

Homography Homography::Inverse() const
{
    const double* a = m;
    Homography h;
    // The transposed cofactors. The first column of `h` therefore also serves to expand the
    // determinant along the first row of `a`.
    h.m[0] = a[4] * a[8] - a[5] * a[7];
    h.m[1] = a[2] * a[7] - a[1] * a[8];
    h.m[2] = a[1] * a[5] - a[2] * a[4];
    h.m[3] = a[5] * a[6] - a[3] * a[8];
    h.m[4] = a[0] * a[8] - a[2] * a[6];
    h.m[5] = a[2] * a[3] - a[0] * a[5];
    h.m[6] = a[3] * a[7] - a[4] * a[6];
    h.m[7] = a[1] * a[6] - a[0] * a[7];
    h.m[8] = a[0] * a[4] - a[1] * a[3];
    const double det = a[0] * h.m[0] + a[1] * h.m[3] + a[2] * h.m[6];
    h.valid = valid && std::isfinite(det) && det != 0;
    if (h.valid)
        for (double& v : h.m)
            v /= det;
    return h;
}

Homography Homography::After(const Homography& first) const
{
    Homography h;
    // `first` stands on the right of the product, so it acts on the point first.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            h.m[3 * r + c] = m[3 * r] * first.m[c] + m[3 * r + 1] * first.m[3 + c] +
                             m[3 * r + 2] * first.m[6 + c];
    h.valid = valid && first.valid;
    return h;
}
