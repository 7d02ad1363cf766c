#include "compose/key_quad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "compose/key_areas.h"
#include "compose/red_share.h"

namespace {
struct Point {
    double x, y;
};

struct Line {
    Point p;  // a point on it
    Point t;  // unit direction
    Point n;  // unit normal, away from the area's centre
    double Off(const Point& q) const { return (q.x - p.x) * n.x + (q.y - p.y) * n.y; }
    double Along(const Point& q) const { return (q.x - p.x) * t.x + (q.y - p.y) * t.y; }
};

// A side as the outline shows it: its line and the points that lie on it.
struct Side {
    Line line;
    std::vector<Point> points;
};

constexpr double kOnLine = 1.0;  // outline pixel centres of a straight edge, anti-aliased
constexpr int kMaxLines = 6;     // four sides, and room for an occluder's straight edge
constexpr double kMinVisible = 0.4;
constexpr double kMaxOutside = 0.02;
constexpr double kMaxNotRed = 0.4;

// The centres of the area's pixels that have a 4-neighbour outside it.
std::vector<Point> Outline(const KeyAreas& areas, int area)
{
    const KeyBox& a = areas.areas[area].box;
    const KeyBox& all = areas.box;
    const int id = area + 1;
    auto in = [&](int x, int y) {
        return x >= all.left && x < all.left + all.width && y >= all.top &&
               y < all.top + all.height && areas.LabelAt(x, y) == id;
    };
    std::vector<Point> points;
    for (int y = a.top; y < a.top + a.height; ++y)
        for (int x = a.left; x < a.left + a.width; ++x)
            if (in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1)))
                points.push_back({x + 0.5, y + 0.5});
    return points;
}

// The total-least-squares line through the points of `from` within
// `tolerance` of `line`; false when too few are.
bool Refit(const std::vector<Point>& from, double tolerance, Line& line)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    int count = 0;
    for (const Point& q : from) {
        if (std::fabs(line.Off(q)) > tolerance)
            continue;
        sx += q.x, sy += q.y, sxx += q.x * q.x, sxy += q.x * q.y, syy += q.y * q.y;
        ++count;
    }
    if (count < 4)
        return false;
    const double mx = sx / count, my = sy / count;
    const double cxx = sxx / count - mx * mx, cxy = sxy / count - mx * my,
                 cyy = syy / count - my * my;
    const double angle = 0.5 * std::atan2(2 * cxy, cxx - cyy);
    line.p = {mx, my};
    line.t = {std::cos(angle), std::sin(angle)};
    line.n = {-line.t.y, line.t.x};
    return true;
}

// The line that most outline points lie on, by RANSAC over pairs of points
// (a fixed sequence, so a template always gives the same quad), then refined.
bool StrongestLine(const std::vector<Point>& points, std::uint32_t& seed, double minSpan,
                   Side& side)
{
    const std::size_t n = points.size();
    if (n < 8)
        return false;
    // Hypotheses are scored on a sample of the points; the refit uses all.
    const std::size_t stride = std::max<std::size_t>(1, n / 1500);
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int best = -1;
    Line bestLine{};
    for (int i = 0; i < 400; ++i) {
        const Point& a = points[next() % n];
        const Point& b = points[next() % n];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length < minSpan)
            continue;
        Line line;
        line.p = a;
        line.t = {(b.x - a.x) / length, (b.y - a.y) / length};
        line.n = {-line.t.y, line.t.x};
        int count = 0;
        for (std::size_t k = 0; k < n; k += stride)
            count += std::fabs(line.Off(points[k])) <= kOnLine;
        if (count > best) {
            best = count;
            bestLine = line;
        }
    }
    if (best < 0 || !Refit(points, 1.5, bestLine) || !Refit(points, kOnLine, bestLine))
        return false;
    side.line = bestLine;
    side.points.clear();
    for (const Point& q : points)
        if (std::fabs(bestLine.Off(q)) <= kOnLine)
            side.points.push_back(q);
    return true;
}

// How much of [at - 0.5, at + 0.5] lies in [from, to].
double Overlap(double at, double from, double to)
{
    return std::max(0.0, std::min(at + 0.5, to) - std::max(at - 0.5, from));
}

// Where the edge runs, as an offset along the normal from `line`, by the red
// of the band of pixels within 3 of it between `lo` and `hi` along it: the
// band's share of red is the part of it inside the edge.
double EdgeOffset(const unsigned char* rgb, int width, int height, const Line& line, double lo,
                  double hi)
{
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
    for (double along : {lo - 0.5, hi + 0.5})
        for (double off : {-3.5, 3.5}) {
            const double px = line.p.x + along * line.t.x + off * line.n.x;
            const double py = line.p.y + along * line.t.y + off * line.n.y;
            minX = std::min(minX, px), maxX = std::max(maxX, px);
            minY = std::min(minY, py), maxY = std::max(maxY, py);
        }
    const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(width - 1, int(maxX));
    const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(height - 1, int(maxY));
    double red = 0, weights = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const Point centre{x + 0.5, y + 0.5};
            // Each pixel counts by how much of it, a unit wide both ways,
            // lies in the band: a band edge on a row of centres then takes
            // half of each, not all or none.
            const double weight =
                Overlap(line.Along(centre), lo, hi) * Overlap(line.Off(centre), -3, 3);
            if (weight > 0) {
                red += weight * RedShareAt(rgb, width, height, x, y).share;
                weights += weight;
            }
        }
    // A band cut by the picture's border says nothing.
    if (weights < 0.9 * 6 * (hi - lo))
        return 1e9;
    return -3 + red / (hi - lo);
}

// Moves the side's line, through outline pixel centres, onto the edge: the
// estimates of windows 8 pixels long over the visible parts between the
// corners `from` and `to` along it, those far from their median left out.
void PlaceEdge(const unsigned char* rgb, int width, int height, double from, double to,
               const std::vector<bool>& visible, Line& line)
{
    constexpr double kWindow = 8;
    std::vector<double> offsets;
    for (double at = from + 2; at + kWindow <= to - 2; at += kWindow) {
        bool shown = true;
        for (double s = at; s < at + kWindow && shown; s += 2)
            shown = visible[std::size_t((s - from) / 2)];
        if (!shown)
            continue;
        const double offset = EdgeOffset(rgb, width, height, line, at, at + kWindow);
        if (std::fabs(offset) <= 2)
            offsets.push_back(offset);
    }
    double edge = 0.5;  // outline centres lie half a pixel inside
    if (!offsets.empty()) {
        std::vector<double> sorted = offsets;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        const double median = sorted[sorted.size() / 2];
        double sum = 0;
        int count = 0;
        for (double o : offsets)
            if (std::fabs(o - median) <= 0.5)
                sum += o, ++count;
        edge = sum / count;
    }
    line.p.x += edge * line.n.x;
    line.p.y += edge * line.n.y;
}

bool Meet(const Line& a, const Line& b, Point& at)
{
    const double det = a.t.x * b.t.y - a.t.y * b.t.x;
    if (std::fabs(det) < 1e-6)
        return false;
    const double s = ((b.p.x - a.p.x) * b.t.y - (b.p.y - a.p.y) * b.t.x) / det;
    at = {a.p.x + s * a.t.x, a.p.y + s * a.t.y};
    return true;
}

std::string Percent(const char* format, double share)
{
    char text[160];
    std::snprintf(text, sizeof text, format, std::lround(share * 100));
    return text;
}

// The four strongest lines of the outline as the sides of a quad, ordered by
// the way they face: top (the one facing most nearly up), right, bottom, left.
bool FourSides(std::vector<Point> outline, const KeyAreas::Area& area, std::vector<Side>& sides)
{
    std::uint32_t seed = 12345;
    const double minSpan = 0.1 * std::min(area.box.width, area.box.height) + 2;
    const std::size_t minPoints = std::max<std::size_t>(6, outline.size() / 40);
    std::vector<Side> found;
    while (found.size() < std::size_t(kMaxLines)) {
        Side side;
        if (!StrongestLine(outline, seed, minSpan, side) || side.points.size() < minPoints)
            break;
        outline.erase(std::remove_if(outline.begin(), outline.end(),
                                     [&](const Point& q) { return std::fabs(side.line.Off(q)) <= 2; }),
                      outline.end());
        found.push_back(std::move(side));
    }
    if (found.size() < 4)
        return false;
    std::stable_sort(found.begin(), found.end(), [](const Side& a, const Side& b) {
        return a.points.size() > b.points.size();
    });
    found.resize(4);
    const Point centre{area.cx, area.cy};
    for (Side& side : found)
        if (side.line.Off(centre) > 0) {
            side.line.n = {-side.line.n.x, -side.line.n.y};
            side.line.t = {-side.line.t.x, -side.line.t.y};
        }
    auto facing = [](const Side& s) { return std::atan2(s.line.n.y, s.line.n.x); };
    std::sort(found.begin(), found.end(),
              [&](const Side& a, const Side& b) { return facing(a) < facing(b); });
    // Neighbours must turn by a real corner, 15 to 165 degrees.
    for (int s = 0; s < 4; ++s) {
        double turn = facing(found[(s + 1) % 4]) - facing(found[s]);
        if (turn < 0)
            turn += 2 * M_PI;
        if (turn < M_PI / 12 || turn > M_PI * 11 / 12)
            return false;
    }
    int top = 0;
    for (int s = 1; s < 4; ++s)
        if (found[s].line.n.y < found[top].line.n.y)
            top = s;
    sides.clear();
    for (int s = 0; s < 4; ++s)
        sides.push_back(std::move(found[(top + s) % 4]));
    return true;
}
}  // namespace

KeyQuad FindKeyQuad(const unsigned char* rgb, int width, int height, const KeyAreas& areas,
                    int area)
{
    KeyQuad quad;
    const KeyAreas::Area& a = areas.areas[area];
    std::vector<Side> sides;
    if (!FourSides(Outline(areas, area), a, sides)) {
        quad.doubt = "its outline has no four straight sides";
        return quad;
    }
    Point corners[4];
    for (int c = 0; c < 4; ++c)
        if (!Meet(sides[(c + 3) % 4].line, sides[c].line, corners[c])) {
            quad.doubt = "two of its sides do not meet";
            return quad;
        }
    const double reachX = a.box.width * 0.25 + 4, reachY = a.box.height * 0.25 + 4;
    for (const Point& c : corners)
        if (c.x < a.box.left - reachX || c.x > a.box.left + a.box.width + reachX ||
            c.y < a.box.top - reachY || c.y > a.box.top + a.box.height + reachY) {
            quad.doubt = "a corner falls far outside the red area";
            return quad;
        }
    // Each side's visible part, in 2-pixel steps between its corners, and its
    // edge placed along that part.
    for (int s = 0; s < 4; ++s) {
        Line& line = sides[s].line;
        if (line.Along(corners[(s + 1) % 4]) < line.Along(corners[s]))
            line.t = {-line.t.x, -line.t.y};
        const double from = line.Along(corners[s]), to = line.Along(corners[(s + 1) % 4]);
        const double length = to - from;
        if (length <= 4) {
            quad.doubt = "a side is too short";
            return quad;
        }
        std::vector<bool> visible(std::size_t(length / 2) + 1, false);
        for (const Point& q : sides[s].points) {
            const double at = line.Along(q) - from;
            if (at >= 0 && at < length)
                visible[std::size_t(at / 2)] = true;
        }
        if (std::count(visible.begin(), visible.end(), true) < kMinVisible * visible.size()) {
            quad.doubt = Percent("a side shows only %ld %% of its length", double(std::count(
                visible.begin(), visible.end(), true)) / visible.size());
            return quad;
        }
        PlaceEdge(rgb, width, height, from, to, visible, line);
    }
    for (int c = 0; c < 4; ++c)
        if (!Meet(sides[(c + 3) % 4].line, sides[c].line, corners[c])) {
            quad.doubt = "two of its sides do not meet";
            return quad;
        }
    // The quad must explain the area: little of it outside, and red over most
    // of the quad (what an occluder hides excepted).
    const int id = area + 1;
    long outside = 0, inner = 0, notRed = 0;
    const KeyBox& all = areas.box;
    const int x0 = std::max(all.left, a.box.left - 2);
    const int x1 = std::min(all.left + all.width, a.box.left + a.box.width + 2);
    const int y0 = std::max(all.top, a.box.top - 2);
    const int y1 = std::min(all.top + all.height, a.box.top + a.box.height + 2);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Point centre{x + 0.5, y + 0.5};
            double off = -1e18;
            for (const Side& side : sides)
                off = std::max(off, side.line.Off(centre));
            const bool mine = areas.LabelAt(x, y) == id;
            if (mine && off > 1.5)
                ++outside;
            if (off < -1.5) {
                ++inner;
                notRed += !mine;
            }
        }
    if (outside > kMaxOutside * a.pixels) {
        quad.doubt = Percent("%ld %% of the red area lies outside the quadrilateral found",
                             double(outside) / a.pixels);
        return quad;
    }
    if (inner == 0 || notRed > kMaxNotRed * inner) {
        quad.doubt = Percent("%ld %% of the quadrilateral found is not red",
                             inner ? double(notRed) / inner : 1.0);
        return quad;
    }
    for (int c = 0; c < 4; ++c) {
        quad.x[c] = corners[c].x;
        quad.y[c] = corners[c].y;
    }
    quad.found = true;
    return quad;
}
