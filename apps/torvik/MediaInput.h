#pragma once

// Frames from a video file, a single image or an image sequence (a name
// with a %d pattern such as shot_%04d.png), decoded with the FFmpeg
// libraries and delivered bottom-up in blue, green, red, alpha. A source
// without alpha is delivered opaque. YUV is turned into RGB with the matrix
// the stream declares (BT.709 for HD and BT.601 for smaller pictures when it
// declares none), and the stream's colour properties and pixel aspect are
// kept for the output.

#include "Ffmpeg.h"
#include "Frame.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvik::cli {

// Pictures larger than this many pixels are refused before anything of
// their size is allocated (about 8K; --max-pixels raises it): rendering
// needs tens of bytes a pixel, and a small file can claim a huge picture.
inline constexpr std::int64_t defaultMaxPixels = 40'000'000;

struct InputOptions {
    // Frames per second for pictures and sequences; 0/0 keeps the file's.
    AVRational frameRate{0, 0};
    std::int64_t maxPixels = defaultMaxPixels;
    // A picture deeper than 8 bits comes at 16 bits a channel as well
    // (Frame::deep), for an output that keeps its depth.
    bool keepDepth = false;
};

// How a stream's pictures are to be understood: the YUV matrix, primaries,
// transfer and range, each unspecified where the file does not say.
struct ColourProperties {
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};

// The matrix for YUV of this size when nothing says: BT.709 for HD, BT.601
// (SMPTE 170M) below it.
AVColorSpace defaultMatrix(int width, int height);

// Something wrong found while reading: frames that could not be decoded or
// came out damaged, counted from 0 in the order frames are delivered.
struct Damage {
    std::int64_t frame = 0;
    std::string what;
};

// The errors the FFmpeg libraries log for one input, gathered from
// whichever thread logs them. While it lives, a demuxer or decoder whose
// opaque pointer is this one has its errors kept here.
class LoggedErrors {
  public:
    LoggedErrors();
    ~LoggedErrors();
    LoggedErrors(const LoggedErrors&) = delete;
    LoggedErrors& operator=(const LoggedErrors&) = delete;

    void add(std::string_view text);
    // What was logged since the last call.
    std::vector<std::string> take();

  private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Opens a media file (or the pattern of a sequence) for reading: always as
// a file, whatever its name holds (a colon would otherwise pick a
// protocol), and only local files may be read on its behalf (a media file
// can name others: playlists, references). Its reads give up when a stop is
// asked for; what its demuxer logs as an error goes to `errors`, if
// given. `result` is FFmpeg's.
InputContext openInputFile(const std::filesystem::path& path, AVDictionary*& options, int& result,
                           LoggedErrors* errors = nullptr);

// Whether a name is a pattern of numbered files (one %d) rather than a file.
bool isFramePattern(const std::filesystem::path& path);

class MediaInput {
  public:
    // Opens the file and decodes its first frame, so that its size is
    // known; a file that holds no picture fails here, as does one that is
    // not a regular file or holds a picture above the pixel limit. Frames
    // are delivered in the given size, or in the first frame's when 0 × 0.
    explicit MediaInput(const std::filesystem::path& path, int width = 0, int height = 0,
                        const InputOptions& options = {});

    // The frames of a file's video, counted from its packets without
    // decoding them, for files whose header does not say.
    static std::int64_t countFrames(const std::filesystem::path& path);

    int width() const { return width_; }
    int height() const { return height_; }
    // Frames per second, as a fraction; 25 when the file does not say.
    AVRational frameRate() const { return frameRate_; }
    // Frames the file says it holds, 0 when it does not say.
    std::int64_t frameCountHint() const { return frameCountHint_; }
    // Frames the file says it holds, or its duration implies; 0 when it
    // says neither.
    std::int64_t declaredFrames() const { return declaredFrames_; }
    // One picture only: an image, or a video of one frame.
    bool isStill();
    // A numbered sequence of pictures, and the number of its first file.
    bool isSequence() const { return sequence_; }
    std::int64_t firstNumber() const { return firstNumber_; }
    // The first frame's colour properties, as the file declares them.
    ColourProperties colour() const { return colour_; }
    // Bits a channel of its pictures, as decoded (8 for most, 10 for
    // Main10 HEVC or ProRes).
    int bitDepth() const { return bitDepth_; }
    // Whether its pictures carry alpha.
    bool hasAlpha() const { return hasAlpha_; }
    // The shape of a pixel; 1:1 when the file does not say.
    AVRational sampleAspect() const { return sampleAspect_; }
    // When the first frame is shown, in seconds on the file's clock.
    double firstFrameSeconds() const { return firstFrameSeconds_; }
    // The time base of the frames' times.
    AVRational timeBase() const { return timeBase_; }
    const std::filesystem::path& path() const { return path_; }

    // The next frame, scaled to the first frame's size if the size changes
    // midway; nothing at the end.
    std::optional<Frame> read();
    // Passes over the next frame without converting it; false at the end.
    bool skip();

    // What went wrong so far, in order.
    const std::vector<Damage>& damage() const { return damage_; }

  private:
    std::filesystem::path openFile(const InputOptions& options);
    void openDecoder();
    void learnTiming(const InputOptions& options);
    void decodeFirst(const std::filesystem::path& first);
    void learnPicture();
    bool decodeNext();
    Frame convert();
    void scale(Scaler& scaler, AVPixelFormat to, std::uint8_t* topRow, int downStride);
    void noteDamage(std::string what);
    void noteLogged();

    std::filesystem::path path_;
    // Before the contexts that log to it, so that it outlives them.
    std::unique_ptr<LoggedErrors> logged_ = std::make_unique<LoggedErrors>();
    InputContext format_;
    CodecContext decoder_;
    PacketPtr packet_;
    FramePtr decoded_;
    Scaler scaler_;
    Scaler deepScaler_;
    bool keepDepth_ = false;
    int bitDepth_ = 8;
    int stream_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::int64_t maxPixels_ = defaultMaxPixels;
    AVRational frameRate_{25, 1};
    std::int64_t frameCountHint_ = 0;
    std::int64_t declaredFrames_ = 0;
    bool sequence_ = false;
    std::int64_t firstNumber_ = 0;
    ColourProperties colour_;
    AVRational sampleAspect_{1, 1};
    bool hasAlpha_ = false;
    double firstFrameSeconds_ = 0;
    AVRational timeBase_{1, 25};
    bool draining_ = false;
    bool ended_ = false;
    std::int64_t decodedFrames_ = 0;
    std::vector<Damage> damage_;
    // Frames decoded ahead of read(): the first one, to learn the size, and
    // a second one, to tell a still from a clip.
    std::deque<Frame> ahead_;
};

} // namespace torvik::cli
