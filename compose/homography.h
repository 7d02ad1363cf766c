#pragma once

// A plane projective map (x, y) -> (X / W, Y / W) with (X, Y, W) = m * (x, y, 1).
class Homography {
public:
    // The identity.
    Homography() = default;

    // The map that takes the unit square's corners (0,0), (1,0), (1,1), (0,1)
    // to the four points `x`, `y` in that order. A degenerate quad (three
    // corners on one line) gives a map with Valid() false.
    static Homography SquareToQuad(const double x[4], const double y[4]);

    // The map back; invalid when this one cannot be inverted.
    Homography Inverse() const;

    // This map after `first`: Then(first)(p) == (*this)(first(p)).
    Homography After(const Homography& first) const;

    bool Valid() const { return valid; }

    // Row-major 3 x 3 coefficients.
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

private:
    bool valid = true;
};
