#pragma once

// Writes rendered frames (bottom-up, blue, green, red, alpha) to a video,
// a GIF, a PNG or a sequence of PNGs with the FFmpeg libraries. Nothing
// appears under the output's name until finish(): the frames go to a
// temporary file (or folder) beside it, which finish() renames into place
// and which is removed if the output is dropped unfinished.

#include "Ffmpeg.h"
#include "Frame.h"
#include "OutputTarget.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvik::cli {

class MediaOutput {
  public:
    // Refuses an existing output unless overwrite is set.
    MediaOutput(const OutputTarget& target, int width, int height, AVRational frameRate, bool overwrite);
    MediaOutput(const MediaOutput&) = delete;
    MediaOutput& operator=(const MediaOutput&) = delete;
    ~MediaOutput();

    void write(const Frame& frame);
    // Flush the encoder and put the output in place.
    void finish();

  private:
    void openContainer();
    void openEncoder();
    void encode(const AVFrame* frame);
    void writePacket(AVPacket& packet);
    void writeFile(const std::filesystem::path& path, const AVPacket& packet);
    void removeTemporary();

    OutputTarget target_;
    int width_;
    int height_;
    AVRational frameRate_;
    bool overwrite_;
    bool finished_ = false;
    std::int64_t framesWritten_ = 0;

    std::filesystem::path temporary_; // the file, or the folder of a sequence
    std::vector<std::filesystem::path> sequenceFiles_;
    std::vector<std::uint8_t> lastPicture_; // a single PNG's bytes

    AVFormatContext* container_ = nullptr;
    AVStream* stream_ = nullptr;
    CodecContext encoder_;
    FramePtr picture_;
    PacketPtr packet_;
    Scaler scaler_;
};

} // namespace torvik::cli
