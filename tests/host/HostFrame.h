#pragma once

// A host frame record with real source and destination frames and an
// optional settings handle, as a host sets one up for an execute call.

#include "effect/KeyTrack.h"
#include "host/HostRecords.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace torvik::testing {

// The byte every destination starts with, to see whether anything wrote it.
constexpr std::uint8_t untouched = 0xA5;

class HostFrame {
  public:
    HostFrame(int width, int height)
        : source(std::size_t(width) * std::size_t(height) * 4, 0x80),
          destination(std::size_t(width) * std::size_t(height) * 4, untouched)
    {
        sourceMap.right = width;
        sourceMap.bottom = height;
        sourceMap.pixels = source.data();
        destinationMap = sourceMap;
        destinationMap.pixels = destination.data();
        record.sourceMap = &sourceHandle;
        record.destinationMap = &destinationHandle;
        record.frameCount = 100;
    }
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    // Give the record a settings handle holding the track.
    void useSettings(const KeyTrack& track)
    {
        settings = track.bytes;
        settingsBlock = settings.data();
        record.settingsHandle = &settingsBlock;
    }

    bool destinationUntouched() const
    {
        return std::all_of(destination.begin(), destination.end(), [](std::uint8_t b) { return b == untouched; });
    }

    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> destination;
    PixelMap sourceMap;
    PixelMap destinationMap;
    PixelMap* sourceHandle = &sourceMap;
    PixelMap* destinationHandle = &destinationMap;
    std::array<std::uint8_t, KeyTrack::size> settings{};
    std::uint8_t* settingsBlock = nullptr;
    HostFrameRecord record;
    HostFrameRecord* recordHandle = &record;
};

} // namespace torvik::testing
