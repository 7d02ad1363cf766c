#include "compose/perspective_design.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "compose/edge_smoothing.h"
#include "compose/key_areas.h"
#include "compose/key_colour.h"
#include "compose/key_light.h"
#include "compose/key_quad.h"
#include "compose/matte.h"
#include "compose/quad_sides.h"
#include "compose/screen_fit.h"

namespace {
// Near-key pixels this far inside a screen's quad are screen; closer to its
// edge they are the anti-aliased border, which the edges rule decides.
constexpr double kInside = 0.5;
// How far outside a screen's quad near-key pixels may lie and still be its
// anti-aliased edge.
constexpr double kLeftOverReach = 1.5;
// Red this far above green, and above blue, is a mix of the key red, lit or
// not, and the surround; skin and wood stay below.
constexpr int kRedOverGreen = 60;
constexpr int kRedOverBlue = 50;
// How far beyond a screen's edge the surround is taken, clear of the
// anti-aliased border.
constexpr double kSurroundReach = 2.5;

// Reddish pixels at a screen's edge that the smooth edges left alone (glare
// or JPEG smear, whose mix the red share cannot explain) take the design by
// how much of them the quad covers, and the surround kSurroundReach further
// out for the rest.
void BlendLeftOver(const unsigned char* in, int width, int height, const KeyAreas& areas, int a,
                   const QuadSides& sides, const PerspectiveWarp& warp, int y,
                   const unsigned char* take, unsigned char* out)
{
    const KeyBox& box = areas.areas[a].box;
    for (int x = box.left; x < box.left + box.width; ++x) {
        const std::size_t at = (std::size_t(y) * width + x) * 3;
        const unsigned char* p = in + at;
        unsigned char* o = out + at;
        if (take[x - box.left] || KeyMask(p[0], p[1], p[2]) || p[0] - p[1] < kRedOverGreen ||
            p[0] - p[2] < kRedOverBlue || !std::equal(p, p + 3, o))
            continue;
        int side = 0;
        const double off = sides.Off(x + 0.5, y + 0.5, &side);
        if (off > kLeftOverReach)
            continue;
        const double reach = kSurroundReach - off;
        const int sx = std::clamp(int(std::floor(x + 0.5 + reach * sides.nx[side])), 0, width - 1);
        const int sy = std::clamp(int(std::floor(y + 0.5 + reach * sides.ny[side])), 0, height - 1);
        const unsigned char* surround = in + (std::size_t(sy) * width + sx) * 3;
        const double cover = std::clamp(0.5 - off, 0.0, 1.0);
        unsigned char design[3];
        warp.Sample(x, y, design);
        for (int k = 0; k < 3; ++k)
            o[k] = static_cast<unsigned char>(std::lround(cover * design[k] + (1 - cover) * surround[k]));
    }
}
}  // namespace

PerspectiveDesign::PerspectiveDesign(const unsigned char* rgb, int width, int height,
                                     const ScreenOptions& screen, Edges edges)
    : warp(rgb, width, height), designWidth(width), designHeight(height), screen(screen),
      edges(edges)
{
}

bool PerspectiveDesign::ComposeScreens(const unsigned char* in, int width, int height,
                                       const KeyBox& box, unsigned char* out,
                                       PlacementRecord& done, unsigned char* alpha,
                                       wxImage* matte) const
{
    const KeyAreas areas = FindKeyAreas(in, width, height, box);
    const int count = int(areas.areas.size());
    if (areas.found > KeyAreas::kMaxAreas) {
        done.fallback = wxString::Format("it falls into %d separate red areas, more than %d",
                                         areas.found, KeyAreas::kMaxAreas)
                            .utf8_str();
        return false;
    }
    if (count == 0) {
        done.fallback = "no group of its red pixels holds 1 % of them";
        return false;
    }
    // Every screen is found before any is drawn, so a fallback starts clean.
    std::vector<PerspectiveWarp> warps(std::size_t(count), warp);
    std::vector<QuadSides> sides;
    for (int a = 0; a < count; ++a) {
        const KeyQuad quad = FindKeyQuad(in, width, height, areas, a);
        if (!quad.found) {
            const wxString which =
                count > 1 ? wxString::Format("screen %d of %d: ", a + 1, count) : wxString();
            done.fallback = std::string(which.utf8_str()) + quad.doubt;
            return false;
        }
        const ScreenFit fit = FitScreen(quad, designWidth, designHeight, screen.up, screen.fit);
        if (!warps[a].SetQuad(fit.quad, fit.window)) {
            done.fallback = "its corners lie on one line";
            return false;
        }
        sides.emplace_back(quad);
        ScreenRecord record;
        std::copy(fit.quad.x, fit.quad.x + 4, record.x);
        std::copy(fit.quad.y, fit.quad.y + 4, record.y);
        record.up = fit.up;
        record.upChosen = screen.up == Up::Auto;
        record.aspect = fit.aspect;
        record.fit = screen.fit;
        done.screens.push_back(record);
    }
    done.used = "perspective";
    // A pixel outside every screen shows the design of the nearest.
    const DesignAt designAt = [&](int x, int y, unsigned char* rgb) {
        std::size_t nearest = 0;
        double least = std::numeric_limits<double>::max();
        for (std::size_t s = 0; s < sides.size() && sides.size() > 1; ++s) {
            const double off = sides[s].Off(x + 0.5, y + 0.5);
            if (off < least)
                least = off, nearest = s;
        }
        warps[nearest].Sample(x, y, rgb);
    };
    // The border first: the screen's own pixels, glare among them, are drawn
    // over whatever it made of them.
    if (edges == Edges::Smooth)
        SmoothKeyEdges(in, width, height, box, designAt, out, alpha);
    const KeyBox& all = areas.box;
    std::vector<unsigned char> take(std::size_t(all.width));
    for (int a = 0; a < count; ++a) {
        const KeyAreas::Area& area = areas.areas[a];
        const int x0 = area.box.left, x1 = area.box.left + area.box.width;
        KeyLight light;
        if (screen.keepLight) {
            for (int y = area.box.top; y < area.box.top + area.box.height; ++y)
                for (int x = x0; x < x1; ++x) {
                    const unsigned char* p = in + (std::size_t(y) * width + x) * 3;
                    if (areas.LabelAt(x, y) == a + 1 && KeyMask(p[0], p[1], p[2]))
                        light.Add(p);
                }
            light.Settle();
        }
        for (int y = area.box.top; y < area.box.top + area.box.height; ++y) {
            const unsigned char* row = in + std::size_t(y) * width * 3;
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = row + 3 * x;
                take[x - x0] = areas.LabelAt(x, y) == a + 1 &&
                               (KeyMask(p[0], p[1], p[2]) ||
                                sides[a].Off(x + 0.5, y + 0.5) <= -kInside);
            }
            unsigned char* outRow = out + std::size_t(y) * width * 3;
            warps[a].ComposeRow(take.data(), y, x0, x1, outRow);
            if (edges == Edges::Smooth)
                BlendLeftOver(in, width, height, areas, a, sides[a], warps[a], y, take.data(),
                              out);
            for (int x = x0; x < x1; ++x) {
                if (!take[x - x0])
                    continue;
                if (screen.keepLight)
                    light.Apply(row + 3 * x, outRow + 3 * x);
                if (alpha)
                    alpha[std::size_t(y) * width + x] = 255;
            }
        }
    }
    if (alpha && matte)
        *matte = MakeMatte(width, height, alpha, designAt, screen.matte);
    return true;
}
