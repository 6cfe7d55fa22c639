// Frames per second of the renderer, whole frames through the execute path
// and each stage alone. Every case also reports, measured in the same run,
// how many times faster it is than the plain reference stages (x_reference)
// and the bytes it must touch per second as a share of this machine's memcpy
// speed (of_memcpy).
//
// Only the optimised path is timed by the benchmark loop; the reference is
// timed once per case, over a few frames or calls of its own, and the
// figure kept for the repetitions.

#include "effect/KeyTrack.h"
#include "host/ExecutePath.h"
#include "renderer/Droplets.h"
#include "renderer/FlameCompositing.h"
#include "renderer/FlameTongues.h"
#include "renderer/Glow.h"
#include "renderer/HeatPropagation.h"
#include "renderer/MaskExtraction.h"
#include "renderer/Sparks.h"
#include "renderer/TransitionCutOut.h"
#include "renderer/optimised/Droplets.h"
#include "renderer/optimised/FlameCompositing.h"
#include "renderer/optimised/FlameTongues.h"
#include "renderer/optimised/Glow.h"
#include "renderer/optimised/HeatPropagation.h"
#include "renderer/optimised/MaskExtraction.h"
#include "renderer/optimised/Sparks.h"
#include "renderer/optimised/TransitionCutOut.h"

#include "host/HostFrame.h"
#include "support/TestPicture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace torvik {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Bytes per second that memcpy moves between two buffers far larger than
// the caches: the best of a few copies of 64 MiB.
double memcpySpeed()
{
    static const double speed = [] {
        const std::size_t size = std::size_t(64) << 20;
        std::vector<std::uint8_t> from(size, 1);
        std::vector<std::uint8_t> to(size, 2);
        double best = 1e30;
        for (int copy = 0; copy < 5; ++copy) {
            const Clock::time_point start = Clock::now();
            std::memcpy(to.data(), from.data(), size);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
            best = std::min(best, secondsSince(start));
        }
        return double(size) / best;
    }();
    return speed;
}

// Off with --no-reference, for profiling the optimised path alone.
bool measureReferences = true;

// Reference seconds per frame or call, measured once per case.
double referenceSeconds(const std::string& name, const std::function<double()>& measure)
{
    if (!measureReferences)
        return 0.0;
    static std::map<std::string, double> seconds;
    const auto found = seconds.find(name);
    if (found != seconds.end())
        return found->second;
    return seconds[name] = measure();
}

// Time body once per iteration, leaving prepare out, and report fps and the
// two ratios.
void runCase(benchmark::State& state, const std::string& name, double bytesTouched,
             const std::function<void()>& prepare, const std::function<void()>& body,
             const std::function<double()>& measureReference)
{
    memcpySpeed();
    const double reference = referenceSeconds(name, measureReference);
    double total = 0.0;
    for (auto _ : state) {
        prepare();
        const Clock::time_point start = Clock::now();
        body();
        benchmark::ClobberMemory();
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double perIteration = total / double(state.iterations());
    state.counters["fps"] = 1.0 / perIteration;
    // Wall time: the CPU column counts only the calling thread.
    state.counters["wall_ms"] = perIteration * 1000.0;
    if (measureReferences)
        state.counters["x_reference"] = reference / perIteration;
    state.counters["of_memcpy"] = bytesTouched / perIteration / memcpySpeed();
}

// Average seconds of body over calls, each after prepare.
double timeCalls(int calls, const std::function<void()>& prepare, const std::function<void()>& body)
{
    double total = 0.0;
    for (int call = 0; call < calls; ++call) {
        prepare();
        const Clock::time_point start = Clock::now();
        body();
        benchmark::ClobberMemory();
        total += secondsSince(start);
    }
    return total / calls;
}

FilterParameters heavySet()
{
    FilterParameters p = defaultParameters();
    p.velocity = 100;
    p.density = 255;
    p.useSpark = 1;
    p.sparkDensity = 255;
    p.useDroplet = 1;
    p.useGlow = 1;
    return p;
}

// Frames through the execute path, as a host renders a clip.
class Clip {
  public:
    Clip(int width, int height, const FilterParameters& parameters, RenderPath renderPath, bool oneCore = false)
        : frame(width, height), path(std::make_unique<ExecutePath>())
    {
        if (oneCore)
            path->renderer.lanes.useOneLane();
        frame.source = testing::paintTestPicture(width, height);
        frame.sourceMap.pixels = frame.source.data();
        frame.useSettings(makeTrack(parameters));
        frame.record.frameCount = 1 << 30;
        path->renderer.path = renderPath;
        // The first frame makes the planes and burns the fire in.
        next();
    }

    void next()
    {
        path->execute(frame.record);
        ++frame.record.frameIndex;
    }

  private:
    testing::HostFrame frame;
    std::unique_ptr<ExecutePath> path;
};

void wholeFrames(benchmark::State& state, int width, int height, bool heavy, bool oneCore)
{
    const FilterParameters parameters = heavy ? heavySet() : defaultParameters();
    const std::string name = "frame " + std::to_string(width) + " " + std::to_string(height) + (heavy ? " heavy" : "");
    // The source is read and the destination written once; the heat plane
    // is read and written by every step.
    const double planeCells = double(width + 4) * double(height + 5);
    const double steps = parameters.velocity > 50 ? parameters.velocity - 50 : 1;
    const double bytes = 8.0 * width * height + 2.0 * planeCells * steps;
    Clip clip(width, height, parameters, RenderPath::optimised, oneCore);
    runCase(
        state, name, bytes, [] {}, [&] { clip.next(); },
        [&] {
            Clip plain(width, height, parameters, RenderPath::reference);
            const int frames = heavy && width > 1000 ? 1 : 3;
            return timeCalls(
                frames, [] {}, [&] { plain.next(); });
        });
}

// Planes of a fire that has burnt for a while, for the stages to work on.
struct StageInputs {
    static constexpr int width = 1920;
    static constexpr int height = 1080;
    static constexpr int planeWidth = width + 4;
    static constexpr int planeHeight = height + 5;
    FilterParameters parameters = heavySet();
    std::vector<std::uint8_t> source = testing::paintTestPicture(width, height);
    std::vector<std::uint8_t> destination = std::vector<std::uint8_t>(source.size(), 0);
    FlameRenderer renderer;

    StageInputs()
    {
        // Few steps are enough to fill the planes; the heavy set would take
        // long to burn in at this size.
        FilterParameters burnIn = parameters;
        burnIn.velocity = 53;
        renderer.buffers.reallocate(width, height);
        renderer.buffers.reseedPending = true;
        for (int frame = 0; frame < 3; ++frame)
            renderer.renderFrame(burnIn, width, height, destination.data(), source.data(), width);
    }

    static StageInputs& get()
    {
        static StageInputs inputs;
        return inputs;
    }

    SpawnArea area(std::span<const std::uint8_t> mask) const
    {
        return {planeWidth, planeHeight - 1, mask, Transition{}, sparkRiseOf(parameters.sparkHeight, height)};
    }
};

constexpr double planeBytes = double(StageInputs::planeWidth) * StageInputs::planeHeight;
constexpr double frameBytes = 4.0 * StageInputs::width * StageInputs::height;

void heatPropagation(benchmark::State& state, std::uint8_t direction)
{
    StageInputs& in = StageInputs::get();
    const HeatPassInputs pass{in.parameters.oxygen, in.parameters.turbulence, direction, false};
    std::vector<std::uint8_t> heat;
    Random random;
    auto prepare = [&] { heat = in.renderer.buffers.heatPlane; };
    runCase(
        state, "propagation " + std::to_string(direction), planeBytes, prepare,
        [&] {
            optimised::propagateHeat(heat, in.renderer.buffers.dropletPlane, in.planeWidth, in.planeHeight, pass,
                                     random);
        },
        [&] {
            return timeCalls(5, prepare, [&] {
                propagateHeat(heat, in.renderer.buffers.dropletPlane, in.planeWidth, in.planeHeight, pass, random);
            });
        });
}

void tongueUpdate(benchmark::State& state, bool oneLane)
{
    StageInputs& in = StageInputs::get();
    const Plane mask = in.renderer.buffers.maskPlane;
    const SpawnArea area = in.area(mask);
    const TongueMotion motion{in.parameters.turbulence, in.parameters.amplitude, in.parameters.speckle};
    std::vector<std::uint8_t> heat;
    ParticleList tongues;
    Random random;
    optimised::DiscStamps stamps;
    optimised::Lanes lanes;
    if (oneLane)
        lanes.useOneLane();
    auto prepare = [&] {
        heat = in.renderer.buffers.heatPlane;
        tongues = in.renderer.tongueList;
    };
    auto canvas = [&] { return HeatCanvas{in.planeWidth, in.height + 4, mask, heat, 0, 0}; };
    runCase(
        state, "tongues", planeBytes, prepare,
        [&] {
            optimised::updateTongues(canvas(), tongues, in.parameters.density, motion, area, random, stamps, lanes);
        },
        [&] {
            return timeCalls(5, prepare,
                             [&] { updateTongues(canvas(), tongues, in.parameters.density, motion, area, random); });
        });
}

// One update alone, after its planes and records are copied in (the caches
// cold, as at the first update of a step), or the updates of a whole step,
// one after another as the renderer makes them.
void sparkUpdates(benchmark::State& state, int updates)
{
    StageInputs& in = StageInputs::get();
    const Plane mask = in.renderer.buffers.maskPlane;
    const SpawnArea area = in.area(mask);
    std::vector<std::uint8_t> heat;
    ParticleList sparks;
    Random random;
    auto prepare = [&] {
        heat = in.renderer.buffers.heatPlane;
        sparks = in.renderer.sparkList;
    };
    auto canvas = [&] { return HeatCanvas{in.planeWidth, in.height + 4, mask, heat, 0, 0}; };
    const std::uint8_t density = in.parameters.sparkDensity;
    const std::uint8_t chaos = in.parameters.sparkChaos;
    runCase(
        state, "sparks " + std::to_string(updates), updates * 10.0 * density * sizeof(Particle), prepare,
        [&] {
            for (int update = 0; update < updates; ++update)
                optimised::updateSparks(canvas(), sparks, density, chaos, area, random);
        },
        [&] {
            return timeCalls(20, prepare, [&] {
                for (int update = 0; update < updates; ++update)
                    updateSparks(canvas(), sparks, density, chaos, area, random);
            });
        });
}

void sparkUpdate(benchmark::State& state) { sparkUpdates(state, 1); }

// As many updates as the renderer makes in a step.
void sparkStep(benchmark::State& state) { sparkUpdates(state, 12); }

void dropletStep(benchmark::State& state)
{
    StageInputs& in = StageInputs::get();
    const DropInputs drops{in.parameters.dropSize, in.parameters.dropDensity, 0, 0};
    std::vector<std::uint8_t> droplets;
    Random random;
    auto prepare = [&] { droplets = in.renderer.buffers.dropletPlane; };
    const Plane& mask = in.renderer.buffers.maskPlane;
    runCase(
        state, "droplets", planeBytes, prepare,
        [&] { optimised::updateDroplets(in.planeWidth, in.height + 4, mask, droplets, drops, random); },
        [&] {
            return timeCalls(5, prepare,
                             [&] { updateDroplets(in.planeWidth, in.height + 4, mask, droplets, drops, random); });
        });
}

void maskAndContour(benchmark::State& state)
{
    StageInputs& in = StageInputs::get();
    std::vector<std::uint8_t> mask(std::size_t(planeBytes), 0);
    optimised::Lanes lanes;
    auto prepare = [&] { std::fill(mask.begin(), mask.end(), std::uint8_t(0)); };
    runCase(
        state, "mask", frameBytes + planeBytes, prepare,
        [&] {
            optimised::extractMask(in.source, in.width, in.height, mask, {}, lanes);
            optimised::extractContour(mask, in.width, in.height, lanes);
        },
        [&] {
            return timeCalls(5, prepare, [&] {
                extractMask(in.source, in.width, in.height, mask, {});
                extractContour(mask, in.width, in.height);
            });
        });
}

void compositing(benchmark::State& state)
{
    StageInputs& in = StageInputs::get();
    std::vector<std::uint8_t> frame(in.source.size(), 0);
    optimised::Lanes lanes;
    const CompositeInputs inputs{in.parameters.maskType, in.parameters.alpha, false};
    const Plane& heat = in.renderer.buffers.heatPlane;
    const Plane& mask = in.renderer.buffers.maskPlane;
    runCase(
        state, "compositing", frameBytes + planeBytes, [] {},
        [&] {
            optimised::composeFlames(frame, in.width, in.height, in.width, heat, mask, in.renderer.colorTable, inputs,
                                     true, lanes);
        },
        [&] {
            return timeCalls(
                5, [] {},
                [&] {
                    std::fill(frame.begin(), frame.end(), std::uint8_t(0));
                    composeFlames(frame, in.width, in.height, in.width, heat, mask, in.renderer.colorTable, inputs);
                });
        });
}

void glow(benchmark::State& state)
{
    StageInputs& in = StageInputs::get();
    std::vector<std::uint8_t> frame;
    const GlowInputs inputs{in.parameters.glowSize, in.parameters.glowVolume, in.parameters.glowColor};
    optimised::Lanes lanes;
    auto prepare = [&] { frame = in.destination; };
    runCase(
        state, "glow", 2.0 * frameBytes + planeBytes, prepare,
        [&] {
            optimised::renderGlow(frame, in.width, in.height, in.width, in.renderer.buffers.heatPlane, inputs, lanes);
        },
        [&] {
            return timeCalls(5, prepare, [&] {
                renderGlow(frame, in.width, in.height, in.width, in.renderer.buffers.heatPlane, inputs);
            });
        });
}

void transitionCutOut(benchmark::State& state)
{
    StageInputs& in = StageInputs::get();
    std::vector<std::uint8_t> frame(in.source.size(), 0);
    const Transition page{true, effectPage, 3, 120.0f};
    optimised::Lanes lanes;
    runCase(
        state, "cut-out", 2.0 * frameBytes, [] {},
        [&] { optimised::cutOutDestination(frame, in.source, in.width, in.height, in.width, page, true, lanes); },
        [&] {
            return timeCalls(
                5, [] {}, [&] { cutOutDestination(frame, in.source, in.width, in.height, in.width, page, true); });
        });
}

void registerAll()
{
    auto add = [](const std::string& name, auto function) {
        benchmark::RegisterBenchmark(name.c_str(), function)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    for (const bool heavy : {false, true})
        for (const auto& [width, height] : {std::pair{720, 576}, std::pair{1920, 1080}})
            for (const bool oneCore : {false, true})
                add("Frame/" + std::to_string(width) + "x" + std::to_string(height) + (heavy ? "/heavy" : "/defaults") +
                        (oneCore ? "/1core" : "/2cores"),
                    [=](benchmark::State& state) { wholeFrames(state, width, height, heavy, oneCore); });
    for (std::uint8_t direction = 0; direction < 8; ++direction)
        add("Stage/HeatPropagation/direction:" + std::to_string(direction),
            [=](benchmark::State& state) { heatPropagation(state, direction); });
    add("Stage/TongueUpdate/2lanes", [](benchmark::State& state) { tongueUpdate(state, false); });
    add("Stage/TongueUpdate/1lane", [](benchmark::State& state) { tongueUpdate(state, true); });
    add("Stage/SparkUpdate", sparkUpdate);
    add("Stage/SparkStep", sparkStep);
    add("Stage/DropletStep", dropletStep);
    add("Stage/MaskAndContour", maskAndContour);
    add("Stage/Compositing", compositing);
    add("Stage/Glow", glow);
    add("Stage/TransitionCutOut", transitionCutOut);
}

} // namespace
} // namespace torvik

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Our own flag, after the library has taken its own.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-reference") {
            torvik::measureReferences = false;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    torvik::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
