// Frames per second of the renderer, whole frames through the execute path
// and each stage alone. Every case also reports, measured in the same run,
// how many times faster it is than the plain reference stages (x_reference)
// and the bytes it must touch per second as a share of this machine's memcpy
// speed (of_memcpy).
//
// Only the optimised path is timed by the benchmark loop; the reference is
// timed once per case, over a few frames or calls of its own, and the
// figure kept for the repetitions.
//
// The hosts' cases (Host/...) time what a host pays per frame around the
// renderer, and report it as a multiple of what they are measured against,
// timed in turns with them in the same loop (x_execute_path, x_round_trip,
// by wall and by processor time): the frei0r plug-in's f0r_update against
// the execute-path frame, the command line's render stage (YUV in, YUV out)
// against libswscale's round trip alone.

#include "effect/KeyTrack.h"
#include "effect/ParameterTable.h"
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

#ifdef TORVIK_FREI0R_PLUGIN
#include "Frei0rParameters.h"
#include "plugins/frei0r/Frei0rHost.h"
#endif
#ifdef TORVIK_BENCH_CLI
#include "Compositing.h"
#include "Frame.h"
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace torvik {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor seconds of the whole process, every lane's: on a shared machine
// a frame's wall time holds the time others took the cores, this does not.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Wall and processor time of a stretch of calls.
struct Spent {
    double wall = 0.0;
    double processor = 0.0;
    std::int64_t calls = 0;

    void time(const std::function<void()>& call)
    {
        const double processorStart = processSeconds();
        const Clock::time_point start = Clock::now();
        call();
        benchmark::ClobberMemory();
        wall += secondsSince(start);
        processor += processSeconds() - processorStart;
        ++calls;
    }

    // One benchmark iteration: the call, whose wall time is the iteration's.
    void timeIteration(benchmark::State& state, const std::function<void()>& call)
    {
        const double before = wall;
        time(call);
        state.SetIterationTime(wall - before);
    }
    double wallPerCall() const { return wall / double(calls); }
    double processorPerCall() const { return processor / double(calls); }
};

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
    Spent spent;
    for (auto _ : state) {
        prepare();
        spent.timeIteration(state, body);
    }
    const double perIteration = spent.wallPerCall();
    state.counters["fps"] = 1.0 / perIteration;
    // Wall time: the CPU column counts only the calling thread.
    state.counters["wall_ms"] = perIteration * 1000.0;
    // Every lane's processor time, waits spun included.
    state.counters["cpu_ms"] = spent.processorPerCall() * 1000.0;
    if (measureReferences)
        state.counters["x_reference"] = reference / perIteration;
    state.counters["of_memcpy"] = bytesTouched / perIteration / memcpySpeed();
}

// Average seconds of body over calls, each after prepare.
double timeCalls(int calls, const std::function<void()>& prepare, const std::function<void()>& body)
{
    Spent spent;
    for (int call = 0; call < calls; ++call) {
        prepare();
        spent.time(body);
    }
    return spent.wallPerCall();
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
            path->renderer.laneUse = LaneUse::oneLane;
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

// The flame layer composed into a cleared frame, or (over) laid over the
// picture as it is composed, as the frei0r plug-in and the MLT service have
// it: the picture read, the frame written.
void compositing(benchmark::State& state, bool over)
{
    StageInputs& in = StageInputs::get();
    std::vector<std::uint8_t> frame(in.source.size(), 0);
    optimised::Lanes lanes;
    const CompositeInputs inputs = over ? CompositeInputs{in.parameters.maskType, in.parameters.alpha, false, in.source}
                                        : CompositeInputs{in.parameters.maskType, in.parameters.alpha, false};
    const Plane& heat = in.renderer.buffers.heatPlane;
    const Plane& mask = in.renderer.buffers.maskPlane;
    runCase(
        state, over ? "compositing over" : "compositing", (over ? 2.0 : 1.0) * frameBytes + planeBytes, [] {},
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

// This machine's memory speed, the limit of the stages that stream planes:
// a copy and a read in bytes moved per second (a copy moves each byte
// twice: read and written). 64 MiB is far larger than the caches; 2 MiB, a
// 1080p plane, stays in the last-level cache, and is repeated to take as
// long as one 64 MiB sweep.
void memoryStream(benchmark::State& state, bool copy, std::size_t size)
{
    const std::size_t sweep = std::size_t(64) << 20;
    const std::size_t repeats = std::max<std::size_t>(sweep / size, 1);
    std::vector<std::uint8_t> from(size, 1);
    std::vector<std::uint8_t> to(size, 2);
    Spent spent;
    for (auto _ : state) {
        spent.timeIteration(state, [&] {
            for (std::size_t repeat = 0; repeat < repeats; ++repeat) {
                if (copy) {
                    std::memcpy(to.data(), from.data(), size);
                    benchmark::DoNotOptimize(to.data());
                } else {
                    std::uint64_t sum = 0;
                    for (std::size_t at = 0; at < size; at += 8) {
                        std::uint64_t word;
                        std::memcpy(&word, from.data() + at, 8);
                        sum += word;
                    }
                    benchmark::DoNotOptimize(sum);
                }
                benchmark::ClobberMemory();
            }
        });
    }
    const double moved = double(size * repeats) * (copy ? 2.0 : 1.0) * double(state.iterations());
    state.counters["GB_per_s"] = moved / spent.wall / 1e9;
    // Per second the process ran: on a shared machine, the nearer figure.
    state.counters["GB_per_cpu_s"] = moved / spent.processor / 1e9;
}

// Times body once per iteration and reports fps, wall and processor time,
// and the multiples of the baseline's per frame (ratioName by wall time,
// ratioName_cpu by processor time). The baseline runs in the same loop, a
// few frames after every few of the body's, so that both are timed over the
// same stretch under the same load: on a shared machine a baseline measured
// apart, at another moment, moves the ratio by more than most changes do.
void runHostCase(benchmark::State& state, const std::string& ratioName, const std::function<void()>& baseline,
                 const std::function<void()>& body)
{
    constexpr std::int64_t framesInTurn = 4;
    Spent bodySpent;
    Spent baselineSpent;
    for (auto _ : state) {
        bodySpent.timeIteration(state, body);
        if (bodySpent.calls % framesInTurn == 0)
            for (std::int64_t frame = 0; frame < framesInTurn; ++frame)
                baselineSpent.time(baseline);
    }
    // A last turn, so that a case of few iterations has a baseline too.
    while (baselineSpent.calls < bodySpent.calls)
        baselineSpent.time(baseline);
    const double perIteration = bodySpent.wallPerCall();
    state.counters["fps"] = 1.0 / perIteration;
    state.counters["wall_ms"] = perIteration * 1000.0;
    state.counters["cpu_ms"] = bodySpent.processorPerCall() * 1000.0;
    state.counters[ratioName] = perIteration / baselineSpent.wallPerCall();
    state.counters[ratioName + "_cpu"] = bodySpent.processorPerCall() / baselineSpent.processorPerCall();
}

// Execute-path frames, one per call, the first burnt in before.
std::function<void()> executePathFrames(int width, int height, bool heavy)
{
    auto clip = std::make_shared<Clip>(width, height, heavy ? heavySet() : defaultParameters(), RenderPath::optimised);
    return [clip] { clip->next(); };
}

#ifdef TORVIK_FREI0R_PLUGIN
// Frames through the built plug-in as a frei0r host sends them: red, green,
// blue, alpha, rows top-down, the host's frames reused from call to call;
// the fire over the picture, or (layerOnly) the flame layer alone, as the
// execute path gives it.
void frei0rFrames(benchmark::State& state, int width, int height, bool heavy, bool layerOnly = false)
{
    static testing::Frei0rPlugin plugin(TORVIK_FREI0R_PLUGIN);
    if (!plugin.loaded()) {
        state.SkipWithError(("cannot open the plug-in: " + plugin.error).c_str());
        return;
    }
    plugin.init();
    testing::Frei0rInstance instance(plugin, width, height);
    if (layerOnly)
        instance.setDouble(frei0r::overPictureIndex(), 0.0);
    if (heavy) {
        const FilterParameters heavyValues = heavySet();
        const FilterParameters defaults = defaultParameters();
        // Every parameter the heavy set changes, by name, as a host sets it.
        for (int index = 0;; ++index) {
            f0r_param_info_t info{};
            plugin.getParamInfo(&info, index);
            if (info.name == nullptr)
                break;
            const ParameterInfo* row = findParameter(info.name);
            if (row == nullptr || parameterValue(heavyValues, *row) == parameterValue(defaults, *row))
                continue;
            const double low = row->minimum;
            const double high = row->maximum;
            instance.setDouble(index, (parameterValue(heavyValues, *row) - low) / (high - low));
        }
    }
    const std::vector<std::uint8_t> picture =
        testing::flipAndSwap(testing::paintTestPicture(width, height), width, height);
    std::vector<std::uint32_t> in(std::size_t(width) * std::size_t(height));
    std::memcpy(in.data(), picture.data(), in.size() * 4);
    std::vector<std::uint32_t> out(in.size());
    double time = 0.0;
    auto frame = [&] {
        plugin.update(instance.handle, time, in.data(), out.data());
        time += 1.0 / 25.0;
    };
    // The first frame makes the planes and burns the fire in.
    frame();
    runHostCase(state, "x_execute_path", executePathFrames(width, height, heavy), frame);
}
#endif

#ifdef TORVIK_BENCH_CLI
// libswscale's contexts as the command line makes them for a 4:2:0 BT.709
// clip and an H.264 output: YUV to the module's frames, and back.
struct Conversions {
    int width;
    int height;
    SwsContext* in = nullptr;
    SwsContext* out = nullptr;
    std::vector<std::uint8_t> yuv;
    std::vector<std::uint8_t> yuvOut;
    std::array<std::uint8_t*, 4> planes{};
    std::array<std::uint8_t*, 4> outPlanes{};
    std::array<int, 4> strides{};

    Conversions(int width, int height)
        : width(width), height(height), yuv(std::size_t(width) * height * 3 / 2), yuvOut(yuv.size())
    {
        in = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        sws_setColorspaceDetails(in, sws_getCoefficients(SWS_CS_ITU709), 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        out = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                             SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        sws_setColorspaceDetails(out, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                                 1 << 16, 1 << 16);
        const std::size_t luma = std::size_t(width) * height;
        planes = {yuv.data(), yuv.data() + luma, yuv.data() + luma + luma / 4, nullptr};
        outPlanes = {yuvOut.data(), yuvOut.data() + luma, yuvOut.data() + luma + luma / 4, nullptr};
        strides = {width, width / 2, width / 2, 0};
        // The test picture as the decoder would hand it.
        const std::vector<std::uint8_t> picture = testing::paintTestPicture(width, height);
        const std::uint8_t* from[4] = {picture.data() + std::size_t(height - 1) * width * 4, nullptr, nullptr, nullptr};
        const int fromStrides[4] = {-4 * width, 0, 0, 0};
        sws_scale(out, from, fromStrides, 0, height, planes.data(), strides.data());
    }
    Conversions(const Conversions&) = delete;
    Conversions& operator=(const Conversions&) = delete;
    ~Conversions()
    {
        sws_freeContext(in);
        sws_freeContext(out);
    }

    // Written from the top row down, which the frame stores last, as the
    // command line's input does.
    void toFrame(cli::Frame& frame)
    {
        std::uint8_t* to[4] = {frame.topRow(), nullptr, nullptr, nullptr};
        const int toStrides[4] = {frame.downStride(), 0, 0, 0};
        sws_scale(in, planes.data(), strides.data(), 0, height, to, toStrides);
    }

    void fromFrame(const cli::Frame& frame)
    {
        const std::uint8_t* from[4] = {frame.topRow(), nullptr, nullptr, nullptr};
        const int fromStrides[4] = {frame.downStride(), 0, 0, 0};
        sws_scale(out, from, fromStrides, 0, height, outPlanes.data(), strides.data());
    }
};

// libswscale's round trip alone, per frame.
// libswscale's round trip alone, once per call.
std::function<void()> roundTrips(int width, int height)
{
    auto conversions = std::make_shared<Conversions>(width, height);
    auto frame = std::make_shared<cli::Frame>(width, height);
    return [conversions, frame] {
        conversions->toFrame(*frame);
        conversions->fromFrame(*frame);
    };
}

// The render stage of `torvik render clip.mp4 out.mp4`: the decoded frame
// converted for the module, rendered, laid over the source, and converted
// for the encoder.
void cliRenderStage(benchmark::State& state, int width, int height, bool heavy)
{
    Conversions conversions(width, height);
    cli::Frame source(width, height);
    cli::Frame rendered(width, height);
    testing::HostFrame frame(width, height);
    frame.useSettings(makeTrack(heavy ? heavySet() : defaultParameters()));
    frame.record.frameCount = 1 << 30;
    frame.sourceMap.pixels = source.pixels.data();
    frame.destinationMap.pixels = rendered.pixels.data();
    ExecutePath path;
    auto stage = [&] {
        conversions.toFrame(source);
        path.execute(frame.record);
        ++frame.record.frameIndex;
        cli::composite(rendered, source);
        conversions.fromFrame(rendered);
    };
    stage();
    runHostCase(state, "x_round_trip", roundTrips(width, height), stage);
}

void swscaleRoundTrip(benchmark::State& state, int width, int height)
{
    runHostCase(state, "x_round_trip", roundTrips(width, height), roundTrips(width, height));
}
#endif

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
    add("Stage/Compositing", [](benchmark::State& state) { compositing(state, false); });
    add("Stage/CompositingOver", [](benchmark::State& state) { compositing(state, true); });
    add("Stage/Glow", glow);
    add("Stage/TransitionCutOut", transitionCutOut);
    for (const auto& [size, name] :
         {std::pair{std::size_t(64) << 20, "64MiB"}, std::pair{std::size_t(2) << 20, "2MiB"}}) {
        add(std::string("Memory/Copy/") + name, [size](benchmark::State& state) { memoryStream(state, true, size); });
        add(std::string("Memory/Read/") + name, [size](benchmark::State& state) { memoryStream(state, false, size); });
    }
    for (const bool heavy : {false, true})
        for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
            const std::string size =
                std::to_string(width) + "x" + std::to_string(height) + (heavy ? "/heavy" : "/defaults");
            (void)size;
#ifdef TORVIK_FREI0R_PLUGIN
            add("Host/Frei0r/" + size, [=](benchmark::State& state) { frei0rFrames(state, width, height, heavy); });
            if (!heavy)
                add("Host/Frei0r/" + size + "/layer",
                    [=](benchmark::State& state) { frei0rFrames(state, width, height, heavy, true); });
#endif
#ifdef TORVIK_BENCH_CLI
            add("Host/CliRenderStage/" + size,
                [=](benchmark::State& state) { cliRenderStage(state, width, height, heavy); });
            if (!heavy)
                add("Host/SwscaleRoundTrip/" + std::to_string(width) + "x" + std::to_string(height),
                    [=](benchmark::State& state) { swscaleRoundTrip(state, width, height); });
#endif
        }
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
