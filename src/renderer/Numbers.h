#pragma once

// Conversions the stages share. A track or a host can hand the renderer any
// float, so a value that does not fit an int becomes the nearest int (NaN 0)
// instead of undefined behaviour; every value that fits truncates toward
// zero as a plain conversion does.

#include <cmath>
#include <limits>

namespace torvik {

inline int truncToInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace torvik
