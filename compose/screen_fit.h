#pragma once

#include "compose/key_quad.h"
#include "compose/placement.h"

// How the design sits on one screen: which way up, and which part of it (or
// more) the screen shows.
struct ScreenFit {
    KeyQuad quad;       // the screen's corners from the design's top-left, clockwise
    Up up = Up::Top;    // the side of the screen, as the picture shows it, that is the design's top
    double aspect = 1;  // the screen's width over its height, the design's way up
    // The rectangle of the design the screen shows, in design pixels: left,
    // top, right, bottom. Cover cuts into the design; Contain reaches past it,
    // where the screen shows black.
    double window[4] = {0, 0, 0, 0};
};

// `quad` as FindKeyQuad gives it, in the picture's order. The screen's shape
// is the mean length of the two sides across over that of the two sides down:
// under strong perspective it understates the far side. Up::Auto takes the
// way up whose shape fits the design's best; when both ways fit within 10 %,
// or on the same terms, the one whose top side faces most nearly up.
ScreenFit FitScreen(const KeyQuad& quad, int designWidth, int designHeight, Up up, Fit fit);

// "top", "right", "bottom", "left" ("auto" for Up::Auto).
const char* UpName(Up up);
