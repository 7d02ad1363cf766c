/*
 * Works in three passes over the key box, grown by kReach and clipped to the image. The first
 * marks runs of key pixels together with their neighbours in the row, the second spreads those
 * marks up and down, and the third blends the marked pixels that are not key themselves. Pixel
 * colours and red shares are taken from `tmpl`, so a pixel already blended in `out` does not
 * affect the share of the next one.
 */
#include "compose/edge_smoothing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compose/key_colour.h"
#include "compose/red_share.h"

namespace {
constexpr int kReach = 2;  // an anti-aliased edge reaches two pixels out
// Below this the pixel is taken as the surround's own (noise, a faint glow).
constexpr float kMinShare = 0.03f;
}  // namespace

void SmoothKeyEdges(const unsigned char* tmpl, int width, int height, const KeyBox& box,
                    const DesignAt& designAt, unsigned char* out, unsigned char* alpha)
{
    if (box.Empty())
        return;
    const int left = std::max(box.left - kReach, 0);
    const int right = std::min(box.left + box.width + kReach, width);
    const int top = std::max(box.top - kReach, 0);
    const int bottom = std::min(box.top + box.height + kReach, height);
    const int w = right - left;
    // Key pixels of the band, then spread kReach pixels along rows and columns.
    std::vector<unsigned char> near(std::size_t(w) * (bottom - top));
    for (int y = top; y < bottom; ++y) {
        const unsigned char* row = tmpl + std::size_t(y) * width * 3;
        unsigned char* mask = near.data() + std::size_t(y - top) * w;
        // One fill a run of key pixels.
        for (int x = left; x < right; ++x) {
            const unsigned char* p = row + 3 * x;
            if (!KeyMask(p[0], p[1], p[2]))
                continue;
            const int start = x;
            // `p` moves along with `x`, and the bound is tested first, so p[3..5] is read while
            // the next pixel still lies in the band.
            while (x + 1 < right && KeyMask(p[3], p[4], p[5])) {
                ++x;
                p += 3;
            }
            // `x` is now the last key pixel of the run and `to` is exclusive: a run 10..12 marks
            // 8..14, unless the band cuts it.
            const int from = std::max(start - kReach, left), to = std::min(x + kReach + 1, right);
            std::fill(mask + (from - left), mask + (to - left), 1);
        }
    }
    // A second buffer is needed: spreading within `near` would carry marks on from rows that had
    // just received them, past kReach.
    std::vector<unsigned char> spread(near.size());
    for (int y = top; y < bottom; ++y) {
        unsigned char* to = spread.data() + std::size_t(y - top) * w;
        for (int j = std::max(y - kReach, top); j <= std::min(y + kReach, bottom - 1); ++j) {
            const unsigned char* from = near.data() + std::size_t(j - top) * w;
            for (int i = 0; i < w; ++i)
                to[i] |= from[i];
        }
    }
    unsigned char design[3];
    for (int y = top; y < bottom; ++y) {
        const unsigned char* mask = spread.data() + std::size_t(y - top) * w;
        for (int x = left; x < right; ++x) {
            const unsigned char* t = tmpl + (std::size_t(y) * width + x) * 3;
            if (!mask[x - left] || KeyMask(t[0], t[1], t[2]))
                continue;
            const RedShare red = RedShareAt(tmpl, width, height, x, y);
            if (red.share < kMinShare)
                continue;
            designAt(x, y, design);
            if (alpha)
                alpha[std::size_t(y) * width + x] =
                    static_cast<unsigned char>(std::lround(red.share * 255));
            unsigned char* o = out + (std::size_t(y) * width + x) * 3;
            // With template 120, share 0.5, key 240 and design 40 this gives 120 + 0.5 * (40 -
            // 240) = 20. The sum can leave 0..255, so it is clamped before the cast, which would
            // wrap.
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<unsigned char>(std::clamp(
                    std::lround(t[k] + red.share * (design[k] - red.key[k])), 0L, 255L));
        }
    }
}
