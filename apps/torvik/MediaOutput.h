#pragma once

// Writes rendered frames (bottom-up, blue, green, red, alpha) to a video,
// a GIF, a PNG or a sequence of PNGs with the FFmpeg libraries, with the
// input's sound, subtitles, metadata, colour properties, depth and pixel
// shape. Nothing appears under
// the output's name until finish(): the frames go to a temporary file (or
// folder) beside it, which finish() puts in place and which is removed if
// the output is dropped unfinished.

#include "AudioTrack.h"
#include "Ffmpeg.h"
#include "Frame.h"
#include "MediaInput.h"
#include "MediaMetadata.h"
#include "OutputTarget.h"
#include "SubtitleTrack.h"
#include "Temporaries.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvik::cli {

// What to do with an odd width or height that the encoder cannot take.
enum class EvenSize { refuse, pad, crop };

struct OutputOptions {
    AVRational frameRate{25, 1};
    AVRational sampleAspect{1, 1};
    // As the input declares them; what is unspecified follows the size.
    ColourProperties colour;
    // Bits a channel of the picture under the fire: above 8, the frames
    // carry it at 16 bits (Frame::deep), and an encoder that can keep more
    // than 8 bits is fed that.
    int depth = 8;
    // Tags, timecode, turn and field order, kept where the format can.
    MediaMetadata metadata;
    // 0 (best) to 51 (smallest), the one scale of every lossy encoder; none
    // for the encoder's own default.
    std::optional<int> quality;
    EvenSize evenSize = EvenSize::refuse;
    // The number of a sequence's first file.
    std::int64_t firstNumber = 0;
    std::optional<AudioSource> audio;
    // The file and time whose subtitle streams are carried, as for sound.
    std::optional<AudioSource> subtitles;
    bool overwrite = false;
    // The frames carry their times in this time base, and a video file
    // keeps them (from the first frame's on); unset (0/1): one frame of
    // the rate each. The sound then starts at the first frame's time.
    AVRational timeBase{0, 1};
};

// The highest --quality.
inline constexpr int worstQuality = 51;

class MediaOutput {
  public:
    // Refuses an existing output unless overwrite is set.
    MediaOutput(const OutputTarget& target, int width, int height, const OutputOptions& options);
    MediaOutput(const OutputTarget& target, int width, int height, AVRational frameRate, bool overwrite);
    MediaOutput(const MediaOutput&) = delete;
    MediaOutput& operator=(const MediaOutput&) = delete;
    ~MediaOutput();

    void write(const Frame& frame);
    // Flush the encoder and put the output in place.
    void finish();

    // The picture size the encoder writes.
    int encodedWidth() const { return encodedWidth_; }
    int encodedHeight() const { return encodedHeight_; }
    // Bits a channel the encoder is fed from the picture: 8, or more for a
    // deep picture where the encoder keeps it.
    int writtenDepth() const { return deep_ ? codecOf(target_).deepBits : 8; }
    // What of the input's metadata the output cannot hold, for a warning.
    const std::vector<std::string>& dropped() const { return dropped_; }
    bool hasAudio() const { return audio_ != nullptr && !audio_->empty(); }
    // How long the frames written so far last, and whether they are
    // unevenly spaced.
    double writtenSeconds() const;
    bool variableRate() const { return longestStep_ - shortestStep_ > 1; }

  private:
    class Palette;

    void openContainer();
    void openEncoder();
    AVColorSpace setColour(AVCodecContext& c) const;
    void setQuality(AVCodecContext& c) const;
    void openPicture(AVColorSpace matrix);
    void convert(const Frame& frame);
    void convertDeep(const Frame& frame);
    void encode(const AVFrame* frame);
    void writePacket(AVPacket& packet);
    void release();

    OutputTarget target_;
    int width_;
    int height_;
    int encodedWidth_;
    int encodedHeight_;
    OutputOptions options_;
    bool deep_ = false;
    std::vector<std::string> dropped_;
    // A frame's picture at 8 or 16 bits, where it came in the other depth.
    std::vector<std::uint8_t> narrowed_;
    std::vector<std::uint16_t> widened_;
    bool headerWritten_ = false;
    bool trailerWritten_ = false;
    std::int64_t framesWritten_ = 0;
    // Frames are written at their own times: the first frame's, and the
    // last frame's time and length, in the encoder's time base (which is
    // theirs), with how long each frame still in the encoder lasts.
    bool timed_ = false;
    std::optional<std::int64_t> firstTime_;
    std::int64_t lastPts_ = -1;
    std::int64_t lastDuration_ = 0;
    std::int64_t shortestStep_ = 0;
    std::int64_t longestStep_ = 0;
    std::map<std::int64_t, std::int64_t> durations_;
    std::optional<std::int64_t> lastDts_; // on the container's clock

    // Where the output is written until it is complete: a file, or the
    // folder of a sequence.
    std::optional<TemporaryFile> file_;
    std::optional<SequenceFolder> frames_;
    std::vector<std::uint8_t> lastPicture_; // a single PNG's bytes

    AVFormatContext* container_ = nullptr;
    AVStream* stream_ = nullptr;
    CodecContext encoder_;
    FramePtr picture_;
    PacketPtr packet_;
    Scaler scaler_;
    std::unique_ptr<Palette> palette_;
    std::unique_ptr<AudioTrack> audio_;
    std::unique_ptr<SubtitleTrack> subtitles_;
};

} // namespace torvik::cli
