#include "compose/screen_fit.h"

#include <cmath>

namespace {
double SideLength(const KeyQuad& q, int s)
{
    const int e = (s + 1) % 4;
    return std::hypot(q.x[e] - q.x[s], q.y[e] - q.y[s]);
}

// How much side s faces up: its outward normal's upward part.
double FacingUp(const KeyQuad& q, int s)
{
    const int e = (s + 1) % 4;
    return (q.x[e] - q.x[s]) / SideLength(q, s);
}

// Width over height with picture side `turn` as the top.
double AspectTurned(const KeyQuad& q, int turn)
{
    const double across = SideLength(q, turn) + SideLength(q, (turn + 2) % 4);
    const double down = SideLength(q, (turn + 1) % 4) + SideLength(q, (turn + 3) % 4);
    return across / down;
}
}  // namespace

const char* UpName(Up up)
{
    switch (up) {
    case Up::Auto:
        return "auto";
    case Up::Top:
        return "top";
    case Up::Right:
        return "right";
    case Up::Bottom:
        return "bottom";
    case Up::Left:
        return "left";
    }
    return "";
}

ScreenFit FitScreen(const KeyQuad& quad, int designWidth, int designHeight, Up up, Fit fit)
{
    int turn = 0;
    if (up == Up::Auto) {
        const double design = double(designWidth) / designHeight;
        const double asIs = std::fabs(std::log(AspectTurned(quad, 0) / design));
        const double turned = std::fabs(std::log(AspectTurned(quad, 1) / design));
        if (turned + std::log(1.1) < asIs)
            turn = FacingUp(quad, 1) >= FacingUp(quad, 3) ? 1 : 3;
    } else {
        turn = int(up) - int(Up::Top);
    }
    ScreenFit result;
    result.up = Up(int(Up::Top) + turn);
    result.quad = quad;
    for (int c = 0; c < 4; ++c) {
        result.quad.x[c] = quad.x[(c + turn) % 4];
        result.quad.y[c] = quad.y[(c + turn) % 4];
    }
    result.aspect = AspectTurned(quad, turn);
    const double w = designWidth, h = designHeight, s = result.aspect;
    double* window = result.window;
    window[2] = w;
    window[3] = h;
    // Cover cuts the design's longer way to the screen's shape; Contain
    // widens the window the other way.
    const bool wider = w / h > s;
    if (fit == Fit::Cover && wider) {
        window[0] = (w - h * s) / 2;
        window[2] = window[0] + h * s;
    } else if (fit == Fit::Cover) {
        window[1] = (h - w / s) / 2;
        window[3] = window[1] + w / s;
    } else if (fit == Fit::Contain && wider) {
        window[1] = (h - w / s) / 2;
        window[3] = window[1] + w / s;
    } else if (fit == Fit::Contain) {
        window[0] = (w - h * s) / 2;
        window[2] = window[0] + h * s;
    }
    return result;
}
