#pragma once

#include "effect/KeyTrack.h"

#include <cstdint>
#include <vector>

namespace torvik::testing {

// A track of the defaults with keys at the given frames; the key set at the
// k-th frame holds density k, so each key's values can be told apart.
inline KeyTrack trackWithKeys(const std::vector<std::int32_t>& frames)
{
    FilterParameters p = defaultParameters();
    KeyTrack track = makeTrack(p);
    int k = 0;
    for (std::int32_t frame : frames) {
        p.density = std::uint8_t(k++);
        setKey(track, frame, p);
    }
    return track;
}

inline std::vector<std::int32_t> keyFrames(const KeyTrack& track)
{
    std::vector<std::int32_t> frames;
    for (int i = 0; i < track.usedKeys(); ++i)
        frames.push_back(track.keyFrame(i));
    return frames;
}

} // namespace torvik::testing
