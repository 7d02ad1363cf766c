/*
 * Keeps a histogram per measured value, so a median takes one walk over 256 counts, however many
 * pixels were added. Settle has to come after the last Add and before Apply.
 */
#include "compose/key_light.h"

#include <algorithm>
#include <cmath>

namespace {
int Median(const long counts[256])
{
    long total = 0;
    for (int i = 0; i < 256; ++i)
        total += counts[i];
    long seen = 0;
    for (int i = 0; i < 256; ++i)
        if ((seen += counts[i]) * 2 >= total)
            return i;
    return 0;
}
}  // namespace

void KeyLight::Add(const unsigned char* rgb)
{
    ++reds[rgb[0]];
    ++whites[std::min(rgb[1], rgb[2])];
}

void KeyLight::Settle()
{
    // The limits keep both divisors in Apply above zero, even when no pixel was counted and the
    // medians are 0.
    red = float(std::max(Median(reds), 1));
    white = float(std::min(Median(whites), 254));
}

void KeyLight::Apply(const unsigned char* rgb, unsigned char* out) const
{
    const float h = std::max(0.0f, (std::min(rgb[1], rgb[2]) - white) / (255 - white));
    const float s = std::max(0.0f, (red - rgb[0]) / red);
    // With white 5 and red 240, a pixel (180, 130, 130) has h = 0.5 and s = 0.25, so a design
    // value of 200 becomes 0.375 * 200 + 127.5, rounded to 203.
    const float keep = (1 - h) * (1 - s);
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<unsigned char>(std::clamp(std::lround(keep * out[k] + h * 255), 0L, 255L));
}
