#pragma once

// A host frame record with real source and destination frames and an
// optional settings handle, as a host sets one up for an execute call.

#include "host/FrameRecord.h"

#include <algorithm>
#include <cstdint>

namespace torvik::testing {

// The byte every destination starts with, to see whether anything wrote it.
constexpr std::uint8_t untouched = 0xA5;

class HostFrame : public OwningFrameRecord {
  public:
    HostFrame(int width, int height) : OwningFrameRecord(width, height)
    {
        std::fill(source.begin(), source.end(), 0x80);
        std::fill(destination.begin(), destination.end(), untouched);
        record.frameCount = 100;
    }

    bool destinationUntouched() const
    {
        return std::all_of(destination.begin(), destination.end(), [](std::uint8_t b) { return b == untouched; });
    }
};

} // namespace torvik::testing
