#pragma once

// Frames from a video file, a single image or an image sequence (a name
// with a %d pattern such as shot_%04d.png), decoded with the FFmpeg
// libraries and delivered bottom-up in blue, green, red, alpha. A source
// without alpha is delivered opaque.

#include "Ffmpeg.h"
#include "Frame.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>

namespace torvik::cli {

class MediaInput {
  public:
    // Opens the file and decodes its first frame, so that its size is
    // known; a file that holds no picture fails here. Frames are delivered
    // in the given size, or in the first frame's when it is 0 × 0.
    explicit MediaInput(const std::filesystem::path& path, int width = 0, int height = 0);

    // The frames of a file's video, counted from its packets without
    // decoding them, for files whose header does not say.
    static std::int64_t countFrames(const std::filesystem::path& path);

    int width() const { return width_; }
    int height() const { return height_; }
    // Frames per second, as a fraction; 25 when the file does not say.
    AVRational frameRate() const { return frameRate_; }
    // Frames the file says it holds, 0 when it does not say.
    std::int64_t frameCountHint() const { return frameCountHint_; }
    // One picture only: an image, or a video of one frame.
    bool isStill();

    // The next frame, scaled to the first frame's size if the size changes
    // midway; nothing at the end.
    std::optional<Frame> read();

  private:
    bool decodeNext();
    Frame convert();

    std::filesystem::path path_;
    InputContext format_;
    CodecContext decoder_;
    PacketPtr packet_;
    FramePtr decoded_;
    Scaler scaler_;
    int stream_ = -1;
    int width_ = 0;
    int height_ = 0;
    AVRational frameRate_{25, 1};
    std::int64_t frameCountHint_ = 0;
    bool draining_ = false;
    bool ended_ = false;
    // Frames decoded ahead of read(): the first one, to learn the size, and
    // a second one, to tell a still from a clip.
    std::deque<Frame> ahead_;
};

} // namespace torvik::cli
