#include "compose/key_quad.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "compose/key_colour.h"
#include "compose/red_share.h"

namespace {
struct Point {
    double x, y;
};

double Cross(const Point& o, const Point& a, const Point& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

struct Run {
    int y, x0, x1;  // key pixels x0..x1 of row y
};

int Root(std::vector<int>& parent, int i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// The key runs of the box that belong to groups of at least 1 % of the key
// pixels (8-connected), and how many pixels they hold.
std::vector<Run> MainRuns(const unsigned char* rgb, int width, const KeyBox& box, long& count)
{
    std::vector<Run> runs;
    std::vector<int> rowStart;
    for (int y = box.top; y < box.top + box.height; ++y) {
        rowStart.push_back(int(runs.size()));
        const unsigned char* row = rgb + std::size_t(y) * width * 3;
        for (int x = box.left; x < box.left + box.width; ++x) {
            if (!KeyMask(row[3 * x], row[3 * x + 1], row[3 * x + 2]))
                continue;
            const int start = x;
            while (x + 1 < box.left + box.width &&
                   KeyMask(row[3 * x + 3], row[3 * x + 4], row[3 * x + 5]))
                ++x;
            runs.push_back({y, start, x});
        }
    }
    rowStart.push_back(int(runs.size()));
    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int r = 1; r < box.height; ++r) {
        int p = rowStart[r - 1];
        for (int i = rowStart[r]; i < rowStart[r + 1]; ++i) {
            while (p < rowStart[r] && runs[p].x1 + 1 < runs[i].x0)
                ++p;
            for (int q = p; q < rowStart[r] && runs[q].x0 <= runs[i].x1 + 1; ++q)
                parent[Root(parent, q)] = Root(parent, i);
        }
    }
    std::vector<long> size(runs.size(), 0);
    long total = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const long length = runs[i].x1 - runs[i].x0 + 1;
        size[Root(parent, int(i))] += length;
        total += length;
    }
    std::vector<Run> kept;
    count = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (size[Root(parent, int(i))] * 100 >= total) {
            kept.push_back(runs[i]);
            count += runs[i].x1 - runs[i].x0 + 1;
        }
    return kept;
}

// The centres of the outline's pixels as rows and columns meet it first and last.
std::vector<Point> Outline(const std::vector<Run>& runs, const KeyBox& box)
{
    std::vector<int> left(box.height, -1), right(box.height, -1);
    std::vector<int> top(box.width, -1), bottom(box.width, -1);
    for (const Run& run : runs) {
        const int r = run.y - box.top;
        left[r] = left[r] < 0 ? run.x0 : std::min(left[r], run.x0);
        right[r] = std::max(right[r], run.x1);
        for (int x = run.x0; x <= run.x1; ++x) {
            const int c = x - box.left;
            top[c] = top[c] < 0 ? run.y : top[c];
            bottom[c] = run.y;
        }
    }
    std::vector<Point> points;
    for (int r = 0; r < box.height; ++r)
        if (left[r] >= 0) {
            points.push_back({left[r] + 0.5, box.top + r + 0.5});
            points.push_back({right[r] + 0.5, box.top + r + 0.5});
        }
    for (int c = 0; c < box.width; ++c)
        if (top[c] >= 0) {
            points.push_back({box.left + c + 0.5, top[c] + 0.5});
            points.push_back({box.left + c + 0.5, bottom[c] + 0.5});
        }
    return points;
}

// Andrew's monotone chain; clockwise as the picture shows it (y down).
std::vector<Point> Hull(std::vector<Point> points)
{
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    if (points.size() < 3)
        return points;
    std::vector<Point> hull(2 * points.size());
    std::size_t k = 0;
    for (const Point& p : points) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

double TwiceArea(const Point& a, const Point& b, const Point& c)
{
    return std::fabs(Cross(a, b, c));
}

// The largest quadrilateral with its corners among the hull's, in hull order.
bool LargestQuad(const std::vector<Point>& hull, Point corners[4])
{
    const std::size_t n = hull.size();
    if (n < 4)
        return false;
    auto at = [&](std::size_t i) { return hull[i % n]; };
    double best = -1;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = i + 1, l = i + 3;
        for (std::size_t k = i + 2; k + 1 < i + n; ++k) {
            while (j + 1 < k && TwiceArea(at(i), at(j + 1), at(k)) >= TwiceArea(at(i), at(j), at(k)))
                ++j;
            l = std::max(l, k + 1);
            while (l + 1 < i + n &&
                   TwiceArea(at(i), at(k), at(l + 1)) >= TwiceArea(at(i), at(k), at(l)))
                ++l;
            const double area = TwiceArea(at(i), at(j), at(k)) + TwiceArea(at(i), at(k), at(l));
            if (area > best) {
                best = area;
                corners[0] = at(i);
                corners[1] = at(j);
                corners[2] = at(k);
                corners[3] = at(l);
            }
        }
    }
    return best > 0;
}

struct Line {
    Point p;       // a point on it
    Point t;       // unit direction
    Point n;       // unit normal, outwards
};

// The outline points near the middle of side a -> b, within `tolerance` of `line`.
void FitSide(const std::vector<Point>& outline, const Point& a, const Point& b, double tolerance,
             Line& line)
{
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    int count = 0;
    for (const Point& q : outline) {
        const double along = (q.x - a.x) * (b.x - a.x) / length + (q.y - a.y) * (b.y - a.y) / length;
        const double off = (q.x - line.p.x) * line.n.x + (q.y - line.p.y) * line.n.y;
        if (along < 0.2 * length || along > 0.8 * length || std::fabs(off) > tolerance)
            continue;
        sx += q.x;
        sy += q.y;
        sxx += q.x * q.x;
        sxy += q.x * q.y;
        syy += q.y * q.y;
        ++count;
    }
    if (count < 4)
        return;
    const double mx = sx / count, my = sy / count;
    const double cxx = sxx / count - mx * mx, cxy = sxy / count - mx * my,
                 cyy = syy / count - my * my;
    // The direction of largest spread: the total-least-squares line.
    const double angle = 0.5 * std::atan2(2 * cxy, cxx - cyy);
    Point t{std::cos(angle), std::sin(angle)};
    if (t.x * line.t.x + t.y * line.t.y < 0)
        t = {-t.x, -t.y};
    Point n{-t.y, t.x};
    if (n.x * line.n.x + n.y * line.n.y < 0)
        n = {-n.x, -n.y};
    line = {{mx, my}, t, n};
}

// How much of [at - 0.5, at + 0.5] lies in [from, to].
double Overlap(double at, double from, double to)
{
    return std::max(0.0, std::min(at + 0.5, to) - std::max(at - 0.5, from));
}

// Moves `line` (through outline pixel centres) to where the edge runs: the
// area between a line 3 pixels inside and the edge, along the side's middle,
// is what the pixels there hold of the key red.
void PlaceEdge(const unsigned char* rgb, int width, int height, const Point& a, const Point& b,
               Line& line)
{
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double from = 0.25 * length, to = 0.75 * length;
    // Where a and b fall along the line.
    const double aAlong = (a.x - line.p.x) * line.t.x + (a.y - line.p.y) * line.t.y;
    const double bAlong = (b.x - line.p.x) * line.t.x + (b.y - line.p.y) * line.t.y;
    const double lo = std::min(aAlong, bAlong) + from, hi = std::min(aAlong, bAlong) + to;
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
    for (double along : {lo - 0.5, hi + 0.5})
        for (double off : {-3.5, 3.5}) {
            const double px = line.p.x + along * line.t.x + off * line.n.x;
            const double py = line.p.y + along * line.t.y + off * line.n.y;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(width - 1, int(maxX));
    const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(height - 1, int(maxY));
    double red = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - line.p.x, dy = y + 0.5 - line.p.y;
            const double along = dx * line.t.x + dy * line.t.y;
            const double off = dx * line.n.x + dy * line.n.y;
            // Each pixel counts by how much of it, a unit wide both ways,
            // lies in the band: a band edge on a row of centres then takes
            // half of each, not all or none.
            const double weight = Overlap(along, lo, hi) * Overlap(off, -3, 3);
            if (weight > 0)
                red += weight * RedShareAt(rgb, width, height, x, y).share;
        }
    const double edge = -3 + red / (hi - lo);
    // A band cut by the picture's border, or an outline that is no edge.
    line.p.x += (std::fabs(edge) <= 2 ? edge : 0.5) * line.n.x;
    line.p.y += (std::fabs(edge) <= 2 ? edge : 0.5) * line.n.y;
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

double PolygonArea(const Point* p, std::size_t n, double* perimeter = nullptr)
{
    double area = 0, around = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
        around += std::hypot(b.x - a.x, b.y - a.y);
    }
    if (perimeter)
        *perimeter = around;
    return 0.5 * area;
}
}  // namespace

KeyQuad FindKeyQuad(const unsigned char* rgb, int width, int height, const KeyBox& box)
{
    KeyQuad quad;
    if (box.Empty())
        return quad;
    long count = 0;
    const std::vector<Run> runs = MainRuns(rgb, width, box, count);
    const std::vector<Point> outline = Outline(runs, box);
    const std::vector<Point> hull = Hull(outline);
    double perimeter = 0;
    const double hullArea = hull.size() >= 3 ? PolygonArea(hull.data(), hull.size(), &perimeter) : 0;
    // Pixel centres on and in a convex shape number about its area plus half
    // its outline (Pick's theorem), so a filled hull scores 1 at any size.
    if (count < 0.9 * (std::fabs(hullArea) + perimeter / 2 + 1))
        return quad;
    Point corners[4];
    if (!LargestQuad(hull, corners))
        return quad;
    if (PolygonArea(corners, 4) < 0)
        std::reverse(corners, corners + 4);
    const Point centre{(corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4,
                       (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4};
    Line sides[4];
    for (int s = 0; s < 4; ++s) {
        const Point& a = corners[s];
        const Point& b = corners[(s + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        Line& line = sides[s];
        line.p = a;
        line.t = {(b.x - a.x) / length, (b.y - a.y) / length};
        line.n = {line.t.y, -line.t.x};
        if ((centre.x - a.x) * line.n.x + (centre.y - a.y) * line.n.y > 0)
            line.n = {-line.n.x, -line.n.y};
        // First the chord's neighbourhood (a rounded corner puts the
        // straight part a little outside it), then close to that first fit.
        FitSide(outline, a, b, std::max(3.0, 0.08 * length), line);
        FitSide(outline, a, b, 1.5, line);
        PlaceEdge(rgb, width, height, a, b, line);
    }
    Point found[4];
    for (int c = 0; c < 4; ++c)
        if (!Meet(sides[(c + 3) % 4], sides[c], found[c]))
            return quad;
    // The quad must explain the key pixels: a disc's four arcs make none.
    const double area = PolygonArea(found, 4);
    if (area <= 0 || count < 0.85 * area || count > 1.15 * area)
        return quad;
    int first = 0;
    for (int c = 1; c < 4; ++c)
        if (found[c].x + found[c].y < found[first].x + found[first].y)
            first = c;
    for (int c = 0; c < 4; ++c) {
        quad.x[c] = found[(first + c) % 4].x;
        quad.y[c] = found[(first + c) % 4].y;
    }
    quad.found = true;
    return quad;
}
