#pragma once

// The sound of the input, carried into a video output beside the rendered
// picture: each audio stream is copied as it is when the container takes its
// codec, else decoded and encoded again (AAC in .mp4 and .mov, Opus in
// .webm, FLAC in .mkv; in the nearest channel layout the encoder takes).
// Only the rendered stretch of time is carried, on the picture's clock, so
// that sound and picture stay together; a copied stream keeps the priming
// its input puts before the start, and has a time that goes back mended.

#include "Ffmpeg.h"
#include "OutputTarget.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace torvik::cli {

struct AudioSource {
    std::filesystem::path path;
    // Where the output's first frame lies on the input's clock, in seconds.
    double from = 0;
};

class AudioTrack {
  public:
    // Adds an output stream to the container (before its header is
    // written) for every audio stream of the source.
    AudioTrack(const AudioSource& source, AVFormatContext* container, OutputKind kind);
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    bool empty() const { return streams_.empty(); }

    // Where the output's first frame lies on the input's clock, in seconds,
    // once it is known; before any sound is written.
    void begin(double from);

    // Write the sound up to this many seconds of the output.
    void writeUntil(double seconds);
    // Write the rest up to the output's end, and flush the encoders.
    void finish(double seconds);

  private:
    struct Stream;
    std::unique_ptr<Stream> addStream(unsigned index, OutputKind kind);
    void openDecoder(Stream& stream, const AVCodec& codec);
    void openEncoder(Stream& stream, const AVCodec& codec);
    void openResampler(Stream& stream);
    bool readPacket();
    void carry(AVPacket& packet, double end);
    void mendTimestamps(Stream& stream, AVPacket& packet);
    [[noreturn]] void failedToWrite(const Stream& stream, int error) const;
    void encodeFrom(Stream& stream, AVFrame& frame, double end);
    void drainFifo(Stream& stream, bool all);
    void encode(Stream& stream, AVFrame* frame);

    std::string name_;
    AVFormatContext* container_;
    InputContext input_;
    PacketPtr packet_;
    FramePtr frame_;
    bool pending_ = false; // packet_ holds a packet not yet carried
    bool ended_ = false;
    double from_;
    std::vector<std::unique_ptr<Stream>> streams_;
};

} // namespace torvik::cli
