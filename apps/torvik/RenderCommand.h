#pragma once

// `torvik render` and `torvik demo`: what the user asked for, turned into
// a render job.

#include "MediaInput.h"
#include "MediaOutput.h"
#include "Progress.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvik::cli {

struct RenderRequest {
    std::string input;
    std::string output;
    std::optional<std::filesystem::path> params;
    std::vector<std::string> assignments;
    std::int64_t start = 0;
    std::optional<std::int64_t> frames;
    std::optional<std::int64_t> frameCount;
    std::optional<std::string> over;
    std::optional<std::filesystem::path> matte;
    bool followSubject = false;
    std::optional<std::filesystem::path> module;
    std::optional<std::string> fps;
    std::optional<int> quality;
    std::string codec;
    EvenSize evenSize = EvenSize::refuse;
    std::int64_t maxPixels = defaultMaxPixels;
    // Start the fire afresh at --start rather than run it up from the
    // clip's first frame.
    bool noPreroll = false;
    bool noAudio = false;
    bool squarePixels = false;
    bool ignoreErrors = false;
    bool overwrite = false;
    bool quiet = false;
    ProgressStyle progress = ProgressStyle::line;
    bool timing = false;
};

void render(const RenderRequest& request);

// A still picture stands for a clip of this many seconds, unless --frames
// says otherwise (a single picture out renders one frame).
inline constexpr int stillSeconds = 5;

// The record's frame count: the one given, else the clip's last frame
// number; a count beyond int32 is refused, naming the option that made it.
std::int32_t recordFrameCount(std::optional<std::int64_t> given, std::int64_t frames);

// A frame rate as --fps takes it: 25, 12.5, 30000/1001, ntsc; 29.97, 23.976,
// 59.94 and 119.88 (or 23.98, 29.970, ...) are the NTSC rates 30000/1001,
// 24000/1001, 60000/1001 and 120000/1001, and other decimals are exact.
AVRational parseFrameRate(const std::string& text);

// Whether two names are one file (the same device and inode).
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

struct DemoRequest {
    std::string output = "torvik-demo.mp4";
    std::optional<std::filesystem::path> module;
    bool overwrite = false;
    bool quiet = false;
    ProgressStyle progress = ProgressStyle::line;
};

// The demo's size, length and rate.
inline constexpr int demoWidth = 1280;
inline constexpr int demoHeight = 720;
inline constexpr int demoFrames = 100;
inline constexpr int demoFramesPerSecond = 25;

void renderDemo(const DemoRequest& request);

} // namespace torvik::cli
