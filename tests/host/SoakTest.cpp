// Thousands of small frames through the execute path as a long editing
// session makes them: the parameters change on every frame, keys come and
// go, the frame size changes now and then, transitions switch on and off and
// the host seeks back to the start. Two execute paths, one on each renderer
// path, go through the same frames side by side and must agree on every
// byte. In the sanitizer build this is also the run checked for leaks.

#include "HostFrame.h"
#include "effect/ParameterTable.h"
#include "host/ExecutePath.h"
#include "support/TestPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace torvik {
namespace {

using testing::HostFrame;

constexpr int soakFrames = 3000;

// A fixed stream of numbers, the same on every machine.
class Numbers {
  public:
    std::uint32_t next()
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return std::uint32_t(state >> 33);
    }
    int below(int bound) { return int(next() % std::uint32_t(bound)); }
    bool oneIn(int n) { return below(n) == 0; }

  private:
    std::uint64_t state = 0x746F7276u;
};

// Every parameter anywhere in its range; now and then a float no dialog
// would set, as a damaged track brings it. Velocity and the particle
// densities stay mostly low so that the run stays short, with a fast or
// dense frame now and then.
FilterParameters someParameters(Numbers& numbers)
{
    FilterParameters p = defaultParameters();
    for (const ParameterInfo& row : parameterTable()) {
        const double span = row.maximum - row.minimum;
        switch (row.kind) {
        case ParameterKind::byte:
        case ParameterKind::flag:
            setParameterValue(p, row, row.minimum + double(numbers.below(int(span) + 1)));
            break;
        case ParameterKind::colour:
            fieldOf<Colour>(p, row) = numbers.next() & 0xFFFFFF;
            break;
        case ParameterKind::real: {
            constexpr float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -1.0e30f};
            fieldOf<float>(p, row) =
                numbers.oneIn(50) ? odd[numbers.below(3)] : float(row.minimum + span * numbers.below(1001) / 1000.0);
            break;
        }
        }
    }
    p.velocity = std::uint8_t(numbers.oneIn(20) ? 51 + numbers.below(20) : numbers.below(60));
    p.density = std::uint8_t(numbers.oneIn(20) ? p.density : numbers.below(40));
    p.sparkDensity = std::uint8_t(numbers.oneIn(20) ? p.sparkDensity : numbers.below(40));
    p.useTransition = numbers.oneIn(3) ? 1 : 0;
    return p;
}

TEST(Soak, ThousandsOfChangingFramesAgreeOnBothPathsAndEndClean)
{
    Numbers numbers;
    auto optimised = std::make_unique<ExecutePath>();
    auto reference = std::make_unique<ExecutePath>();
    reference->renderer.path = RenderPath::reference;

    KeyTrack track = makeTrack(someParameters(numbers));
    int width = 1;
    int height = 1;
    std::int16_t fieldFlags = 0;
    std::int32_t frameIndex = 0;
    for (int n = 0; n < soakFrames; ++n) {
        if (n == 0 || numbers.oneIn(150)) {
            width = 1 + numbers.below(48);
            height = 1 + numbers.below(40);
            fieldFlags = numbers.oneIn(4) ? 0x0100 : 0;
        }
        // A seek back to the start now and then, which restarts the fire.
        frameIndex = numbers.oneIn(400) ? 0 : frameIndex + 1;

        setKey(track, frameIndex, someParameters(numbers));
        if (track.usedKeys() > 30)
            removeKey(track, track.keyFrame(1 + numbers.below(track.usedKeys() - 1)));
        if (numbers.oneIn(10))
            removeKey(track, frameIndex);
        if (numbers.oneIn(500))
            removeAllKeys(track);

        // Fields render twice the map's rows, which the host provides.
        const int rows = fieldFlags != 0 ? 2 * height : height;
        HostFrame first(width, rows);
        HostFrame second(width, rows);
        const auto picture = testing::paintTestPicture(width, rows);
        for (HostFrame* frame : {&first, &second}) {
            frame->source = picture;
            frame->sourceMap.pixels = frame->source.data();
            frame->destinationMap.bottom = height;
            frame->sourceMap.bottom = height;
            frame->record.fieldFlags = fieldFlags;
            frame->record.frameIndex = frameIndex;
            frame->record.frameCount = std::numeric_limits<std::int32_t>::max();
            frame->useSettings(track);
        }
        ASSERT_EQ(optimised->execute(first.record), 0);
        ASSERT_EQ(reference->execute(second.record), 0);
        ASSERT_EQ(first.destination, second.destination)
            << "frame " << n << " (" << width << " x " << height << ", fields " << fieldFlags << ")";
        ASSERT_FALSE(first.destinationUntouched()) << "frame " << n;
    }
}

} // namespace
} // namespace torvik
