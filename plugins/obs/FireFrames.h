#pragma once

// The fire as the OBS filter runs it: the settings a user made, and the
// simulation that every frame of one source goes through, one step a frame
// of OBS's, in order. Frames go through the execute path exactly as the
// frei0r plug-in sends them (the same track, the same frame numbers, the
// same laying over the picture), so the same source frames give the same
// bytes.

#include "effect/FilterParameters.h"
#include "effect/KeyTrack.h"
#include "host/ExecutePath.h"
#include "host/FrameRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace torvik::obs {

struct FireSettings {
    FilterParameters values = defaultParameters();
    // Whether the fire is laid over the picture, or given alone.
    bool overPicture = true;
    // A parameter file's track, its keys fitted to loopFrames; it drives
    // every parameter while it is loaded.
    std::optional<KeyTrack> fileTrack;
    // The frames the file's keys are played along before they start again.
    std::int32_t loopFrames = 1;
};

// One frame goes in through nextPicture and comes out of render, so that a
// host converts its frames straight into the renderer's buffers and out of
// them. Pictures are the renderer's: width × height × 4 bytes (blue, green,
// red, alpha), bottom-up.
class FireFrames {
  public:
    // Where the next frame's picture goes. A size other than the previous
    // frame's starts the fire anew.
    std::span<std::uint8_t> nextPicture(int width, int height);

    // Burns the picture handed in; the frame with the fire (or the picture
    // as it came, when it could not be rendered), valid until nextPicture.
    std::span<std::uint8_t> render(const FireSettings& settings);

    // The next frame starts the fire anew, as on the first frame.
    void restart();

    // The frame number the next frame gets.
    std::int32_t nextFrame() const { return frameNumber; }

  private:
    std::unique_ptr<OwningFrameRecord> frame;
    std::unique_ptr<ExecutePath> path;
    std::int32_t frameNumber = 0;
    bool failureReported = false;
};

} // namespace torvik::obs
