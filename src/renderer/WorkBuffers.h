#pragma once

// The planes that carry the fire from one frame to the next, each laid out
// as PlaneGeometry says.

#include <cstdint>
#include <span>
#include <vector>

namespace torvik {

using Plane = std::vector<std::uint8_t>;

struct WorkBuffers {
    // The frame size the planes were made for; 0 × 0 while there are none.
    int width = 0;
    int height = 0;

    Plane maskPlane;    // where flames are born, rebuilt every frame
    Plane heatPlane;    // the heat field, 0 cold
    Plane dropletPlane; // falling drops
    // The thinned copy of the mask that In spawns on, made by the renderer
    // when first needed (empty until then).
    Plane contourPlane;

    // Set whenever the planes are made anew; the next frame burns the
    // fire in from a fresh generator seed.
    bool warmUpPending = false;
    // Set when the birth places of the particles must be drawn again
    // (a new mask type, transition or phase; every new set of planes).
    bool reseedPending = false;
    // Whole fiftieths of a simulation step owed to the frames to come, for
    // velocities of 50 or less.
    int velocityAccumulator = 0;

    // Release the planes and make three zeroed ones for a frame size; the
    // accumulator restarts and a warm-up becomes pending. Returns false,
    // leaving no planes, when the size is not positive or memory runs out.
    bool reallocate(int newWidth, int newHeight);
    void release();

    // Whether planes of exactly this frame size are there to render with.
    bool fit(int frameWidth, int frameHeight) const;
};

} // namespace torvik
