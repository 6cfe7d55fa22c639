// Frames through the execute path as any host might send them: sizes from
// 1 × 1 to 64 × 64 that change between frames, a source of its own size
// (empty and inverted bounds too) and any row spacing, field flags, frame
// numbers and counts of any value, and settings with any value in every
// parameter, floats included (NaN, infinities, the largest floats), on either
// renderer path. The frames must be drawn or declined inside their memory:
// each map holds exactly the bytes its bounds name.

#include "effect/ParameterTable.h"
#include "host/ExecutePath.h"
#include "support/FuzzCheck.h"
#include "support/FuzzInput.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace torvik;
using torvik::fuzz::anyParameters;
using torvik::fuzz::require;

namespace {

constexpr int largestSide = 64;
// A frame at the highest bytes runs 205 steps with thousands of sparks,
// up to three seconds under the sanitizers and the fuzzer's probes: four
// of them stay well inside the run's time limit.
constexpr int mostFrames = 4;
// The reference path draws every offer of every heat disc as the algorithm
// reads: at the highest bytes a frame is half a million discs whatever its
// size, seconds under the sanitizers. Only tests choose that path, so it
// gets one small frame.
constexpr int largestReferenceSide = 16;
constexpr int mostReferenceFrames = 1;

// The bytes a map of these bounds holds: rows its own width apart, twice
// the rows for fields; nothing for empty or inverted bounds.
std::size_t mapBytes(const PixelMap& map, std::int16_t fieldFlags)
{
    const std::int64_t width = std::int64_t(map.right) - map.left;
    const std::int64_t height = std::int64_t(map.bottom) - map.top;
    if (width <= 0 || height <= 0)
        return 0;
    return std::size_t(width) * std::size_t(height) * std::size_t(fieldFactorOf(fieldFlags)) * 4;
}

// A host's frame: maps of the sizes it names, over exactly the memory each
// needs, and its settings block. The heap tool sees a read past either.
struct Frame {
    Frame(const PixelMap& sourceBounds, int width, int mapHeight, std::int16_t fieldFlags)
    {
        destinationMap.right = width;
        destinationMap.bottom = mapHeight;
        destinationMap.rowBytes = width * 4;
        destination.resize(mapBytes(destinationMap, fieldFlags));
        destinationMap.pixels = destination.data();
        sourceMap = sourceBounds;
        // At least one byte, so that even an empty source has an address.
        const std::size_t sourceBytes = mapBytes(sourceMap, fieldFlags);
        source.resize(std::max<std::size_t>(sourceBytes, 1));
        // A negative row spacing says the rows are stored top-down: the map
        // points at row 0, the last in memory.
        const std::size_t sourceRowBytes = std::size_t(std::max(sourceMap.right - sourceMap.left, 0)) * 4;
        sourceMap.pixels =
            source.data() + (sourceMap.rowBytes < 0 && sourceBytes > 0 ? sourceBytes - sourceRowBytes : 0);
        record.sourceMap = &sourceHandle;
        record.destinationMap = &destinationHandle;
        record.fieldFlags = fieldFlags;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> destination;
    PixelMap sourceMap;
    PixelMap destinationMap;
    PixelMap* sourceHandle = &sourceMap;
    PixelMap* destinationHandle = &destinationMap;
    std::array<std::uint8_t, KeyTrack::size> settings{};
    std::uint8_t* settingsBlock = settings.data();
    HostFrameRecord record;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    auto path = std::make_unique<ExecutePath>();
    int side = largestSide;
    int mostFramesHere = mostFrames;
    if (input.ConsumeBool()) {
        path->renderer.path = RenderPath::reference;
        side = largestReferenceSide;
        mostFramesHere = mostReferenceFrames;
    }
    if (input.ConsumeBool())
        path->renderer.laneUse = LaneUse::oneLane;

    int width = 1;
    int mapHeight = 1;
    std::int16_t fieldFlags = 0;
    PixelMap sourceBounds;
    const int frames = input.ConsumeIntegralInRange(1, mostFramesHere);
    for (int n = 0; n < frames; ++n) {
        if (n == 0 || input.ConsumeBool()) {
            width = input.ConsumeIntegralInRange(1, side);
            mapHeight = input.ConsumeIntegralInRange(1, side);
            fieldFlags = input.ConsumeIntegral<std::int16_t>();
            // Mostly the destination's size, else a size of its own.
            sourceBounds = PixelMap{};
            sourceBounds.right = width;
            sourceBounds.bottom = mapHeight;
            if (input.ConsumeBool()) {
                sourceBounds.left = input.ConsumeIntegralInRange(-2, 2);
                sourceBounds.top = input.ConsumeIntegralInRange(-2, 2);
                sourceBounds.right = input.ConsumeIntegralInRange(-2, side + 8);
                sourceBounds.bottom = input.ConsumeIntegralInRange(-2, side + 8);
            }
            sourceBounds.rowBytes = input.ConsumeBool() ? input.ConsumeIntegral<std::int32_t>() : width * 4;
        }
        Frame frame(sourceBounds, width, mapHeight, fieldFlags);
        const std::uint8_t shade = input.ConsumeIntegral<std::uint8_t>();
        const std::uint8_t step = input.ConsumeIntegral<std::uint8_t>();
        for (std::size_t i = 0; i < frame.source.size(); ++i)
            frame.source[i] = std::uint8_t(shade + step * (i / 4) + (i % 4) * 64);
        const std::vector<std::uint8_t> picture = input.ConsumeBytes<std::uint8_t>(frame.source.size());
        std::copy(picture.begin(), picture.end(), frame.source.begin());

        frame.record.frameIndex = input.ConsumeIntegral<std::int32_t>();
        frame.record.frameCount = input.ConsumeIntegral<std::int32_t>();
        if (input.ConsumeBool()) {
            KeyTrack track = makeTrack(anyParameters(input));
            const int keys = input.ConsumeIntegralInRange(0, 3);
            for (int k = 0; k < keys; ++k) {
                const std::int32_t keyFrame = input.ConsumeIntegral<std::int32_t>();
                setKey(track, keyFrame, anyParameters(input));
            }
            track.setDialogFrame(input.ConsumeIntegral<std::int32_t>());
            if (input.ConsumeBool())
                track.setKeyCount(input.ConsumeIntegral<std::uint8_t>());
            frame.settings = track.bytes;
            frame.record.settingsHandle = &frame.settingsBlock;
        }

        require(path->execute(frame.record) == 0, "the execute selector answers 0");
    }
    return 0;
}
