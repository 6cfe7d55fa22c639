#pragma once

// The renderer's frames (rows bottom-up; blue, green, red, alpha) and the
// layout of PNG files and frei0r hosts (rows top-down; red, green, blue,
// alpha) are each other's mirror, so one conversion serves both ways.

#include "host/FrameRecord.h"

#include <cstdint>
#include <vector>

namespace torvik::testing {

inline std::vector<std::uint8_t> flipAndSwap(const std::vector<std::uint8_t>& frame, int width, int height)
{
    std::vector<std::uint8_t> out(frame.size());
    flipRowsSwapRedBlue(frame.data(), out.data(), width, height);
    return out;
}

} // namespace torvik::testing
