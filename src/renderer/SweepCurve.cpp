#include "renderer/SweepCurve.h"

#include "renderer/Numbers.h"

#include <cmath>

namespace torvik {

namespace {

// The largest of three, by the same two comparisons everywhere.
float largestOf(float first, float second, float third)
{
    const float larger = first > second ? first : second;
    return larger > third ? larger : third;
}

} // namespace

int sweepPosition(int i, float x, int w, int h, int kind)
{
    if (kind < 0 || kind > 7)
        return 0;

    const float e = float(i) / float(w);
    const float m = float(h) / 5.0f;
    // One and a fifth slow waves along the edge, a raised bulge in the middle
    // and a fine ripple of 50 / 2π periods.
    const double slowWave = std::sin(double(e * 7.5398208f));
    const double secondWave = std::sin(double(e * 6.283184f + 3.141592f));
    const double ripple = std::cos(double(float(i) / (float(w) / 50.0f)));
    float c = float(1.0 - std::cos(double(e * 6.283184f)));
    const float q = x * x;

    if (kind == 2 || kind == 6) {
        // Along the rows the waves are half as deep and the bulge spans the
        // whole extent.
        const float u = float(slowWave / 2.0);
        const float v = float(secondWave / 2.0) * q;
        const float ripples = float(ripple / 2.0);
        c = c * q;
        const float s = largestOf(u, v, c) * m - m + (m / 35.0f) * ripples;
        const int t = truncToInt((float(w) + m) * x + s + 0.5f);
        if (t < 0)
            return -1;
        if (t >= w)
            return -2;
        return t;
    }

    const float u = float(slowWave);
    const float v = float(secondWave) * q;
    const float ripples = float(ripple);
    if (i < (w >> 2) || i > w - (w >> 2))
        c = 0.0f;
    else
        c = c * q;
    const float s = largestOf(u, v, c) * m - m + (m / 35.0f) * ripples;

    float position;
    switch (kind) {
    case 0:
    case 4:
        position = (float(h) + m) * x + s + 0.5f;
        break;
    case 1:
    case 5:
        position = (float(2 * h) + m) * x + s - (1.0f - e) * float(h) + 0.5f;
        break;
    default: // 3 and 7: tilted the other way
        position = (float(2 * h) + m) * x + s - e * float(h) + 0.5f;
        break;
    }
    const int t = truncToInt(position);
    if (t < 0)
        return -1;
    if (t >= h)
        return -2;
    return t;
}

float wobble(float angle, float p)
{
    const float lobes6 = float(0.92 + std::sin(double(6.0f * angle)) / 13.0);
    const float lobes5 = float(double(p) * (0.9 + std::sin(double(5.0f * angle)) / 9.0));
    const float lobes4 = float(0.5 + std::cos(double(4.0f * angle)) / 2.0);
    return largestOf(lobes6, lobes5, lobes4);
}

} // namespace torvik
