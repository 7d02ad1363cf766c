#include "compose/placed_design.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "compose/edge_smoothing.h"
#include "compose/key_areas.h"
#include "compose/key_colour.h"
#include "compose/key_light.h"
#include "compose/key_quad.h"
#include "compose/screen_fit.h"

namespace {
// Near-key pixels this far inside a screen's quad are screen; closer to its
// edge they are the anti-aliased border, which the edges rule decides.
constexpr double kInside = 0.5;
// How far outside a screen's quad near-key pixels may lie and still be its
// anti-aliased edge.
constexpr double kLeftOverReach = 1.5;

// The quad's sides as outward normals: Off is how far a point lies outside.
struct QuadSides {
    double nx[4], ny[4], c[4];

    explicit QuadSides(const KeyQuad& q)
    {
        for (int s = 0; s < 4; ++s) {
            const int e = (s + 1) % 4;
            const double dx = q.x[e] - q.x[s], dy = q.y[e] - q.y[s];
            const double length = std::hypot(dx, dy);
            nx[s] = dy / length;
            ny[s] = -dx / length;
            c[s] = nx[s] * q.x[s] + ny[s] * q.y[s];
        }
    }

    double Off(double x, double y) const
    {
        double off = -1e18;
        for (int s = 0; s < 4; ++s)
            off = std::max(off, nx[s] * x + ny[s] * y - c[s]);
        return off;
    }
};

// Reddish pixels at a screen's edge that the smooth edges left alone (glare
// or JPEG smear, whose mix the red share cannot explain) take the design by
// how much of them the quad covers, and the surround 2.5 px further out for
// the rest.
void BlendLeftOver(const unsigned char* in, int width, int height, const KeyAreas& areas, int a,
                   const QuadSides& sides, const PerspectiveWarp& warp, int y,
                   const unsigned char* take, unsigned char* out)
{
    const KeyBox& box = areas.areas[a].box;
    for (int x = box.left; x < box.left + box.width; ++x) {
        const std::size_t at = (std::size_t(y) * width + x) * 3;
        const unsigned char* p = in + at;
        unsigned char* o = out + at;
        // Red well above green and blue: a mix of red, lit or not, and the
        // surround, but not skin or wood.
        if (take[x - box.left] || KeyMask(p[0], p[1], p[2]) || p[0] - p[1] < 60 ||
            p[0] - p[2] < 50 || !std::equal(p, p + 3, o))
            continue;
        int side = 0;
        double off = -1e18;
        for (int s = 0; s < 4; ++s) {
            const double o = sides.nx[s] * (x + 0.5) + sides.ny[s] * (y + 0.5) - sides.c[s];
            if (o > off)
                off = o, side = s;
        }
        if (off > kLeftOverReach)
            continue;
        const double reach = 2.5 - off;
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

// Every pixel with some alpha shows the design there, with that alpha
// (Matte::Design), or the alpha alone as grey (Matte::Mask).
wxImage MakeMatte(int width, int height, const unsigned char* alpha, const DesignAt& designAt,
                  Matte kind)
{
    wxImage matte(width, height, true);
    if (!matte.IsOk())
        return matte;
    unsigned char* rgb = matte.GetData();
    const std::size_t count = std::size_t(width) * height;
    if (kind == Matte::Mask) {
        for (std::size_t i = 0; i < count; ++i)
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = alpha[i];
        return matte;
    }
    matte.SetAlpha();
    if (!matte.HasAlpha())
        return wxImage();
    std::memcpy(matte.GetAlpha(), alpha, count);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (alpha[std::size_t(y) * width + x])
                designAt(x, y, rgb + (std::size_t(y) * width + x) * 3);
    return matte;
}

std::string Format(const char* format, int a, int b)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}
}  // namespace

PlacedDesign::PlacedDesign(const wxImage& picture, Placement placement, Edges edges,
                           ScaledDesigns::Bound keptSizes, const ScreenOptions& screen)
    : placement(placement), edges(edges), screen(screen), stretched(StretchedDesignOf(picture))
{
    if (picture.IsOk()) {
        source = picture.GetData();
        sourceWidth = picture.GetWidth();
        sourceHeight = picture.GetHeight();
        if (placement == Placement::Perspective)
            warp = PerspectiveWarp(source, sourceWidth, sourceHeight);
        // Perspective falls back to cover where the key area is no quad.
        if (placement != Placement::Stretch)
            scaledSizes = std::make_shared<ScaledDesigns>(
                source, sourceWidth, sourceHeight,
                placement == Placement::Box ? Placement::Box : Placement::Cover, keptSizes);
    }
}

void PlacedDesign::Compose(const wxImage& tmpl, wxImage& output, PlacementRecord* record,
                           wxImage* matte)
{
    PlacementRecord own;
    PlacementRecord& done = record ? *record : own;
    done = PlacementRecord();
    if (matte)
        *matte = wxImage();
    // A shared copy keeps the template's pixels alive should `output` be the
    // template itself.
    const wxImage kept = tmpl;
    if (!kept.IsOk() || kept.GetWidth() <= 0 || kept.GetHeight() <= 0)
        return;
    const int width = kept.GetWidth();
    const int height = kept.GetHeight();
    const unsigned char* in = kept.GetData();
    // The matte's alpha: key pixels (or screen pixels) whole, the smoothed
    // border by its shares.
    std::vector<unsigned char> alpha;
    if (matte && screen.matte != Matte::None)
        alpha.assign(std::size_t(width) * height, 0);
    unsigned char* const alphaOut = alpha.empty() ? nullptr : alpha.data();
    auto keyAlpha = [&](const KeyBox& box) {
        if (alphaOut)
            for (int y = box.top; y < box.top + box.height; ++y)
                for (int x = box.left; x < box.left + box.width; ++x) {
                    const unsigned char* p = in + (std::size_t(y) * width + x) * 3;
                    alphaOut[std::size_t(y) * width + x] = KeyMask(p[0], p[1], p[2]);
                }
    };
    auto finish = [&](const DesignAt& designAt) {
        if (alphaOut && output.IsOk())
            *matte = MakeMatte(width, height, alphaOut, designAt, screen.matte);
    };
    if (placement == Placement::Stretch || !source) {
        ComposeImage(kept, output, stretched);
        done.used = "stretch";
        const DesignAt designAt = [this](int x, int y, unsigned char* rgb) {
            std::memcpy(rgb, stretched.Row(y) + 3 * x, 3);
        };
        // Without a key pixel the result is the template itself, shared:
        // nothing to smooth, and the matte is clear.
        const bool own = output.IsOk() && output.GetData() != kept.GetData();
        if ((edges == Edges::Smooth && own) || alphaOut) {
            const KeyBox box = FindKeyBox(in, width, height);
            keyAlpha(box);
            if (edges == Edges::Smooth && own)
                SmoothKeyEdges(in, width, height, box, designAt, output.GetData(), alphaOut);
            finish(designAt);
        }
        return;
    }
    output.Create(width, height, false);
    if (!output.IsOk())
        return;
    unsigned char* out = output.GetData();
    std::memcpy(out, in, std::size_t(width) * height * 3);
    const KeyBox box = FindKeyBox(in, width, height);
    if (box.Empty()) {
        // No key pixel: the template as it is, and a clear matte.
        finish([](int, int, unsigned char*) {});
        return;
    }
    const std::size_t rowBytes = std::size_t(width) * 3;
    if (placement == Placement::Perspective) {
        if (ComposeScreens(in, width, height, box, out, done, alphaOut, matte))
            return;
    }
    done.used = placement == Placement::Box ? "box" : "cover";
    // Nothing is written before perspective decides.
    const unsigned char* design = ScaledFor(box);
    if (!design) {
        output = wxImage();
        return;
    }
    const std::size_t boxRowBytes = std::size_t(box.width) * 3;
    const std::size_t boxStart = box.top * rowBytes + std::size_t(box.left) * 3;
    for (int y = 0; y < box.height; ++y)
        ComposeRun(in + boxStart + y * rowBytes, design + y * boxRowBytes,
                   out + boxStart + y * rowBytes, std::size_t(box.width));
    // The border around the box shows the box's nearest design pixel.
    const DesignAt designAt = [&](int x, int y, unsigned char* rgb) {
        const int bx = std::clamp(x - box.left, 0, box.width - 1);
        const int by = std::clamp(y - box.top, 0, box.height - 1);
        std::memcpy(rgb, design + by * boxRowBytes + 3 * std::size_t(bx), 3);
    };
    keyAlpha(box);
    if (edges == Edges::Smooth)
        SmoothKeyEdges(in, width, height, box, designAt, out, alphaOut);
    finish(designAt);
}

bool PlacedDesign::ComposeScreens(const unsigned char* in, int width, int height,
                                  const KeyBox& box, unsigned char* out, PlacementRecord& done,
                                  unsigned char* alpha, wxImage* matte)
{
    const KeyAreas areas = FindKeyAreas(in, width, height, box);
    const int count = int(areas.areas.size());
    if (areas.found > KeyAreas::kMaxAreas) {
        done.fallback = Format("it falls into %d separate red areas, more than %d", areas.found,
                               KeyAreas::kMaxAreas);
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
            done.fallback = count > 1 ? Format("screen %d of %d: ", a + 1, count) + quad.doubt
                                      : quad.doubt;
            return false;
        }
        const ScreenFit fit = FitScreen(quad, sourceWidth, sourceHeight, screen.up, screen.fit);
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
        double least = 1e18;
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

const unsigned char* PlacedDesign::ScaledFor(const KeyBox& box)
{
    if (!scaled || !scaled->Fits(box))
        scaled = scaledSizes->For(box);
    return scaled ? scaled->Pixels() : nullptr;
}
