#pragma once

#include <vector>

#include "compose/placement.h"

// The separate screens of a template: groups of pixels that are key red or
// near it (NearKey), 8-connected, each holding at least 1 % of the template's
// key pixels. Near-key pixels join a screen's group, so that glare across a
// screen does not cut it in two; a group without key pixels is no screen.
struct KeyAreas {
    // More screens than this make no sense as screens (a red pattern, text):
    // such a template says so and is placed as a whole.
    static constexpr int kMaxAreas = 8;

    struct Area {
        KeyBox box;
        long pixels = 0;     // key and near-key
        long keyPixels = 0;  // key only
        double cx = 0, cy = 0;  // the centre of its pixels
    };
    KeyBox box;  // the template's key box, which `label` covers
    // Area index + 1 for each pixel of `box`, row by row; 0 for pixels of no area.
    std::vector<unsigned char> label;
    std::vector<Area> areas;  // in reading order of their top rows, then left ends
    int found = 0;            // groups found: above kMaxAreas `areas` is empty

    int LabelAt(int x, int y) const
    {
        return label[std::size_t(y - box.top) * box.width + (x - box.left)];
    }
};

// The areas of `rgb`, width x height pixels of 3 bytes, within `box`
// (FindKeyBox's) widened by a few pixels for near-key edges.
KeyAreas FindKeyAreas(const unsigned char* rgb, int width, int height, const KeyBox& box);
