#pragma once

// The times of a clip's frames: the span its video covers, read from its
// packets, and its frames conformed to a constant rate on request.

#include "Frame.h"
#include "MediaInput.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace torvik::cli {

// From the first frame's time to the end of the last frame, in seconds on
// the file's clock, and the frames in between; all 0 when the file holds no
// video that can be read.
struct VideoSpan {
    double start = 0;
    double end = 0;
    std::int64_t frames = 0;
};

// Read from the video's packets without decoding them.
VideoSpan videoSpan(const std::filesystem::path& path);

// A clip's frames at a constant rate, as many as its span holds: each
// moment of the rate shows the frame the clip shows then (the last one whose
// time is at most half a frame after it), so frames closer together than the
// rate are dropped and frames further apart repeated.
class ConformedFrames {
  public:
    ConformedFrames(std::shared_ptr<MediaInput> input, AVRational rate, std::int64_t frames);

    // The next frame, without a time of its own; nothing after the last.
    std::optional<Frame> next();

    // Frames of the clip never shown, and moments that show the frame of
    // the moment before, so far.
    std::int64_t dropped() const { return dropped_; }
    std::int64_t repeated() const { return repeated_; }

  private:
    double secondsOf(const Frame& frame) const;

    std::shared_ptr<MediaInput> input_;
    AVRational rate_;
    std::int64_t frames_;
    std::int64_t produced_ = 0;
    double first_ = 0;
    double lastSeconds_ = 0;
    std::optional<Frame> current_;
    bool currentShown_ = false;
    std::optional<Frame> pending_;
    std::int64_t dropped_ = 0;
    std::int64_t repeated_ = 0;
};

// The number of frames of a span at a constant rate, at least 1.
std::int64_t conformedFrames(const VideoSpan& span, AVRational rate);

} // namespace torvik::cli
