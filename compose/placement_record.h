#pragma once

#include <string>
#include <vector>

#include "compose/placement.h"

// Where a design went on one screen in perspective.
struct ScreenRecord {
    // The corners in pixel-edge coordinates, from the design's top-left
    // corner on, clockwise as the picture shows them.
    double x[4] = {0, 0, 0, 0};
    double y[4] = {0, 0, 0, 0};
    Up up = Up::Top;  // the side of the screen, as the picture shows it, that is the design's top
    bool upChosen = false;  // by the design's shape (Up::Auto), not by the run
    double aspect = 1;      // the screen's width over its height, the design's way up
    Fit fit = Fit::Stretch;
};

// What PlacedDesign did with one template, as facts: each report puts them
// in its own words.
struct PlacementRecord {
    // "stretch", "cover", "box" or "perspective" as done; empty when the
    // template had no key pixel to place into.
    std::string used;
    // Why perspective fell back to cover; empty when it did not.
    std::string fallback;
    std::vector<ScreenRecord> screens;  // perspective: one a screen, in reading order
};

// "stretch", "cover", "contain".
const char* FitName(Fit fit);
