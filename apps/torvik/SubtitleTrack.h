#pragma once

// The subtitles of the input, carried into a video output beside the
// rendered picture: each subtitle stream is copied as it is when the
// container takes its codec, text subtitles are converted to the
// container's own text format (mov_text in .mp4 and .mov, WebVTT in
// .webm), and what neither can be is left out and named. Only the cues of
// the rendered stretch of time are carried, on the picture's clock.

#include "Ffmpeg.h"
#include "OutputTarget.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace torvik::cli {

class SubtitleTrack {
  public:
    // Adds an output stream to the container (before its header is
    // written) for every subtitle stream of the file it can hold; `from`
    // is where the output's first frame lies on the file's clock, in
    // seconds.
    SubtitleTrack(const std::filesystem::path& path, double from, AVFormatContext* container, OutputKind kind);
    ~SubtitleTrack();
    SubtitleTrack(const SubtitleTrack&) = delete;
    SubtitleTrack& operator=(const SubtitleTrack&) = delete;

    bool empty() const { return streams_.empty(); }
    // The streams left out, and why.
    const std::vector<std::string>& dropped() const { return dropped_; }

    // The first frame written is shown at `from` on the input's clock (its
    // own time, which a variable rate does not let the caller work out).
    void begin(double from);
    // Write the cues that start before this many seconds of the output.
    void writeUntil(double seconds);
    // Write the rest that start before the output's end, cut to it.
    void finish(double seconds);

  private:
    struct Stream;
    void carry(Stream& stream, AVPacket& packet, double end);

    std::string name_;
    AVFormatContext* container_;
    InputContext input_;
    PacketPtr packet_;
    bool pending_ = false; // packet_ holds a packet not yet carried
    bool ended_ = false;
    double from_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<std::string> dropped_;
};

} // namespace torvik::cli
