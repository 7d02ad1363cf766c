// Cover and box put the design into the box around the key pixels. The
// reference here finds the box, the scale and the offset on its own, scales
// the whole design with the library's plain entry point and cuts the box out
// of it.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "compose/placed_design.h"
#include "compose/stb_resize_inline.h"  // a copy of its own for the reference
#include "support/image_assert.h"

namespace {
struct Rect {
    int x, y, w, h;
};

// A template of flat non-key colours (a few of them near the key rule) with
// the given key rectangles.
wxImage TemplateWithKeys(int width, int height, const std::vector<Rect>& keys)
{
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetRGB(x, y, static_cast<unsigned char>(x % 3 == 0 ? 200 : 60 + x),
                         static_cast<unsigned char>(x % 3 == 1 ? 20 : 10 + y), 0);
    for (const Rect& r : keys)
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                image.SetRGB(x, y, 255, 0, 0);
    return image;
}

// Four flat quadrants, far larger than the filter, so that each corner of a
// placed design shows its quadrant's colour exactly.
const unsigned char kQuadrant[4][3] = {{10, 200, 30}, {40, 50, 220}, {250, 240, 5}, {90, 0, 160}};

wxImage Quadrants(int width, int height)
{
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* c = kQuadrant[(y >= height / 2) * 2 + (x >= width / 2)];
            image.SetRGB(x, y, c[0], c[1], c[2]);
        }
    return image;
}

std::vector<int> Rgb(int r, int g, int b)
{
    return {r, g, b};
}

bool IsKey(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 20 && image.GetBlue(x, y) < 20;
}

// The whole expected result, and the box it found.
wxImage Expected(const wxImage& design, const wxImage& tmpl, Placement placement, Rect& box)
{
    int left = tmpl.GetWidth(), top = tmpl.GetHeight(), right = -1, bottom = -1;
    for (int y = 0; y < tmpl.GetHeight(); ++y)
        for (int x = 0; x < tmpl.GetWidth(); ++x)
            if (IsKey(tmpl, x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    wxImage expected = tmpl.Copy();
    box = {left, top, right - left + 1, bottom - top + 1};
    if (right < 0)
        return expected;
    const double scale = std::max(double(box.w) / design.GetWidth(), double(box.h) / design.GetHeight());
    const int w = placement == Placement::Box ? box.w : int(std::lround(design.GetWidth() * scale));
    const int h = placement == Placement::Box ? box.h : int(std::lround(design.GetHeight() * scale));
    const int dx = (w - box.w) / 2, dy = (h - box.h) / 2;
    std::vector<unsigned char> scaled(std::size_t(w) * h * 3);
    stbir_resize_uint8_generic(design.GetData(), design.GetWidth(), design.GetHeight(), 0,
                               scaled.data(), w, h, 0, 3, STBIR_ALPHA_CHANNEL_NONE, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                               nullptr);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (IsKey(tmpl, x, y)) {
                const unsigned char* p = &scaled[(std::size_t(y - top + dy) * w + (x - left + dx)) * 3];
                expected.SetRGB(x, y, p[0], p[1], p[2]);
            }
    return expected;
}

struct Case {
    const char* name;
    std::vector<Rect> keys;
};

const std::vector<Case> kTemplates = {
    {"key area in a corner", {{0, 0, 12, 9}}},
    {"two separate key areas", {{3, 4, 6, 5}, {25, 17, 10, 8}}},
    {"key area at the right and bottom edges", {{26, 19, 14, 11}}},
    {"one key pixel", {{17, 11, 1, 1}}},
    {"no key pixel", {}},
};

// Designs wider, taller and the same shape as the boxes, larger and smaller.
const std::vector<wxSize> kDesigns = {{64, 48}, {120, 20}, {8, 30}, {5, 4}};
}  // namespace

TEST(PlacementTest, CoverAndBoxMatchTheReferenceAndLeaveEveryOtherPixel)
{
    for (const Placement placement : {Placement::Cover, Placement::Box})
        for (const wxSize& size : kDesigns)
            for (const Case& c : kTemplates) {
                SCOPED_TRACE(testing::Message()
                             << (placement == Placement::Cover ? "cover, " : "box, ") << size.x
                             << "x" << size.y << " design, " << c.name);
                const wxImage design = Quadrants(size.x, size.y);
                const wxImage tmpl = TemplateWithKeys(40, 30, c.keys);
                Rect box{};
                const wxImage expected = Expected(design, tmpl, placement, box);
                PlacedDesign placed(design, placement, Edges::Exact, {8, std::size_t(256) << 20});
                wxImage actual;
                placed.Compose(tmpl, actual);
                ASSERT_TRUE(ImagesEqual(expected, actual));
                if (placement == Placement::Box && box.w > 1 && size.x >= 8) {
                    // The design's own corners at the box's corners, whatever the filter.
                    const int right = box.x + box.w - 1, bottom = box.y + box.h - 1;
                    for (const auto& [x, y, q] : {std::tuple{box.x, box.y, 0}, {right, box.y, 1},
                                                  {box.x, bottom, 2}, {right, bottom, 3}}) {
                        if (IsKey(tmpl, x, y)) {
                            EXPECT_EQ(Rgb(kQuadrant[q][0], kQuadrant[q][1], kQuadrant[q][2]),
                                      Rgb(actual.GetRed(x, y), actual.GetGreen(x, y),
                                          actual.GetBlue(x, y)))
                                << "corner " << q;
                        }
                    }
                }
            }
}

// A template without a key pixel is written as it is under every placement,
// and a matte asked for is clear (alpha 0) or black (the mask): never a
// missing image, which a caller would take for a want of memory.
TEST(PlacementTest, ATemplateWithoutKeyGivesItselfAndAClearMatte)
{
    const wxImage tmpl = TemplateWithKeys(40, 30, {});
    const wxImage design = Quadrants(64, 48);  // read in place: it outlives the placements
    for (const Placement placement :
         {Placement::Stretch, Placement::Cover, Placement::Box, Placement::Perspective})
        for (const Matte kind : {Matte::Design, Matte::Mask})
            for (const Edges edges : {Edges::Exact, Edges::Smooth}) {
                SCOPED_TRACE(testing::Message() << "placement " << int(placement) << ", matte "
                                                << int(kind) << ", edges " << int(edges));
                ScreenOptions screen;
                screen.matte = kind;
                PlacedDesign placed(design, placement, edges,
                                    {8, std::size_t(256) << 20}, screen);
                wxImage result, matte;
                placed.Compose(tmpl, result, nullptr, &matte);
                ASSERT_TRUE(ImagesEqual(tmpl, result));
                ASSERT_TRUE(matte.IsOk());
                ASSERT_EQ(tmpl.GetSize(), matte.GetSize());
                const std::size_t pixels = std::size_t(40) * 30;
                const unsigned char* shown = kind == Matte::Design ? matte.GetAlpha() : matte.GetData();
                ASSERT_NE(nullptr, shown);
                EXPECT_TRUE(std::all_of(shown, shown + (kind == Matte::Design ? 1 : 3) * pixels,
                                        [](unsigned char v) { return v == 0; }));
            }
}
