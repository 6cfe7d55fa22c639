#pragma once

// The source frames of a clip for the settings dialog's preview, which asks
// for any frame number in the preview's size. Frames are decoded in order
// and kept, scaled down, so that scrubbing back and playing the preview in a
// loop do not decode the clip again; a step back to a frame not kept
// decodes from the start.

#include "Frame.h"
#include "MediaInput.h"

#include "host/HostRecords.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace torvik::cli {

class SourceFrames {
  public:
    // Opens the clip, to learn how many frames it holds.
    explicit SourceFrames(std::filesystem::path input);

    // Frames in the clip: 1 for a still picture.
    std::int64_t frames() const { return frames_; }
    bool isStill() const { return still_; }
    AVRational frameRate() const { return frameRate_; }

    // The frame at a number in a size; past the end, the last frame. Null
    // when the clip yields none.
    const Frame* frame(std::int64_t number, int width, int height);

    // The host callback: copies the frame into the map, whose pixels hold
    // the bounds' size, and leaves the bounds as they are. data is a
    // SourceFrames. A frame that cannot be decoded leaves the map black.
    static void deliver(std::int32_t number, PixelMap** map, std::int32_t* bounds, void* data);

  private:
    std::filesystem::path input_;
    std::unique_ptr<MediaInput> decoder_;
    std::int64_t next_ = 0;
    std::int64_t frames_ = 0;
    bool still_ = false;
    AVRational frameRate_{25, 1};
    std::pair<int, int> size_{0, 0};
    std::map<std::int64_t, Frame> kept_;
    std::size_t keptBytes_ = 0;
};

} // namespace torvik::cli
