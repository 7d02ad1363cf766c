// Perspective placement and smooth edges on templates drawn here: a tilted
// quad in key red, anti-aliased over a surround with no red. The reference
// warp is the test's own: a homography solved from the four corner pairs as
// an 8 x 8 linear system, and bilinear sampling.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "compose/homography.h"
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
    out[1] = light ? 200 + y * 0.05 : 40 + x * 0.05;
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
                const KeyQuad found = FindKeyQuad(t.GetData(), 300, 230,
                                                  FindKeyBox(t.GetData(), 300, 230));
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
        const KeyQuad found = FindKeyQuad(t.GetData(), 300, 230, FindKeyBox(t.GetData(), 300, 230));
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
            wxString note = "left over";
            placed.Compose(t, out, &note);
            ASSERT_TRUE(out.IsOk());
            EXPECT_TRUE(note.empty());
            const ReferenceMap map(q, size.x, size.y);
            double total = 0, worst = 0;
            int keys = 0, changed = 0;
            for (int y = 0; y < 230; ++y)
                for (int x = 0; x < 300; ++x) {
                    const unsigned char* p = t.GetData() + (y * 300 + x) * 3;
                    const unsigned char* o = out.GetData() + (y * 300 + x) * 3;
                    if (!IsKey(p)) {
                        changed += !std::equal(p, p + 3, o);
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
            EXPECT_EQ(changed, 0) << "pixels that are not key keep their colour";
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
    const auto two = [](int x, int y) { return y >= 40 && y < 190 && ((x >= 20 && x < 130) ||
                                                                      (x >= 170 && x < 280)); };
    for (const auto& inKey : {std::function<bool(int, int)>(disc), std::function<bool(int, int)>(ell),
                              std::function<bool(int, int)>(two)}) {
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
        EXPECT_FALSE(FindKeyQuad(t.GetData(), 300, 230, FindKeyBox(t.GetData(), 300, 230)).found);
        PlacedDesign perspective(design, Placement::Perspective, Edges::Exact, kKept);
        PlacedDesign cover(design, Placement::Cover, Edges::Exact, kKept);
        wxImage fellBack, covered;
        wxString note;
        perspective.Compose(t, fellBack, &note);
        cover.Compose(t, covered);
        EXPECT_NE(note.Find("no quadrilateral"), wxNOT_FOUND) << note;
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
