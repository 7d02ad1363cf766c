#pragma once

#include <cstdint>

// How a design fills a template.
enum class Placement {
    // The design keeps the template's coordinates, stretched where it is
    // smaller (StretchedDesign).
    Stretch,
    // Scaled, keeping its aspect ratio, to the smallest size that covers the
    // box around the key pixels, centred on it; the overflow is cut.
    Cover,
    // Scaled to exactly the box around the key pixels.
    Box,
    // The key area taken as a quadrilateral (FindKeyQuad) and the design's
    // corners put on its corners through a homography (PerspectiveWarp).
    // Cover where the key area is no quadrilateral.
    Perspective,
};

// Which template pixels show the design.
enum class Edges {
    // Key pixels only, wholly; every other pixel keeps its colour.
    Exact,
    // Also the anti-aliased border around the key area, in proportion to each
    // pixel's share of the key red (SmoothKeyEdges).
    Smooth,
};

// How a design fills each screen in perspective, measured in the screen's own
// plane (ScreenFit).
enum class Fit {
    // Its corners on the screen's corners, whatever their shapes.
    Stretch,
    // Its shape kept, scaled to fill the screen, centred; the overflow is cut.
    Cover,
    // Its shape kept, scaled to fit inside the screen, centred; the rest of the
    // screen is black.
    Contain,
};

// Which side of a screen, as the picture shows it, takes the design's top.
enum class Up {
    // The side that makes the screen's shape fit the design's best (ScreenFit).
    Auto,
    Top,
    Right,
    Bottom,
    Left,
};

// What is written beside a result when asked for.
enum class Matte {
    None,
    // The design as placed, with an alpha channel: opaque on the screen,
    // partly so on its anti-aliased border (with Smooth edges), clear elsewhere.
    Design,
    // That alpha alone, as grey: white on the screen, black elsewhere.
    Mask,
};

// The choices of a run that only Perspective (Fit, Up, keepLight) or every
// placement (matte) reads.
struct ScreenOptions {
    Fit fit = Fit::Stretch;
    Up up = Up::Auto;
    // The template's glare and shade on the screen laid over the design
    // (KeyLight): off keeps the design's own colours.
    bool keepLight = false;
    Matte matte = Matte::None;
};

// The smallest rectangle that holds every key pixel of a template; empty
// (width 0) when it has none.
struct KeyBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width == 0; }
};

// `rgb` holds width x height pixels of 3 bytes, row by row.
KeyBox FindKeyBox(const unsigned char* rgb, int width, int height);

// The size the design is scaled to for a box, and where in the scaled design
// the box's top-left corner falls. 64-bit: a very wide design covering a tall
// box scales to more columns than an int holds, of which only the box's are
// ever made.
struct DesignFit {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// For Cover and Box, with a design and a box of at least one pixel. Cover
// rounds the scaled side to the nearest pixel (never below the box) and cuts
// an odd overflow one pixel more at the right or bottom.
DesignFit FitDesign(Placement placement, int designWidth, int designHeight, const KeyBox& box);
