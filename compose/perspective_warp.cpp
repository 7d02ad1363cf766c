#include "compose/perspective_warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>


namespace {
// Bilinear at level coordinates (u, v), pixel centres at + 0.5, edges
// repeated, in 8-bit fixed point: `out` is 256 * 256 times the colour.
void Bilinear(const unsigned char* rgb, int width, int height, float u, float v,
              std::uint32_t out[3])
{
    const int fx = int(std::clamp(u - 0.5f, 0.0f, float(width - 1)) * 256);
    const int fy = int(std::clamp(v - 0.5f, 0.0f, float(height - 1)) * 256);
    const int x0 = fx >> 8, y0 = fy >> 8;
    const std::uint32_t ax = fx & 255, ay = fy & 255;
    const int dx = x0 + 1 < width ? 3 : 0;
    const std::size_t dy = y0 + 1 < height ? std::size_t(width) * 3 : 0;
    const unsigned char* p00 = rgb + (std::size_t(y0) * width + x0) * 3;
    const unsigned char* p01 = p00 + dy;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t top = p00[k] * (256 - ax) + p00[k + dx] * ax;
        const std::uint32_t bottom = p01[k] * (256 - ax) + p01[k + dx] * ax;
        out[k] = top * (256 - ay) + bottom * ay;
    }
}

// Each texel the mean of the four below it; an odd last row or column is
// repeated.
std::vector<unsigned char> Halve(const unsigned char* rgb, int width, int height, int& halfWidth,
                                 int& halfHeight)
{
    halfWidth = (width + 1) / 2;
    halfHeight = (height + 1) / 2;
    std::vector<unsigned char> half(std::size_t(halfWidth) * halfHeight * 3);
    unsigned char* out = half.data();
    for (int y = 0; y < halfHeight; ++y) {
        const unsigned char* r0 = rgb + std::size_t(2 * y) * width * 3;
        const unsigned char* r1 = rgb + std::size_t(std::min(2 * y + 1, height - 1)) * width * 3;
        for (int x = 0; x < halfWidth; ++x, out += 3) {
            const int a = 6 * x, b = 3 * std::min(2 * x + 1, width - 1);
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<unsigned char>((r0[a + k] + r0[b + k] + r1[a + k] + r1[b + k] + 2) / 4);
        }
    }
    return half;
}
}  // namespace

PerspectiveWarp::PerspectiveWarp(const unsigned char* rgb, int width, int height)
{
    if (!rgb || width <= 0 || height <= 0)
        return;
    auto copies = std::make_shared<std::vector<std::vector<unsigned char>>>();
    levels.push_back({width, height, rgb, 1, 1});
    while (levels.back().width > 1 || levels.back().height > 1) {
        const Level& last = levels.back();
        Level next;
        copies->push_back(Halve(last.rgb, last.width, last.height, next.width, next.height));
        next.rgb = copies->back().data();
        next.scaleX = float(next.width) / width;
        next.scaleY = float(next.height) / height;
        levels.push_back(next);
    }
    halved = std::move(copies);
}

bool PerspectiveWarp::SetQuad(const KeyQuad& quad, const double* window)
{
    if (levels.empty())
        return false;
    const Homography toQuad = Homography::SquareToQuad(quad.x, quad.y);
    Homography toSquare = toQuad.Inverse();
    if (!toQuad.Valid() || !toSquare.Valid())
        return false;
    const double whole[4] = {0, 0, double(levels[0].width), double(levels[0].height)};
    const double* w = window ? window : whole;
    Homography scale;
    scale.m[0] = w[2] - w[0];
    scale.m[2] = w[0];
    scale.m[4] = w[3] - w[1];
    scale.m[5] = w[1];
    toDesign = scale.After(toSquare);
    blackOutside = w[0] < 0 || w[1] < 0 || w[2] > whole[2] || w[3] > whole[3];
    return true;
}

void PerspectiveWarp::Sample(int x, int y, unsigned char* rgb) const
{
    const double* g = toDesign.m;
    const double px = x + 0.5, py = y + 0.5;
    const double inv = 1 / (g[6] * px + g[7] * py + g[8]);
    const double u = (g[0] * px + g[1] * py + g[2]) * inv;
    const double v = (g[3] * px + g[4] * py + g[5]) * inv;
    SampleAt(float(u), float(v), Lod(u, v, inv), rgb);
}

void PerspectiveWarp::ComposeRow(const unsigned char* take, int y, int x0, int x1,
                                 unsigned char* outRow) const
{
    const double* g = toDesign.m;
    const double py = y + 0.5;
    // The footprint changes slowly along a row: its level is worked out once
    // every few pixels.
    constexpr int kLodEvery = 8;
    float lod = 0;
    int lodAt = x0 - kLodEvery;
    for (int x = x0; x < x1; ++x) {
        if (!take[x - x0])
            continue;
        const double px = x + 0.5;
        const double inv = 1 / (g[6] * px + g[7] * py + g[8]);
        const double u = (g[0] * px + g[1] * py + g[2]) * inv;
        const double v = (g[3] * px + g[4] * py + g[5]) * inv;
        if (x - lodAt >= kLodEvery) {
            lod = Lod(u, v, inv);
            lodAt = x;
        }
        SampleAt(float(u), float(v), lod, outRow + 3 * x);
    }
}

float PerspectiveWarp::Lod(double u, double v, double inv) const
{
    // The footprint of one template pixel on the design: the Jacobian's columns.
    const double* g = toDesign.m;
    const double dux = (g[0] - u * g[6]) * inv, dvx = (g[3] - v * g[6]) * inv;
    const double duy = (g[1] - u * g[7]) * inv, dvy = (g[4] - v * g[7]) * inv;
    const double footprint2 = std::max(dux * dux + dvx * dvx, duy * duy + dvy * dvy);
    if (footprint2 <= 1)
        return 0;
    return std::min(0.5f * std::log2(float(footprint2)), float(levels.size() - 1));
}

void PerspectiveWarp::SampleAt(float u, float v, float lod, unsigned char* rgb) const
{
    std::uint32_t a[3];
    const Level& base = levels[0];
    if (blackOutside && (u < 0 || v < 0 || u > base.width || v > base.height)) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    if (lod <= 0 || levels.size() == 1) {
        Bilinear(base.rgb, base.width, base.height, u, v, a);
        for (int k = 0; k < 3; ++k)
            rgb[k] = static_cast<unsigned char>((a[k] + 32768) >> 16);
        return;
    }
    const int fine = std::min(int(lod), int(levels.size()) - 2);
    const std::uint32_t t = std::uint32_t((lod - fine) * 256);
    std::uint32_t b[3];
    const Level& f = levels[fine];
    const Level& c = levels[fine + 1];
    Bilinear(f.rgb, f.width, f.height, u * f.scaleX, v * f.scaleY, a);
    Bilinear(c.rgb, c.width, c.height, u * c.scaleX, v * c.scaleY, b);
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<unsigned char>(
            ((a[k] >> 8) * (256 - t) + (b[k] >> 8) * t + 32768) >> 16);
}
