#pragma once

// Conversions the stages share. A track or a host can hand the renderer any
// float, so a value that does not fit an int becomes the nearest int (NaN 0)
// instead of undefined behaviour; every value that fits truncates toward
// zero as a plain conversion does.

#include <cfloat>
#include <cmath>
#include <limits>

// Every float and double operation must round to its own type, as the
// frames are defined: a build whose arithmetic keeps excess precision (x87,
// 32-bit x86's default) would give other bytes without a word.
static_assert(FLT_EVAL_METHOD == 0,
              "this build keeps excess floating-point precision (FLT_EVAL_METHOD is not 0); its frames would differ: "
              "build for a processor with IEEE single and double arithmetic, such as x86-64 or arm64");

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
