#include "compose/red_share.h"

#include <algorithm>

#include "compose/key_colour.h"

namespace {
// A mix must reproduce the pixel within this distance (RGB, squared): noise
// and JPEG ringing pass, a colour of its own does not.
constexpr float kMaxResidual2 = 3 * 14.0f * 14.0f;
// A surround this close to the key colour says nothing about the share.
constexpr float kMinContrast2 = 60.0f * 60.0f;
}  // namespace

RedShare RedShareAt(const unsigned char* rgb, int width, int height, int x, int y)
{
    RedShare result;
    const unsigned char* c = rgb + (std::size_t(y) * width + x) * 3;
    if (KeyMask(c[0], c[1], c[2])) {
        result.share = 1;
        for (int k = 0; k < 3; ++k)
            result.key[k] = c[k];
        return result;
    }
    const int x0 = std::max(x - 2, 0), x1 = std::min(x + 2, width - 1);
    const int y0 = std::max(y - 2, 0), y1 = std::min(y + 2, height - 1);
    float sum[3] = {0, 0, 0};
    int keys = 0;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            const unsigned char* p = rgb + (std::size_t(j) * width + i) * 3;
            if (KeyMask(p[0], p[1], p[2])) {
                for (int k = 0; k < 3; ++k)
                    sum[k] += p[k];
                ++keys;
            }
        }
    if (keys == 0)
        return result;
    for (int k = 0; k < 3; ++k)
        result.key[k] = sum[k] / keys;
    const float* key = result.key;
    float best = -1;
    for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
            const unsigned char* s = rgb + (std::size_t(j) * width + i) * 3;
            if ((i == x && j == y) || KeyMask(s[0], s[1], s[2]))
                continue;
            float ks[3], cs[3], dot = 0, norm = 0;
            for (int k = 0; k < 3; ++k) {
                ks[k] = key[k] - s[k];
                cs[k] = float(c[k]) - s[k];
                dot += ks[k] * cs[k];
                norm += ks[k] * ks[k];
            }
            if (norm < kMinContrast2)
                continue;
            const float share = std::clamp(dot / norm, 0.0f, 1.0f);
            float residual = 0;
            for (int k = 0; k < 3; ++k) {
                const float r = cs[k] - share * ks[k];
                residual += r * r;
            }
            if (residual <= kMaxResidual2 && share > best)
                best = share;
        }
    result.share = std::max(best, 0.0f);
    return result;
}
