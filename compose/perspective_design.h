#pragma once

#include "compose/perspective_warp.h"
#include "compose/placement.h"
#include "compose/placement_record.h"

class wxImage;

// A design as one worker puts it onto the screens of templates in
// perspective. Like PerspectiveWarp it reads the picture's pixels without
// copying them, and its halved copies are made once and shared by every copy.
class PerspectiveDesign {
public:
    // No design.
    PerspectiveDesign() = default;
    // `rgb` holds width x height pixels of 3 bytes and must outlive every copy
    // and stay unchanged. `screen` says how the design sits on each screen,
    // `edges` whether the screens' borders are smoothed.
    PerspectiveDesign(const unsigned char* rgb, int width, int height, const ScreenOptions& screen,
                      Edges edges);

    // Places the design on each screen (FindKeyAreas) of template `in`, width
    // x height pixels of 3 bytes whose key pixels lie in `box`, into `out`,
    // which holds the template's pixels: the same design on every one, and
    // within each fitted quad the screen's near-key pixels (glare, shade) as
    // screen too. False, with the reason in `record` and nothing written, when
    // the template falls back to cover: a screen is no sure quadrilateral, or
    // there are more than KeyAreas::kMaxAreas of them. `alpha`, when given,
    // receives 255 for each screen pixel and the smoothed border's shares, and
    // `matte` the matte made of it.
    bool ComposeScreens(const unsigned char* in, int width, int height, const KeyBox& box,
                        unsigned char* out, PlacementRecord& record, unsigned char* alpha,
                        wxImage* matte) const;

private:
    PerspectiveWarp warp;  // on no quad: each screen takes a copy of its own
    int designWidth = 0;
    int designHeight = 0;
    ScreenOptions screen;
    Edges edges = Edges::Exact;
};
