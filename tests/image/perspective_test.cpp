// Perspective placement and smooth edges on templates drawn here: a tilted
// quad in key red, anti-aliased over a surround with no red. The reference
// warp is the test's own: a homography solved from the four corner pairs as
// an 8 x 8 linear system, and bilinear sampling.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "compose/homography.h"
#include "compose/key_areas.h"
#include "compose/key_quad.h"
#include "compose/placed_design.h"

namespace {
// Where `h` takes the point (x, y).
void MapPoint(const Homography& h, double x, double y, double& outX, double& outY)
{
    const double w = h.m[6] * x + h.m[7] * y + h.m[8];
    outX = (h.m[0] * x + h.m[1] * y + h.m[2]) / w;
    outY = (h.m[3] * x + h.m[4] * y + h.m[5]) / w;
}

// One scaled size kept, as the least budget keeps.
const ScaledDesigns::Bound kKept{1, 0};

struct Quad {
    double x[4], y[4];  // top-left, top-right, bottom-right, bottom-left
};

// Inside the quad, whose corners run clockwise as the picture shows them.
bool Inside(const Quad& q, double px, double py)
{
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if ((q.x[j] - q.x[i]) * (py - q.y[i]) - (q.y[j] - q.y[i]) * (px - q.x[i]) < 0)
            return false;
    }
    return true;
}

using Shape = std::function<bool(double x, double y)>;

// How much of pixel (x, y) the shape covers, from 8 x 8 samples.
template <typename InsideTest>
double Coverage(const InsideTest& inside, int x, int y)
{
    int in = 0;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            in += inside(x + (i + 0.5) / 8, y + (j + 0.5) / 8);
    return in / 64.0;
}

double Coverage(const Quad& q, int x, int y)
{
    return Coverage([&q](double px, double py) { return Inside(q, px, py); }, x, y);
}

// The quad with its corners rounded off by `radius`: the sides, where they
// are straight, are the quad's.
Shape Rounded(const Quad& q, double radius)
{
    // Per corner: the unit directions of its two sides, how far along them
    // the rounding starts, and the centre of the circle touching both.
    struct Corner {
        double ax, ay, bx, by, along, cx, cy;
    };
    std::vector<Corner> corners;
    for (int c = 0; c < 4; ++c) {
        const int prev = (c + 3) % 4, next = (c + 1) % 4;
        double ax = q.x[prev] - q.x[c], ay = q.y[prev] - q.y[c];
        double bx = q.x[next] - q.x[c], by = q.y[next] - q.y[c];
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        ax /= la, ay /= la, bx /= lb, by /= lb;
        const double half = std::acos(ax * bx + ay * by) / 2;
        const double mid = std::hypot(ax + bx, ay + by);
        const double out = radius / std::sin(half);
        corners.push_back({ax, ay, bx, by, radius / std::tan(half),
                           q.x[c] + (ax + bx) / mid * out, q.y[c] + (ay + by) / mid * out});
    }
    return [q, radius, corners](double px, double py) {
        if (!Inside(q, px, py))
            return false;
        for (int c = 0; c < 4; ++c) {
            const Corner& k = corners[c];
            const double dx = px - q.x[c], dy = py - q.y[c];
            if (dx * k.ax + dy * k.ay < k.along && dx * k.bx + dy * k.by < k.along &&
                std::hypot(px - k.cx, py - k.cy) > radius)
                return false;
        }
        return true;
    };
}

// A smooth surround with no red in it, light or dark.
void Surround(int x, int y, bool light, double out[3])
{
    out[0] = light ? 190 + x % 40 * 0.5 : 20 + y * 0.1;
    out[1] = light ? std::min(200 + y * 0.05, 255.0) : 40 + x * 0.05;
    out[2] = light ? 230 : 70;
}

// The quad in key red over the surround, each pixel mixed by its coverage, as
// a renderer draws it; plus `strays`, single key pixels.
wxImage Template(int width, int height, const Shape& shape, bool light,
                 const std::vector<std::pair<int, int>>& strays = {})
{
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s[3];
            Surround(x, y, light, s);
            const double a = Coverage(shape, x, y);
            image.SetRGB(x, y, static_cast<unsigned char>(std::lround(a * 255 + (1 - a) * s[0])),
                         static_cast<unsigned char>(std::lround((1 - a) * s[1])),
                         static_cast<unsigned char>(std::lround((1 - a) * s[2])));
        }
    for (const auto& [x, y] : strays)
        image.SetRGB(x, y, 255, 0, 0);
    return image;
}

wxImage Template(int width, int height, const Quad& q, bool light,
                 const std::vector<std::pair<int, int>>& strays = {})
{
    return Template(width, height, [&q](double px, double py) { return Inside(q, px, py); },
                    light, strays);
}

// A smooth design with no red: blue across, green down.
wxImage Design(int width, int height)
{
    wxImage image(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetRGB(x, y, 10, static_cast<unsigned char>(40 + 200 * y / height),
                         static_cast<unsigned char>(30 + 220 * x / width));
    return image;
}

// The map from template to design coordinates that takes the quad's corners
// to the design's, solved as the textbook 8 x 8 system by Gaussian elimination.
struct ReferenceMap {
    double h[9];

    ReferenceMap(const Quad& q, int dw, int dh)
    {
        const double u[4] = {0, double(dw), double(dw), 0};
        const double v[4] = {0, 0, double(dh), double(dh)};
        double a[8][9] = {};
        for (int i = 0; i < 4; ++i) {
            const double row0[9] = {q.x[i], q.y[i], 1, 0, 0, 0, -u[i] * q.x[i], -u[i] * q.y[i], u[i]};
            const double row1[9] = {0, 0, 0, q.x[i], q.y[i], 1, -v[i] * q.x[i], -v[i] * q.y[i], v[i]};
            std::copy(row0, row0 + 9, a[2 * i]);
            std::copy(row1, row1 + 9, a[2 * i + 1]);
        }
        for (int c = 0; c < 8; ++c) {
            int pivot = c;
            for (int r = c + 1; r < 8; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                    pivot = r;
            std::swap(a[c], a[pivot]);
            for (int r = 0; r < 8; ++r)
                if (r != c) {
                    const double f = a[r][c] / a[c][c];
                    for (int k = c; k < 9; ++k)
                        a[r][k] -= f * a[c][k];
                }
        }
        for (int i = 0; i < 8; ++i)
            h[i] = a[i][8] / a[i][i];
        h[8] = 1;
    }

    void Map(double x, double y, double& u, double& v) const
    {
        const double w = h[6] * x + h[7] * y + h[8];
        u = (h[0] * x + h[1] * y + h[2]) / w;
        v = (h[3] * x + h[4] * y + h[5]) / w;
    }
};

// Bilinear over pixel centres, edges repeated.
void SampleBilinear(const wxImage& image, double u, double v, double out[3])
{
    const double fx = std::clamp(u - 0.5, 0.0, image.GetWidth() - 1.0);
    const double fy = std::clamp(v - 0.5, 0.0, image.GetHeight() - 1.0);
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, image.GetWidth() - 1);
    const int y1 = std::min(y0 + 1, image.GetHeight() - 1);
    const double ax = fx - x0, ay = fy - y0;
    const unsigned char* d = image.GetData();
    const int w = image.GetWidth();
    for (int k = 0; k < 3; ++k) {
        const double top = d[(y0 * w + x0) * 3 + k] * (1 - ax) + d[(y0 * w + x1) * 3 + k] * ax;
        const double bottom = d[(y1 * w + x0) * 3 + k] * (1 - ax) + d[(y1 * w + x1) * 3 + k] * ax;
        out[k] = top * (1 - ay) + bottom * ay;
    }
}

bool IsKey(const unsigned char* p)
{
    return p[0] > 200 && p[1] < 20 && p[2] < 20;
}

// Pixels within 3 of a key pixel, not key, that still look red: red above
// both green and blue by more than 50.
int Fringe(const wxImage& tmpl, const wxImage& out)
{
    const int w = tmpl.GetWidth(), h = tmpl.GetHeight();
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (IsKey(tmpl.GetData() + (y * w + x) * 3))
                continue;
            bool near = false;
            for (int j = std::max(y - 3, 0); j <= std::min(y + 3, h - 1) && !near; ++j)
                for (int i = std::max(x - 3, 0); i <= std::min(x + 3, w - 1) && !near; ++i)
                    near = IsKey(tmpl.GetData() + (j * w + i) * 3);
            const unsigned char* o = out.GetData() + (y * w + x) * 3;
            count += near && o[0] - std::max(o[1], o[2]) > 50;
        }
    return count;
}

// The quad of the template's first screen.
KeyQuad QuadOf(const wxImage& t)
{
    const int w = t.GetWidth(), h = t.GetHeight();
    const KeyAreas areas = FindKeyAreas(t.GetData(), w, h, FindKeyBox(t.GetData(), w, h));
    if (areas.areas.empty())
        return KeyQuad();
    return FindKeyQuad(t.GetData(), w, h, areas, 0);
}

const Quad kTilted = {{60.3, 250.2, 236.6, 45.5}, {40.7, 55.4, 200.1, 180.9}};
const Quad kPerspective = {{90.2, 210.7, 270.4, 30.6}, {30.5, 30.5, 190.3, 190.3}};
const Quad kUpright = {{40.5, 260.5, 260.5, 40.5}, {30.25, 30.25, 190.75, 190.75}};
const Quad kSteep = {{120.4, 270.8, 180.2, 30.1}, {15.3, 90.6, 215.7, 140.2}};
}  // namespace

TEST(Homography, TakesTheSquaresCornersToTheQuadAndBack)
{
    for (const Quad& q : {kTilted, kPerspective, kUpright, kSteep}) {
        const Homography h = Homography::SquareToQuad(q.x, q.y);
        const Homography back = h.Inverse();
        ASSERT_TRUE(h.Valid() && back.Valid());
        const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        for (int c = 0; c < 4; ++c) {
            double x, y, bu, bv;
            MapPoint(h, u[c], v[c], x, y);
            EXPECT_NEAR(x, q.x[c], 1e-9);
            EXPECT_NEAR(y, q.y[c], 1e-9);
            MapPoint(back, x, y, bu, bv);
            EXPECT_NEAR(bu, u[c], 1e-9);
            EXPECT_NEAR(bv, v[c], 1e-9);
        }
    }
    const double line[4] = {0, 1, 2, 3};
    EXPECT_FALSE(Homography::SquareToQuad(line, line).Valid());
}

TEST(KeyQuad, FindsTheCornersOfAnAntiAliasedQuad)
{
    // Strays: single pixels and a 3 x 3 group, far from the quad.
    std::vector<std::pair<int, int>> strays = {{5, 5}, {290, 10}, {8, 225}};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            strays.push_back({285 + i, 220 + j});
    for (const Quad& q : {kTilted, kPerspective, kUpright, kSteep})
        for (bool light : {true, false})
            for (bool withStrays : {false, true}) {
                const wxImage t = Template(300, 230, q, light, withStrays ? strays : decltype(strays)());
                const KeyQuad found = QuadOf(t);
                ASSERT_TRUE(found.found) << "quad " << q.x[0] << " light " << light
                                         << " strays " << withStrays;
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(found.x[c], q.x[c], 0.3) << "corner " << c << " quad " << q.x[0]
                                                         << " light " << light;
                    EXPECT_NEAR(found.y[c], q.y[c], 0.3) << "corner " << c << " quad " << q.x[0]
                                                         << " light " << light;
                }
            }
    // A screen with rounded corners: the corners are where its sides meet.
    for (const Quad& q : {kTilted, kUpright}) {
        const wxImage t = Template(300, 230, Rounded(q, 18), false);
        const KeyQuad found = QuadOf(t);
        ASSERT_TRUE(found.found);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(found.x[c], q.x[c], 0.5) << "rounded, corner " << c;
            EXPECT_NEAR(found.y[c], q.y[c], 0.5) << "rounded, corner " << c;
        }
    }
}

TEST(PerspectivePlacement, MatchesAReferenceWarp)
{
    // Enlarged (bilinear) and shrunk far (the mipmap): on a smooth design
    // both come within a level or two of plain bilinear sampling.
    for (const Quad& q : {kTilted, kPerspective, kSteep})
        for (const wxSize size : {wxSize(90, 60), wxSize(1500, 1100)}) {
            const wxImage t = Template(300, 230, q, true);
            const wxImage design = Design(size.x, size.y);
            PlacedDesign placed(design, Placement::Perspective, Edges::Exact, kKept);
            wxImage out;
            PlacementRecord record;
            record.fallback = "left over";
            placed.Compose(t, out, &record);
            ASSERT_TRUE(out.IsOk());
            EXPECT_TRUE(record.fallback.empty()) << record.fallback;
            EXPECT_EQ(record.used, "perspective");
            ASSERT_EQ(record.screens.size(), 1u);
            EXPECT_EQ(record.screens[0].up, Up::Top) << "the design stays upright";
            const ReferenceMap map(q, size.x, size.y);
            double total = 0, worst = 0;
            int keys = 0, changed = 0;
            for (int y = 0; y < 230; ++y)
                for (int x = 0; x < 300; ++x) {
                    const unsigned char* p = t.GetData() + (y * 300 + x) * 3;
                    const unsigned char* o = out.GetData() + (y * 300 + x) * 3;
                    if (!IsKey(p)) {
                        // Near-key pixels well inside the screen are screen.
                        changed += Coverage(q, x, y) < 0.75 && !std::equal(p, p + 3, o);
                        continue;
                    }
                    double u, v, want[3];
                    map.Map(x + 0.5, y + 0.5, u, v);
                    SampleBilinear(design, u, v, want);
                    for (int k = 0; k < 3; ++k) {
                        total += std::fabs(o[k] - want[k]);
                        worst = std::max(worst, std::fabs(o[k] - want[k]));
                    }
                    ++keys;
                }
            EXPECT_EQ(changed, 0) << "pixels mostly off the screen keep their colour";
            EXPECT_LT(total / (3 * keys), 1.0) << "design " << size.x << " quad " << q.x[0];
            EXPECT_LT(worst, 6) << "design " << size.x << " quad " << q.x[0];
        }
}

TEST(PerspectivePlacement, ShrinksWithoutAliasing)
{
    // Stripes one design pixel wide, shrunk about 8 times: a point sample
    // would show black or white; the area filter shows their mean, grey.
    wxImage stripes(2400, 1800, false);
    for (int y = 0; y < 1800; ++y)
        for (int x = 0; x < 2400; ++x) {
            const unsigned char c = x % 2 ? 255 : 0;
            stripes.SetRGB(x, y, c, c, c);
        }
    const wxImage t = Template(300, 230, kUpright, true);
    PlacedDesign placed(stripes, Placement::Perspective, Edges::Exact, kKept);
    wxImage out;
    placed.Compose(t, out);
    for (int y = 40; y < 180; y += 7)
        for (int x = 50; x < 250; x += 5)
            EXPECT_NEAR(out.GetRed(x, y), 128, 12) << x << "," << y;
}

TEST(PerspectivePlacement, FallsBackToCoverWhereTheKeyAreaIsNoQuad)
{
    const wxImage design = Design(120, 90);
    const auto disc = [](int x, int y) { return std::hypot(x - 150.0, y - 110.0) < 80; };
    const auto ell = [](int x, int y) { return x >= 40 && x < 260 && y >= 30 && y < 200 &&
                                               (x < 110 || y >= 140); };
    for (const auto& inKey : {std::function<bool(int, int)>(disc), std::function<bool(int, int)>(ell)}) {
        wxImage t = Template(300, 230, kUpright, true);
        for (int y = 0; y < 230; ++y)
            for (int x = 0; x < 300; ++x) {
                double s[3];
                Surround(x, y, true, s);
                if (inKey(x, y))
                    t.SetRGB(x, y, 255, 0, 0);
                else
                    t.SetRGB(x, y, static_cast<unsigned char>(s[0]), static_cast<unsigned char>(s[1]),
                             static_cast<unsigned char>(s[2]));
            }
        EXPECT_FALSE(QuadOf(t).found);
        PlacedDesign perspective(design, Placement::Perspective, Edges::Exact, kKept);
        PlacedDesign cover(design, Placement::Cover, Edges::Exact, kKept);
        wxImage fellBack, covered;
        PlacementRecord record;
        perspective.Compose(t, fellBack, &record);
        cover.Compose(t, covered);
        EXPECT_FALSE(record.fallback.empty());
        EXPECT_EQ(record.used, "cover");
        ASSERT_TRUE(fellBack.IsOk() && covered.IsOk());
        EXPECT_TRUE(std::equal(fellBack.GetData(), fellBack.GetData() + 300 * 230 * 3,
                               covered.GetData()));
    }
}

TEST(SmoothEdges, TakeTheDesignByTheShareOfRedAndLeaveNoFringe)
{
    // The design is the template's size, so Stretch shows design pixel (x, y)
    // at (x, y) and each border pixel's mix is known exactly.
    const wxImage design = Design(300, 230);
    for (const Quad& q : {kTilted, kUpright})
        for (bool light : {true, false}) {
            const wxImage t = Template(300, 230, q, light);
            std::vector<double> coverage(300 * 230);
            for (int y = 0; y < 230; ++y)
                for (int x = 0; x < 300; ++x)
                    coverage[y * 300 + x] = Coverage(q, x, y);
            for (const Placement placement :
                 {Placement::Stretch, Placement::Cover, Placement::Box, Placement::Perspective}) {
                wxImage exact, smooth;
                PlacedDesign(design, placement, Edges::Exact, kKept).Compose(t, exact);
                PlacedDesign(design, placement, Edges::Smooth, kKept).Compose(t, smooth);
                EXPECT_GT(Fringe(t, exact), 100) << "the exact rule leaves the fringe";
                EXPECT_EQ(Fringe(t, smooth), 0) << int(placement) << " light " << light;
                double worst = 0;
                for (int y = 1; y < 229; ++y)
                    for (int x = 1; x < 299; ++x) {
                        const unsigned char* p = t.GetData() + (y * 300 + x) * 3;
                        const unsigned char* o = smooth.GetData() + (y * 300 + x) * 3;
                        const unsigned char* e = exact.GetData() + (y * 300 + x) * 3;
                        const double* c = &coverage[y * 300 + x];
                        const double a = c[0];
                        if (IsKey(p)) {
                            EXPECT_TRUE(std::equal(o, o + 3, e)) << "key pixels as before";
                        } else if (a == 0 && c[-1] == 0 && c[1] == 0 && c[-300] == 0 && c[300] == 0) {
                            ASSERT_TRUE(std::equal(o, o + 3, p))
                                << "outside the border at " << x << "," << y;
                        } else if (placement == Placement::Stretch) {
                            const unsigned char* d = design.GetData() + (y * 300 + x) * 3;
                            double s[3];
                            Surround(x, y, light, s);
                            for (int k = 0; k < 3; ++k)
                                worst = std::max(worst, std::fabs(o[k] - (a * d[k] + (1 - a) * s[k])));
                        }
                    }
                EXPECT_LT(worst, 12) << "border pixels mix design and surround, light " << light;
            }
        }
}

// Photo-like templates, one a row: each drawn at 4 x 4 samples a pixel with
// what a photograph brings (a thumb or cup over a corner, glare, a turned
// phone, two screens, a tiny and a large screen), placed as quillaro-batch
// places it, and measured against the ideal composite drawn the same way with
// the true corners: the design wherever the screen shows and nothing hides
// it. A row either finds every corner within 1 px or falls back, saying why,
// in the record and in quillaro-batch --json.
namespace {
struct Hand {
    enum Kind { None, Thumb, Cup, Palm } kind = None;
    double x = 0, y = 0;  // where it is centred
};

struct Mockup {
    const char* name;
    int width, height;
    std::vector<Quad> screens;  // true corners, from the design's top-left clockwise
    int designWidth, designHeight;
    Hand hand;
    double glare = 0;  // the glare's peak: red mixed with this much white
    ScreenOptions options;
    bool jpeg = false;        // the template saved as JPEG at quality 85 and read back
    const char* fallback;     // nullptr: placed; else a part of the reason
};

// A quad of the given size centred at (cx, cy), turned by `degrees`
// clockwise, from its own top-left on.
Quad Turned(double cx, double cy, double w, double h, double degrees)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double u[4] = {-w / 2, w / 2, w / 2, -w / 2}, v[4] = {-h / 2, -h / 2, h / 2, h / 2};
    Quad q;
    for (int i = 0; i < 4; ++i) {
        q.x[i] = cx + u[i] * c - v[i] * s;
        q.y[i] = cy + u[i] * s + v[i] * c;
    }
    return q;
}

// The hand's colour at a point it covers; false where it is not.
bool HandAt(const Hand& hand, double x, double y, double rgb[3])
{
    const double dx = x - hand.x, dy = y - hand.y;
    switch (hand.kind) {
    case Hand::None:
        return false;
    case Hand::Thumb:  // a tilted ellipse, skin, a little darker at its rim
    case Hand::Palm: {
        const double scale = hand.kind == Hand::Palm ? 2.6 : 1;
        const double u = (dx * 0.8 + dy * 0.6) / (46 * scale), v = (-dx * 0.6 + dy * 0.8) / (26 * scale);
        const double r = u * u + v * v;
        if (r > 1)
            return false;
        rgb[0] = 225 - 25 * r, rgb[1] = 172 - 25 * r, rgb[2] = 140 - 20 * r;
        return true;
    }
    case Hand::Cup:  // a white body with a round brown top
        if (std::hypot(dx / 40, dy / 16) <= 1) {
            rgb[0] = 110, rgb[1] = 70, rgb[2] = 40;
            return true;
        }
        if (std::fabs(dx) <= 40 && dy >= 0 && dy <= 70) {
            rgb[0] = rgb[1] = rgb[2] = 236 - dx * 0.3;
            return true;
        }
        return false;
    }
    return false;
}

// How much white the glare mixes into the screen at (x, y): a soft band across it.
double GlareAt(const Mockup& m, double x, double y)
{
    if (m.glare == 0)
        return 0;
    const double d = (x - 0.45 * m.width) * 0.8 + (y - 0.5 * m.height) * 0.6;
    return m.glare * std::exp(-d * d / (2 * 14.0 * 14.0));
}

// The thumb's soft shadow on the screen: how much darker.
double ShadeAt(const Mockup& m, double x, double y)
{
    if (m.hand.kind != Hand::Thumb)
        return 0;
    const double d = std::hypot(x - m.hand.x - 14, y - m.hand.y - 10);
    return d < 60 ? 0.25 * (1 - d / 60) : 0;
}

struct Drawn {
    wxImage tmpl;
    wxImage ideal;
};

// The template and the ideal composite, 4 x 4 samples a pixel.
Drawn Draw(const Mockup& m, const wxImage& design)
{
    Drawn drawn{wxImage(m.width, m.height, false), wxImage(m.width, m.height, false)};
    std::vector<ReferenceMap> maps;
    std::vector<std::array<double, 4>> windows;
    for (const Quad& q : m.screens) {
        // The part of the design that the screen shows, as the fit asks.
        double w = design.GetWidth(), h = design.GetHeight();
        const double across = std::hypot(q.x[1] - q.x[0], q.y[1] - q.y[0]) +
                              std::hypot(q.x[2] - q.x[3], q.y[2] - q.y[3]);
        const double down = std::hypot(q.x[3] - q.x[0], q.y[3] - q.y[0]) +
                            std::hypot(q.x[2] - q.x[1], q.y[2] - q.y[1]);
        const double s = across / down;
        std::array<double, 4> win = {0, 0, w, h};
        if (m.options.fit == Fit::Cover && w / h > s)
            win = {(w - h * s) / 2, 0, (w + h * s) / 2, h};
        else if (m.options.fit == Fit::Cover)
            win = {0, (h - w / s) / 2, w, (h + w / s) / 2};
        windows.push_back(win);
        maps.emplace_back(q, 1000, 1000);
    }
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            double t[3] = {0, 0, 0}, ideal[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const double px = x + (i + 0.5) / 4, py = y + (j + 0.5) / 4;
                    double c[3], want[3];
                    Surround(x, y, true, c);
                    std::copy(c, c + 3, want);
                    for (std::size_t k = 0; k < m.screens.size(); ++k) {
                        if (!Inside(m.screens[k], px, py))
                            continue;
                        const double white = GlareAt(m, px, py), shade = ShadeAt(m, px, py);
                        c[0] = 255 * (1 - shade) * (1 - white) + 255 * white;
                        c[1] = c[2] = 255 * white;
                        double u, v, d[3];
                        maps[k].Map(px, py, u, v);
                        const auto& win = windows[k];
                        SampleBilinear(design, win[0] + u / 1000 * (win[2] - win[0]),
                                       win[1] + v / 1000 * (win[3] - win[1]), d);
                        const double keep = m.options.keepLight ? (1 - white) * (1 - shade) : 1;
                        for (int n = 0; n < 3; ++n)
                            want[n] = keep * d[n] + (m.options.keepLight ? 255 * white : 0);
                    }
                    if (HandAt(m.hand, px, py, c))
                        std::copy(c, c + 3, want);
                    for (int n = 0; n < 3; ++n)
                        t[n] += c[n] / 16, ideal[n] += want[n] / 16;
                }
            drawn.tmpl.SetRGB(x, y, static_cast<unsigned char>(std::lround(t[0])),
                              static_cast<unsigned char>(std::lround(t[1])),
                              static_cast<unsigned char>(std::lround(t[2])));
            drawn.ideal.SetRGB(x, y, static_cast<unsigned char>(std::lround(ideal[0])),
                               static_cast<unsigned char>(std::lround(ideal[1])),
                               static_cast<unsigned char>(std::lround(ideal[2])));
        }
    return drawn;
}

// How far (x, y) lies outside the quad (negative inside).
double Outside(const Quad& q, double x, double y)
{
    double off = -1e18;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double dx = q.x[j] - q.x[i], dy = q.y[j] - q.y[i];
        off = std::max(off, (dy * (x - q.x[i]) - dx * (y - q.y[i])) / std::hypot(dx, dy));
    }
    return off;
}

struct Figures {
    double cornerError = 0;  // px, the worst corner of any screen
    int redLeft = 0;         // pixels of the screens and their border still red
    double edge = 0;         // mean |difference| from the ideal, per channel, within 1.5 px of an edge
    double inside = 0;       // the same further inside the screens
};

Figures Measure(const Mockup& m, const Drawn& drawn, const wxImage& out,
                const PlacementRecord& record)
{
    Figures f;
    for (const Quad& q : m.screens) {
        double best = 1e18;
        for (const ScreenRecord& s : record.screens) {
            double worst = 0;
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::hypot(s.x[c] - q.x[c], s.y[c] - q.y[c]));
            best = std::min(best, worst);
        }
        f.cornerError = std::max(f.cornerError, best);
    }
    double edgeSum = 0, insideSum = 0;
    long edgeCount = 0, insideCount = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            double off = 1e18;
            for (const Quad& q : m.screens)
                off = std::min(off, Outside(q, x + 0.5, y + 0.5));
            if (off > 2.5)
                continue;
            const unsigned char* o = out.GetData() + (std::size_t(y) * m.width + x) * 3;
            const unsigned char* i = drawn.ideal.GetData() + (std::size_t(y) * m.width + x) * 3;
            f.redLeft += o[0] - std::max(o[1], o[2]) > 50 && i[0] - std::max(i[1], i[2]) <= 50;
            double diff = 0;
            for (int k = 0; k < 3; ++k)
                diff += std::fabs(double(o[k]) - i[k]) / 3;
            if (std::fabs(off) <= 1.5)
                edgeSum += diff, ++edgeCount;
            else if (off < 0)
                insideSum += diff, ++insideCount;
        }
    f.edge = edgeCount ? edgeSum / edgeCount : 0;
    f.inside = insideCount ? insideSum / insideCount : 0;
    return f;
}

wxImage AsJpeg(const wxImage& image)
{
    wxImage copy = image.Copy();
    copy.SetOption(wxIMAGE_OPTION_QUALITY, 85);
    wxMemoryOutputStream bytes;
    copy.SaveFile(bytes, wxBITMAP_TYPE_JPEG);
    wxMemoryInputStream in(bytes);
    wxImage back;
    back.LoadFile(in, wxBITMAP_TYPE_JPEG);
    return back;
}

std::vector<Mockup> Mockups()
{
    ScreenOptions light;
    light.keepLight = true;
    ScreenOptions cover;
    cover.fit = Fit::Cover;
    cover.up = Up::Top;
    ScreenOptions upLeft;
    upLeft.up = Up::Left;
    std::vector<Quad> squares;
    for (int i = 0; i < 12; ++i)
        squares.push_back(Turned(30 + 50 * (i % 6), 40 + 80 * (i / 6), 30, 30, 0));
    const Quad phone = Turned(160, 125, 190, 120, 12);
    return {
        {"clean, tilted", 320, 250, {Turned(160, 125, 200, 125, 8)}, 160, 100, {}, 0, {}, false, nullptr},
        {"strong perspective", 320, 250, {{{110.2, 215.7, 290.4, 25.6}, {35.5, 40.5, 215.3, 205.3}}},
         160, 100, {}, 0, {}, false, nullptr},
        {"JPEG q85", 320, 250, {Turned(160, 125, 200, 125, -14)}, 160, 100, {}, 0, {}, true, nullptr},
        {"portrait phone turned 30 deg", 320, 320, {Turned(160, 160, 120, 220, 30)}, 90, 160, {}, 0,
         {}, false, nullptr},
        {"portrait phone turned 60 deg", 320, 320, {Turned(160, 160, 120, 220, 60)}, 90, 160, {}, 0,
         {}, false, nullptr},
        {"--up left", 320, 320, {{{60, 60, 280, 280}, {270, 60, 60, 270}}},
         160, 100, {}, 0, upLeft, false, nullptr},
        {"thumb over a corner, its shadow", 320, 250, {phone}, 160, 100,
         {Hand::Thumb, phone.x[2] - 5, phone.y[2] - 5}, 0, {}, false, nullptr},
        {"cup over a corner", 320, 250, {phone}, 160, 100, {Hand::Cup, phone.x[3] + 10, phone.y[3] - 20},
         0, {}, false, nullptr},
        {"glare streak", 320, 250, {phone}, 160, 100, {}, 0.47, {}, false, nullptr},
        {"glare and shadow kept (--light keep)", 320, 250, {phone}, 160, 100,
         {Hand::Thumb, phone.x[2] - 5, phone.y[2] - 5}, 0.47, light, false, nullptr},
        {"two screens", 400, 250, {Turned(100, 125, 150, 95, -6), Turned(300, 120, 140, 90, 9)}, 160,
         100, {}, 0, {}, false, nullptr},
        {"tiny 40x30 screen", 80, 64, {Turned(40, 32, 40, 30, 5)}, 160, 100, {}, 0, {}, false, nullptr},
        {"large screen", 1800, 1300, {Turned(900, 650, 1600, 1000, 4)}, 800, 500, {}, 0, {}, false,
         nullptr},
        {"portrait design, --fit cover", 320, 250, {Turned(160, 125, 208, 130, 6)}, 90, 160, {}, 0,
         cover, false, nullptr},
        {"a hand over most of the screen", 320, 250, {phone}, 160, 100,
         {Hand::Palm, phone.x[2] - 40, phone.y[2] - 30}, 0, {}, false, ""},
        {"twelve red squares", 320, 200, squares, 160, 100, {}, 0, {}, false, "more than 8"},
    };
}
}  // namespace

TEST(Mockups, PlaceEachScreenOrSayWhyNot)
{
    char folder[] = "/tmp/quillaro-mockups-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const wxString root = folder;
    ASSERT_TRUE(wxFileName::Mkdir(root + "/T") && wxFileName::Mkdir(root + "/out"));
    const wxImage landscape = Design(160, 100);
    ASSERT_TRUE(landscape.SaveFile(root + "/design.png", wxBITMAP_TYPE_PNG));
    std::printf("%-40s %8s %8s %8s %8s  %s\n", "case", "corner", "red left", "edge", "inside",
                "placed");
    const std::vector<Mockup> mockups = Mockups();
    for (std::size_t n = 0; n < mockups.size(); ++n) {
        const Mockup& m = mockups[n];
        const wxImage design = Design(m.designWidth, m.designHeight);
        Drawn drawn = Draw(m, design);
        if (m.jpeg)
            drawn.tmpl = AsJpeg(drawn.tmpl);
        PlacedDesign placed(design, Placement::Perspective, Edges::Smooth, kKept, m.options);
        wxImage out;
        PlacementRecord record;
        placed.Compose(drawn.tmpl, out, &record);
        ASSERT_TRUE(out.IsOk()) << m.name;
        const Figures f = Measure(m, drawn, out, record);
        std::printf("%-40s %8.2f %8d %8.2f %8.2f  %s\n", m.name, record.screens.empty() ? -1 : f.cornerError,
                    f.redLeft, f.edge, f.inside,
                    record.fallback.empty() ? record.used.c_str() : record.fallback.c_str());
        if (m.fallback) {
            EXPECT_EQ(record.used, "cover") << m.name;
            EXPECT_NE(record.fallback.find(m.fallback), std::string::npos) << m.name << ": " << record.fallback;
        } else {
            EXPECT_EQ(record.used, "perspective") << m.name << ": " << record.fallback;
            ASSERT_EQ(record.screens.size(), m.screens.size()) << m.name;
            EXPECT_LT(f.cornerError, 1.0) << m.name;
            // JPEG's smear around the edge leaves a little red that the
            // share of red cannot explain.
            EXPECT_LE(f.redLeft, m.jpeg ? 50 : 0) << m.name;
            EXPECT_LT(f.inside, 1) << m.name;
            EXPECT_LT(f.edge, m.jpeg ? 20 : 3) << m.name;
        }
        if (m.options.up == Up::Auto && m.options.fit == Fit::Stretch && !m.options.keepLight &&
            m.designWidth == 160) {
            ASSERT_TRUE(drawn.tmpl.SaveFile(wxString::Format("%s/T/%02zu.png", root, n),
                                            wxBITMAP_TYPE_PNG));
        }
    }
    // The same through quillaro-batch: a fallback and its reason are in --json.
    const wxString command = wxString::Format(
        "\"%s\" --quiet --json --place perspective --edges smooth --background \"%s/design.png\" "
        "--templates \"%s/T\" --output \"%s/out\" > \"%s/lines.json\"",
        QUILLARO_BATCH_COMMAND, root, root, root, root);
    EXPECT_EQ(std::system(command.utf8_str()), 0);
    std::ifstream lines((root + "/lines.json").ToStdString());
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
        const nlohmann::json object = nlohmann::json::parse(line);
        if (object["type"] != "result")
            continue;
        const std::string name = object["template"];
        const Mockup& m = mockups[std::stoul(name.substr(name.size() - 6, 2))];
        const nlohmann::json& placement = object["placement"];
        ++seen;
        if (m.fallback) {
            EXPECT_EQ(placement["used"], "cover") << m.name;
            EXPECT_NE(placement["fallback"].get<std::string>().find(m.fallback), std::string::npos)
                << m.name;
            EXPECT_NE(object["note"].get<std::string>().find("no quadrilateral"), std::string::npos);
        } else {
            EXPECT_EQ(placement["used"], "perspective") << m.name;
            EXPECT_TRUE(placement["fallback"].is_null()) << m.name;
            ASSERT_EQ(placement["screens"].size(), m.screens.size()) << m.name;
            for (std::size_t s = 0; s < m.screens.size(); ++s)
                EXPECT_EQ(placement["screens"][s]["corners"].size(), 4u);
        }
    }
    EXPECT_GE(seen, 10);
    EXPECT_EQ(std::system(("rm -rf \"" + root + "\"").utf8_str()), 0);
}
