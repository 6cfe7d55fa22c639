// Frames through the execute path as any host might send them: sizes from
// 1 × 1 to 64 × 64 that change between frames, field flags, frame numbers
// and counts of any value, and settings with any value in every parameter,
// floats included (NaN, infinities, the largest floats), on either
// renderer path. The frames must be drawn or declined inside their memory.

#include "effect/ParameterTable.h"
#include "host/ExecutePath.h"
#include "host/FrameRecord.h"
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
constexpr int mostFrames = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    auto path = std::make_unique<ExecutePath>();
    if (input.ConsumeBool())
        path->renderer.path = RenderPath::reference;
    if (input.ConsumeBool())
        path->renderer.lanes.useOneLane();

    int width = 1;
    int mapHeight = 1;
    std::int16_t fieldFlags = 0;
    const int frames = input.ConsumeIntegralInRange(1, mostFrames);
    for (int n = 0; n < frames; ++n) {
        if (n == 0 || input.ConsumeBool()) {
            width = input.ConsumeIntegralInRange(1, largestSide);
            mapHeight = input.ConsumeIntegralInRange(1, largestSide);
            fieldFlags = input.ConsumeIntegral<std::int16_t>();
        }
        // Maps of the size the host names, over exactly the memory the frame
        // needs (twice the map's rows for fields).
        OwningFrameRecord frame(width, mapHeight, fieldFlags);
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
            frame.useSettings(track);
        }

        require(path->execute(frame.record) == 0, "the execute selector answers 0");
    }
    return 0;
}
