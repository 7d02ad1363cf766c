#pragma once

// The template's own light on a screen, laid over the design: glare mixes
// the key red with white, shade darkens it. Measured against the screen's
// typical key red: kr, the median red of its key pixels, and kw, the median
// of their smaller of green and blue. For a screen pixel (r, g, b):
//   highlight h = max(0, (min(g, b) - kw) / (255 - kw)),
//   shade     s = max(0, (kr - r) / kr),
// and the design's colour d becomes (1 - h) * (1 - s) * d + h * 255, rounded.
class KeyLight {
public:
    // Counts one key pixel of the screen.
    void Add(const unsigned char* rgb);
    // After the key pixels: fixes kr and kw.
    void Settle();
    // `out` holds the design at a screen pixel whose template colour is `rgb`.
    void Apply(const unsigned char* rgb, unsigned char* out) const;

private:
    long reds[256] = {};
    long whites[256] = {};
    float red = 255;
    float white = 0;
};
