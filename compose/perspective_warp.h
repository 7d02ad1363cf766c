#pragma once

#include <memory>
#include <vector>

#include "compose/homography.h"
#include "compose/key_quad.h"

// A design seen in perspective: its corners go to a quad's corners through a
// homography, and each template pixel takes the design's colour at the point
// its centre maps to. Filtering follows the pixel's footprint on the design:
// bilinear where the design is enlarged, and trilinear between halved copies
// (a mipmap: each texel the mean of four) where it shrinks, so that a large
// design does not shimmer. Points outside the design take its nearest edge.
//
// Reads the picture's pixels without copying them; the halved copies are made
// once and shared by every copy of the warp, so each worker keeps its own warp
// over one shared, unchanging picture.
class PerspectiveWarp {
public:
    PerspectiveWarp() = default;
    // `rgb` holds width x height pixels of 3 bytes and must outlive every copy
    // and stay unchanged. Null or an empty size: no design.
    PerspectiveWarp(const unsigned char* rgb, int width, int height);

    // Puts the design's corners on the quad's, or, given `window` (left,
    // top, right, bottom in design pixels), that rectangle's corners: a window
    // inside the design cuts it, one reaching past it shows black there.
    // False when the quad maps no area (its corners on one line) or there is
    // no design.
    bool SetQuad(const KeyQuad& quad, const double* window = nullptr);

    // After SetQuad: the colour that template pixel (x, y) shows.
    void Sample(int x, int y, unsigned char* rgb) const;

    // After SetQuad: pixels x0..x1 - 1 of template row y whose byte in
    // `take` (take[0] for x0) is not 0 take their colour in `outRow`; the
    // others are left alone.
    void ComposeRow(const unsigned char* take, int y, int x0, int x1, unsigned char* outRow) const;

private:
    struct Level {
        int width = 0;
        int height = 0;
        const unsigned char* rgb = nullptr;
        float scaleX = 1;  // level coordinates per design coordinate
        float scaleY = 1;
    };

    // The mipmap level (0: the design itself) for the footprint of the
    // template pixel that maps to design point (u, v) = (X, Y) * inv, where
    // inv is 1 / W of the homogeneous point.
    float Lod(double u, double v, double inv) const;
    // The colour at design point (u, v), at that level.
    void SampleAt(float u, float v, float lod, unsigned char* rgb) const;

    std::shared_ptr<const std::vector<std::vector<unsigned char>>> halved;
    std::vector<Level> levels;  // the design, then each halving down to 1 x 1
    Homography toDesign;        // template pixel-edge coordinates -> design's
    bool blackOutside = false;  // the window reaches past the design
};
