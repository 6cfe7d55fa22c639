#pragma once

// How a host sets up a host frame record for an execute call: a pixel map
// over each whole frame, the handles the record reaches them by, and the
// record. Every host (the command line, the frei0r plug-in, the settings
// dialog's preview, the tests and fuzzers) builds its records here, so that
// none of them can leave a field of a map unset.
//
// The module's frames hold 4 bytes a pixel (blue, green, red, alpha) with
// row 0 at the bottom of the picture and rows exactly the width apart.
// frei0r hosts and PNG files hold the mirror image of that: rows top-down,
// in red, green, blue, alpha.

#include "effect/KeyTrack.h"
#include "host/HostRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace torvik {

// A map over a whole frame of width × height pixels at pixels.
PixelMap frameMap(int width, int height, std::uint8_t* pixels);

// A map over a whole frame of width × height pixels stored top-down from
// firstByte, as frei0r hosts and PNG files hold them: row 0, the bottom of
// the picture, is the last in memory.
PixelMap topDownFrameMap(int width, int height, std::uint8_t* firstByte);

// Bytes in a frame of width × height pixels.
std::size_t frameBytes(int width, int height);

// Copies a frame of width × height pixels from one row order and channel
// order to the other: top-down red, green, blue, alpha becomes bottom-up
// blue, green, red, alpha, and back. from and to each hold frameBytes and
// do not overlap.
void flipRowsSwapRedBlue(const std::uint8_t* from, std::uint8_t* to, int width, int height);

// A record whose source and destination maps are its own. It points into
// itself, so it is neither copied nor moved.
struct FrameRecord {
    FrameRecord();
    FrameRecord(const FrameRecord&) = delete;
    FrameRecord& operator=(const FrameRecord&) = delete;

    void setSource(int width, int height, std::uint8_t* pixels) { sourceMap = frameMap(width, height, pixels); }
    void setDestination(int width, int height, std::uint8_t* pixels)
    {
        destinationMap = frameMap(width, height, pixels);
    }
    // Frames stored top-down, each from its first byte.
    void setTopDownFrames(int width, int height, const std::uint8_t* source, std::uint8_t* destination)
    {
        // The renderer never writes through the source map.
        sourceMap = topDownFrameMap(width, height, const_cast<std::uint8_t*>(source));
        destinationMap = topDownFrameMap(width, height, destination);
    }

    PixelMap sourceMap;
    PixelMap destinationMap;
    PixelMap* sourceHandle = &sourceMap;
    PixelMap* destinationHandle = &destinationMap;
    HostFrameRecord record;
    // What xFilter takes.
    HostFrameRecord* recordHandle = &record;
};

// A record with frames and a settings block of its own, as the frei0r
// plug-in, the tests and the fuzzers keep one. Field rendering draws twice
// the map's rows, so with field flags the frames hold that many.
struct OwningFrameRecord : FrameRecord {
    OwningFrameRecord(int width, int height, std::int16_t fieldFlags = 0);

    // Copies the track into the settings block, and hands the record that.
    void useSettings(std::span<const std::uint8_t, KeyTrack::size> track);
    void useSettings(const KeyTrack& track) { useSettings(track.bytes); }

    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> destination;
    std::array<std::uint8_t, KeyTrack::size> settings{};
    std::uint8_t* settingsBlock = nullptr;
};

} // namespace torvik
