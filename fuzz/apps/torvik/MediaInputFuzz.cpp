// Any bytes as a media file to torvik's reader, as a video, picture or
// sequence from anyone would reach it: either refused with a Failure, or
// read frame by frame into pictures of the size it reports, never above the
// pixel limit, whatever the container or codec claims.

#include "Errors.h"
#include "MediaInput.h"
#include "support/FuzzCheck.h"
#include "support/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace torvik::cli;
using torvik::fuzz::MemoryFile;
using torvik::fuzz::require;

namespace {

// Small enough that a claimed picture is refused long before memory runs
// out, large enough for real seeds.
constexpr std::int64_t pixelLimit = 1 << 16;
// Frames read of each input: enough to pass the first, still-or-clip
// decision and a few more, while keeping each run short.
constexpr int framesRead = 6;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietenLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const MemoryFile file;
    file.hold(std::span(data, size));
    try {
        InputOptions options;
        options.maxPixels = pixelLimit;
        MediaInput input(file.path, 0, 0, options);
        require(input.width() > 0 && input.height() > 0, "an opened input has a size");
        require(std::int64_t(input.width()) * input.height() <= pixelLimit, "the size keeps within the limit");
        input.isStill();
        for (int i = 0; i < framesRead; ++i) {
            const std::optional<Frame> frame = input.read();
            if (!frame)
                break;
            require(frame->width == input.width() && frame->height == input.height(),
                    "every frame comes in the first frame's size");
            require(frame->pixels.size() == std::size_t(frame->width) * std::size_t(frame->height) * 4,
                    "a frame holds its pixels");
        }
        for (const Damage& damage : input.damage())
            require(damage.frame >= 0 && !damage.what.empty(), "damage says where and what");
    } catch (const Failure&) {
        // Refused, with a message: what a damaged or foreign file should get.
    }
    return 0;
}
