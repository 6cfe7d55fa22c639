#pragma once

// The burn from one scene into the next: the effect's transitions run on
// the picture that goes (or comes), the other lies under it, and the
// transition's progress is the phase. Shapes and directions that burn a
// picture away (Blend, Gate, Page towards 3 to 6) burn the outgoing scene
// away; those that build a picture up (Hole, Page towards 0 to 2 and 7) build
// the incoming scene up, so every one leads from the first to the second.

#include "FireFrames.h"

#include <cstdint>
#include <span>
#include <vector>

namespace torvik::obs {

// Whether a transition's shape and direction burn their picture away as the
// phase grows, rather than build it up.
bool burnsAway(const FilterParameters& parameters);

// The phase of a progress from 0 to 1, within 1 to 254: at either end the
// effect gives the whole picture or nothing, so the ends are the scenes
// themselves.
std::uint8_t phaseOf(float progress);

class BurnFrames {
  public:
    // One frame of the transition from outgoing to incoming (the renderer's
    // pictures, width × height), as the renderer's picture. Frames go in
    // order; restart starts a new transition.
    std::span<const std::uint8_t> render(std::span<const std::uint8_t> outgoing, std::span<const std::uint8_t> incoming,
                                         int width, int height, float progress, const FilterParameters& parameters);

    void restart() { fire.restart(); }

  private:
    FireFrames fire;
    std::vector<std::uint8_t> output;
};

} // namespace torvik::obs
