// Speed of the MLT service through MLT's API, on a generated 1080p25 clip:
// a jump to 10 s, cold (no saved state: the run-up from the clip's start)
// and with the states a straight render left behind, at the defaults and at
// a heavy setting; and a single-thread export through the service against
// the same export through the frei0r plug-in. Run with scripts/bench --mlt.
// The time is wall time; the CPU column is the whole process's (the decoder's
// threads and the renderer's second lane included), which a busy machine
// does not inflate as it does the wall time.
//
// The build's module is put beside the installed ones in a folder of its
// own under the temporary folder, with the clip, and removed at the end.

extern "C" {
#include <framework/mlt.h>
}

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int jumpTo = 250; // 10 s at 25 frames a second
constexpr int exportFrames = 50;

fs::path folder;
mlt_profile profile = nullptr;

std::string clip() { return (folder / "clip.mp4").string(); }

struct Setting {
    const char* name;
    std::vector<std::pair<const char*, const char*>> properties;
};

const Setting settings[] = {
    {"defaults", {}},
    // Ten steps a frame, every tongue and spark, drops and glow.
    {"heavy",
     {{"velocity", "60"},
      {"density", "255"},
      {"useSpark", "1"},
      {"sparkDensity", "255"},
      {"useDroplet", "1"},
      {"useGlow", "1"}}},
};

// The clip with the filter on it; the filter is the producer's to close.
mlt_producer openClip(const char* service, const Setting& setting, int stateInterval = 0)
{
    mlt_producer producer = mlt_factory_producer(profile, nullptr, clip().c_str());
    mlt_filter filter = mlt_factory_filter(profile, service, nullptr);
    if (producer == nullptr || filter == nullptr) {
        std::fprintf(stderr, "torvik: the clip or the filter %s could not be opened\n", service);
        std::exit(1);
    }
    for (const auto& [name, value] : setting.properties)
        mlt_properties_set(MLT_FILTER_PROPERTIES(filter), name, value);
    if (stateInterval > 0)
        mlt_properties_set_int(MLT_FILTER_PROPERTIES(filter), "stateInterval", stateInterval);
    mlt_producer_attach(producer, filter);
    mlt_filter_close(filter);
    return producer;
}

void renderAt(mlt_producer producer, int position)
{
    mlt_producer_seek(producer, position);
    mlt_frame frame = nullptr;
    mlt_service_get_frame(MLT_PRODUCER_SERVICE(producer), &frame, 0);
    mlt_image_format format = mlt_image_rgba;
    int frameWidth = width;
    int frameHeight = height;
    std::uint8_t* image = nullptr;
    mlt_frame_get_image(frame, &image, &format, &frameWidth, &frameHeight, 0);
    benchmark::DoNotOptimize(image);
    mlt_frame_close(frame);
}

// The frame 10 s in, on a filter that has rendered nothing yet: the whole
// run-up from the clip's start.
void JumpCold(benchmark::State& state)
{
    const Setting& setting = settings[state.range(0)];
    state.SetLabel(setting.name);
    for (auto _ : state) {
        state.PauseTiming();
        mlt_producer producer = openClip("torvik", setting);
        state.ResumeTiming();
        renderAt(producer, jumpTo);
        state.PauseTiming();
        mlt_producer_close(producer);
        state.ResumeTiming();
    }
}
BENCHMARK(JumpCold)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// The frame 10 s in, or as far past it as the worst case for states every
// K frames (the second argument) puts it, K − 1 frames after a state, back
// from further on after a straight render: the run-up from the nearest
// saved state. One jump there and back before the timing leaves the host's
// own picture of the frame in its image cache, so that the time is the
// service's (JumpWithoutEffect times the host's own seek). The way back
// runs up from the next state over four frames, which the service then
// keeps drawn in place of the frame jumped to.
void JumpWithStates(benchmark::State& state)
{
    const Setting& setting = settings[state.range(0)];
    const int interval = int(state.range(1));
    state.SetLabel(setting.name);
    mlt_producer producer = openClip("torvik", setting, interval);
    const int target = jumpTo + interval - 1;
    const int back = (target / interval + 1) * interval + 4;
    for (int position = 0; position <= back; ++position)
        renderAt(producer, position);
    renderAt(producer, target);
    renderAt(producer, back);
    for (auto _ : state) {
        renderAt(producer, target);
        state.PauseTiming();
        renderAt(producer, back);
        state.ResumeTiming();
    }
    mlt_producer_close(producer);
}
BENCHMARK(JumpWithStates)
    ->Args({0, 5})
    ->Args({0, 10})
    ->Args({0, 25})
    ->Args({1, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// The same jump on the clip alone, its picture not in the host's image
// cache: what the host's own seek and decoding cost, which any effect pays
// after a jump (MLT seeks a stream with B-frames from 2 s before the frame,
// which on this clip is its start).
void JumpWithoutEffect(benchmark::State& state)
{
    mlt_producer producer = mlt_factory_producer(profile, nullptr, clip().c_str());
    const int target = jumpTo + int(state.range(0)) - 1;
    for (int position = 0; position <= target + 6; ++position)
        renderAt(producer, position);
    for (auto _ : state) {
        state.PauseTiming();
        // Far enough back for the jump to be a seek, and on for the cache
        // to hold other frames.
        for (int position = target - 150; position <= target - 140; ++position)
            renderAt(producer, position);
        state.ResumeTiming();
        renderAt(producer, target);
    }
    mlt_producer_close(producer);
}
BENCHMARK(JumpWithoutEffect)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// A straight export of the clip's first frames on one thread, through the
// service and through the frei0r plug-in (the same simulation and the same
// frames); the time is per frame.
void Export(benchmark::State& state, const char* service)
{
    const Setting& setting = settings[state.range(0)];
    state.SetLabel(setting.name);
    for (auto _ : state) {
        state.PauseTiming();
        mlt_producer producer = openClip(service, setting, int(state.range(1)));
        state.ResumeTiming();
        for (int position = 0; position < exportFrames; ++position)
            renderAt(producer, position);
        state.PauseTiming();
        mlt_producer_close(producer);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * exportFrames);
}
// The second argument: states every so many frames (the service; 0 the
// default), whose saving the export pays for.
BENCHMARK_CAPTURE(Export, service, "torvik")
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(Export, frei0r, "frei0r.torvik")
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// The clip alone, for the share of decoding in the figures above.
void ExportWithoutEffect(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        mlt_producer producer = mlt_factory_producer(profile, nullptr, clip().c_str());
        state.ResumeTiming();
        for (int position = 0; position < exportFrames; ++position)
            renderAt(producer, position);
        state.PauseTiming();
        mlt_producer_close(producer);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * exportFrames);
}
BENCHMARK(ExportWithoutEffect)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

bool prepare()
{
    std::string name = (fs::temp_directory_path() / "torvik-mltbench-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
        return false;
    folder = name;
    fs::create_directories(folder / "modules");
    fs::create_directories(folder / "data");
    for (const auto& entry : fs::directory_iterator(TORVIK_MLT_SYSTEM_MODULES))
        fs::create_symlink(entry.path(), folder / "modules" / entry.path().filename());
    fs::create_symlink(TORVIK_MLT_MODULE, folder / "modules" / fs::path(TORVIK_MLT_MODULE).filename());
    for (const auto& entry : fs::directory_iterator(TORVIK_MLT_SYSTEM_DATA))
        fs::create_symlink(entry.path(), folder / "data" / entry.path().filename());
    fs::create_directory_symlink(TORVIK_MLT_METADATA_DIR, folder / "data" / "torvik");
    setenv("MLT_DATA", (folder / "data").c_str(), 1);
    setenv("FREI0R_PATH", TORVIK_FREI0R_DIR, 1);
    const std::string command = "ffmpeg -v error -f lavfi -i "
                                "'testsrc2=s=1920x1080:r=25:d=12,drawbox=x=600:y=700:w=700:h=200:color=white:t=fill' "
                                "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                                clip() + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    if (mlt_factory_init((folder / "modules").c_str()) == nullptr)
        return false;
    profile = mlt_profile_init("atsc_1080p_25");
    return profile != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool ready = prepare();
    if (ready)
        benchmark::RunSpecifiedBenchmarks();
    else
        std::fprintf(stderr, "torvik: the benchmark's MLT set-up or its clip could not be made in %s\n",
                     folder.c_str());
    if (profile != nullptr)
        mlt_profile_close(profile);
    mlt_factory_close();
    std::error_code error;
    if (!folder.empty())
        fs::remove_all(folder, error);
    benchmark::Shutdown();
    return ready ? 0 : 1;
}
