// Milliseconds per frame of the OBS filter's own work, at OBS's usual canvas
// sizes: a media or camera frame read from its format, burnt and written
// back (what the filter does on OBS's render thread), and a synchronous
// source's read-back rows turned into the renderer's picture, burnt and
// turned back (what its worker thread does). The texture copies to and from
// the graphics card are OBS's and the driver's, and are left to OBS's own
// statistics (scripts/obs).

#include "FireFrames.h"
#include "FrameFormats.h"

#include "support/TestPicture.h"

#include <obs.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace torvik {
namespace {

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

struct FrameDestroy {
    void operator()(obs_source_frame* frame) const { obs_source_frame_destroy(frame); }
};

// The test picture as a frame of OBS's in a format, at BT.709 limited range.
std::unique_ptr<obs_source_frame, FrameDestroy> pictureFrame(video_format format, int width, int height)
{
    std::unique_ptr<obs_source_frame, FrameDestroy> frame(
        obs_source_frame_create(format, std::uint32_t(width), std::uint32_t(height)));
    video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, format, frame->color_matrix,
                                           frame->color_range_min, frame->color_range_max);
    obs::writeFrame(testing::paintTestPicture(width, height), *frame);
    return frame;
}

void asyncFrames(benchmark::State& state, video_format format, int width, int height, bool heavy)
{
    obs::FireSettings settings;
    settings.values = heavy ? heavySet() : defaultParameters();
    const auto source = pictureFrame(format, width, height);
    auto frame = pictureFrame(format, width, height);
    obs::FireFrames fire;
    // The first frame makes the planes.
    obs::readFrame(*source, fire.nextPicture(width, height));
    fire.render(settings);
    for (auto _ : state) {
        obs::readFrame(*source, fire.nextPicture(width, height));
        obs::writeFrame(fire.render(settings), *frame);
        benchmark::DoNotOptimize(frame->data[0]);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void syncFrames(benchmark::State& state, int width, int height, bool heavy)
{
    obs::FireSettings settings;
    settings.values = heavy ? heavySet() : defaultParameters();
    std::vector<std::uint8_t> rows(std::size_t(width) * std::size_t(height) * 4);
    obs::writeRgbaRows(testing::paintTestPicture(width, height), width, height, rows.data(), std::uint32_t(width) * 4);
    std::vector<std::uint8_t> out(rows.size());
    obs::FireFrames fire;
    obs::readRgbaRows(rows.data(), std::uint32_t(width) * 4, width, height, fire.nextPicture(width, height));
    fire.render(settings);
    for (auto _ : state) {
        obs::readRgbaRows(rows.data(), std::uint32_t(width) * 4, width, height, fire.nextPicture(width, height));
        obs::writeRgbaRows(fire.render(settings), width, height, out.data(), std::uint32_t(width) * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void registerAll()
{
    const auto add = [](const std::string& name, auto function) {
        benchmark::RegisterBenchmark(name.c_str(), function)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    for (const bool heavy : {false, true})
        for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
            const std::string size =
                std::to_string(width) + "x" + std::to_string(height) + (heavy ? "/heavy" : "/defaults");
            for (const auto& [format, name] :
                 {std::pair{VIDEO_FORMAT_NV12, "NV12"}, std::pair{VIDEO_FORMAT_BGRA, "BGRA"}})
                add(std::string("ObsAsync/") + name + "/" + size,
                    [=](benchmark::State& state) { asyncFrames(state, format, width, height, heavy); });
            add("ObsSync/RGBA/" + size, [=](benchmark::State& state) { syncFrames(state, width, height, heavy); });
        }
}

} // namespace
} // namespace torvik

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    torvik::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
