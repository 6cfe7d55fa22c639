#include "BurnTransition.h"

#include "BurnFrames.h"
#include "FrameFormats.h"
#include "ModuleText.h"
#include "OneSlotWorker.h"
#include "ParameterProperties.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace torvik::obs {
namespace {

double frameSeconds()
{
    obs_video_info video{};
    if (obs_get_video_info(&video) && video.fps_num > 0 && video.fps_den > 0)
        return double(video.fps_den) / double(video.fps_num);
    return 1.0 / 30.0;
}

// A frame of both scenes on its way through the worker, as the top-down red,
// green, blue, alpha rows OBS's textures give; the burnt frame comes back in
// outgoing's rows.
struct BurnJob {
    std::vector<std::uint8_t> outgoing;
    std::vector<std::uint8_t> incoming;
    int width = 0;
    int height = 0;
    float progress = 0.0f;
    // The transition starts anew with this frame.
    bool restart = false;
    // The transitions before it, so that a frame of an earlier one is not
    // shown in this one.
    std::uint64_t generation = 0;
};

// Where a transition's time went, for OBS's log: what it kept OBS's render
// thread busy for each frame, and what its own thread took.
struct TimeSpent {
    int frames = 0;
    double total = 0.0;
    double longest = 0.0;

    void add(std::chrono::steady_clock::duration spent)
    {
        const double milliseconds = std::chrono::duration<double, std::milli>(spent).count();
        ++frames;
        total += milliseconds;
        longest = std::max(longest, milliseconds);
    }
    double mean() const { return frames > 0 ? total / frames : 0.0; }
};

// OBS's render thread only copies: each frame it stages both scenes' textures
// for reading, maps the pair it staged on the frame before (whose copies the
// driver has finished meanwhile), hands them to a thread of the
// transition's own, and uploads what that thread burnt. A burnt frame is
// shown two frames after its scenes were taken, at the progress of the frame
// it is shown on; until the first one is back, the outgoing scene is shown
// as it is, which is what the burn starts from.
class BurnTransition {
  public:
    explicit BurnTransition(obs_source_t* context)
        : context(context), worker([this](BurnJob& frame) { burnJob(frame); })
    {
    }
    BurnTransition(const BurnTransition&) = delete;
    BurnTransition& operator=(const BurnTransition&) = delete;

    ~BurnTransition()
    {
        worker.stop();
        obs_enter_graphics();
        for (gs_stagesurf_t* stage : stages)
            gs_stagesurface_destroy(stage);
        gs_texture_destroy(output);
        obs_leave_graphics();
    }

    void update(obs_data_t* data)
    {
        const FilterParameters next = parametersFrom(data, Host::transition);
        std::lock_guard lock(settingsMutex);
        parameters = next;
    }

    void start() { restartRequested = true; }

    // Each transition says in OBS's log what it cost, so that a transition
    // that cannot keep up can be told from OBS's own rendering.
    void stop()
    {
        TimeSpent rendering;
        TimeSpent burning;
        std::array<TimeSpent, 3> parts;
        {
            const auto lock = worker.lock();
            rendering = std::exchange(renderThreadTime, {});
            burning = std::exchange(burnTime, {});
            parts = std::exchange(renderThreadParts, {});
        }
        if (rendering.frames == 0)
            return;
        blog(LOG_INFO,
             "torvik: the burn took %d frames; OBS's render thread spent %.1f ms a frame on it (at most %.1f: "
             "uploading %.1f, reading %.1f, staging %.1f on average), its own thread burnt %d of them in %.1f ms "
             "each (at most %.1f)",
             rendering.frames, rendering.mean(), rendering.longest, parts[uploading].mean(), parts[reading].mean(),
             parts[staging].mean(), burning.frames, burning.mean(), burning.longest);
    }

    void render() { obs_transition_video_render(context, draw); }

    obs_source_t* source() const { return context; }

    // What the properties say about frames the worker could not keep up with.
    std::string status() const
    {
        const auto skipped = skippedFrames.load();
        if (skipped == 0)
            return text("Burn.Status.KeepsUp", "The burn keeps up with OBS's frames.");
        return text("Burn.Status.FallsBehind",
                    "The burn could not keep up: %1 frames of the transitions so far were shown again instead of "
                    "burnt anew. Lower OBS's resolution or the sparks, glow and drops.",
                    std::to_string(skipped));
    }

  private:
    static void draw(void* data, gs_texture_t* a, gs_texture_t* b, float t, std::uint32_t width, std::uint32_t height)
    {
        static_cast<BurnTransition*>(data)->drawFrame(a, b, t, width, height);
    }

    void drawFrame(gs_texture_t* a, gs_texture_t* b, float t, std::uint32_t width, std::uint32_t height)
    {
        if (width == 0 || height == 0 || !isRenderableSize(width, height))
            return;
        // Once a frame of OBS's, however many views show the transition.
        const std::uint64_t frameTime = obs_get_video_frame_time();
        if (frameTime != lastFrameTime) {
            lastFrameTime = frameTime;
            advance(a, b, t, int(width), int(height));
        }
        gs_texture_t* shown = outputCurrent && output != nullptr && gs_texture_get_width(output) == width &&
                                      gs_texture_get_height(output) == height
                                  ? output
                                  : a;
        if (shown == nullptr)
            return;
        gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), shown);
        while (gs_effect_loop(effect, "Draw"))
            gs_draw_sprite(shown, 0, width, height);
    }

    void advance(gs_texture_t* a, gs_texture_t* b, float t, int width, int height)
    {
        const auto started = std::chrono::steady_clock::now();
        advanceFrames(a, b, t, width, height);
        const auto lock = worker.lock();
        renderThreadTime.add(std::chrono::steady_clock::now() - started);
    }

    void advanceFrames(gs_texture_t* a, gs_texture_t* b, float t, int width, int height)
    {
        const bool restart = restartRequested.exchange(false);
        const auto lock = worker.lock();
        if (restart) {
            ++generation;
            staged = false;
            outputCurrent = false;
        }
        auto mark = std::chrono::steady_clock::now();
        const auto spent = [&](std::size_t part) {
            const auto now = std::chrono::steady_clock::now();
            renderThreadParts[part].add(now - mark);
            mark = now;
        };
        if (worker.ready() && worker.result().generation == generation) {
            upload(worker.result());
            outputCurrent = true;
        }
        spent(uploading);
        worker.take();
        if (staged && stagedSize == std::pair{width, height}) {
            if (worker.busy()) {
                noteFallingBehind();
            } else {
                BurnJob& job = worker.job();
                job.width = width;
                job.height = height;
                readStaged(0, job.outgoing);
                readStaged(1, job.incoming);
                // Shown two frames after the frame it was taken on, at that
                // frame's progress: OBS's progress grows evenly with time.
                job.progress = std::clamp(t + (t - stagedProgress), t, 1.0f);
                job.restart = generation != workerGeneration;
                workerGeneration = generation;
                job.generation = generation;
                worker.hand();
            }
        }
        spent(reading);
        // A scene that cannot be read (none there, or of another size or
        // format) reads as transparent.
        stage(0, a, width, height);
        stage(1, b, width, height);
        spent(staging);
        staged = true;
        stagedSize = {width, height};
        stagedProgress = t;
    }

    // A scene's texture copied for reading on the next frame, where there is
    // a scene of the transition's size to read.
    void stage(std::size_t which, gs_texture_t* scene, int width, int height)
    {
        readable[which] = false;
        if (scene == nullptr || gs_texture_get_color_format(scene) != GS_RGBA ||
            gs_texture_get_width(scene) != std::uint32_t(width) ||
            gs_texture_get_height(scene) != std::uint32_t(height))
            return;
        gs_stagesurf_t*& surface = stages[which];
        if (surface == nullptr || gs_stagesurface_get_width(surface) != std::uint32_t(width) ||
            gs_stagesurface_get_height(surface) != std::uint32_t(height)) {
            gs_stagesurface_destroy(surface);
            surface = gs_stagesurface_create(std::uint32_t(width), std::uint32_t(height), GS_RGBA);
        }
        if (surface == nullptr)
            return;
        gs_stage_texture(surface, scene);
        readable[which] = true;
    }

    // The rows staged on the frame before, or transparent ones.
    void readStaged(std::size_t which, std::vector<std::uint8_t>& rows)
    {
        const std::size_t rowBytes = std::size_t(stagedSize.first) * 4;
        rows.resize(rowBytes * std::size_t(stagedSize.second));
        std::uint8_t* mapped = nullptr;
        std::uint32_t mappedRowBytes = 0;
        if (!readable[which] || !gs_stagesurface_map(stages[which], &mapped, &mappedRowBytes)) {
            std::fill(rows.begin(), rows.end(), std::uint8_t(0));
            return;
        }
        for (int y = 0; y < stagedSize.second; ++y)
            std::memcpy(rows.data() + std::size_t(y) * rowBytes, mapped + std::size_t(y) * mappedRowBytes, rowBytes);
        gs_stagesurface_unmap(stages[which]);
    }

    void upload(const BurnJob& burnt)
    {
        if (output == nullptr || gs_texture_get_width(output) != std::uint32_t(burnt.width) ||
            gs_texture_get_height(output) != std::uint32_t(burnt.height)) {
            gs_texture_destroy(output);
            output = gs_texture_create(std::uint32_t(burnt.width), std::uint32_t(burnt.height), GS_RGBA, 1, nullptr,
                                       GS_DYNAMIC);
        }
        if (output != nullptr)
            gs_texture_set_image(output, burnt.outgoing.data(), std::uint32_t(burnt.width) * 4, false);
    }

    void noteFallingBehind()
    {
        ++skippedFrames;
        if (!fallingBehindReported.exchange(true))
            blog(LOG_WARNING,
                 "torvik: the burn transition cannot keep up with OBS's frames (%.0f ms a frame): frames are shown "
                 "again instead of burnt anew (the transition's properties count them)",
                 frameSeconds() * 1000.0);
    }

    // One frame burnt from the rows handed over, into the outgoing rows.
    void burnJob(BurnJob& frame)
    {
        const auto started = std::chrono::steady_clock::now();
        FilterParameters now;
        {
            std::lock_guard lock(settingsMutex);
            now = parameters;
        }
        if (frame.restart)
            burn.restart();
        const std::size_t bytes = std::size_t(frame.width) * std::size_t(frame.height) * 4;
        const std::uint32_t rowBytes = std::uint32_t(frame.width) * 4;
        outgoing.resize(bytes);
        incoming.resize(bytes);
        readRgbaRows(frame.outgoing.data(), rowBytes, frame.width, frame.height, outgoing);
        readRgbaRows(frame.incoming.data(), rowBytes, frame.width, frame.height, incoming);
        const auto burnt = burn.render(outgoing, incoming, frame.width, frame.height, frame.progress, now);
        if (!burnt.empty())
            writeRgbaRows(burnt, frame.width, frame.height, frame.outgoing.data(), rowBytes);
        const auto lock = worker.lock();
        burnTime.add(std::chrono::steady_clock::now() - started);
    }

    obs_source_t* context;
    std::mutex settingsMutex;
    FilterParameters parameters = defaultParameters();
    std::atomic<bool> restartRequested = true;

    // The worker's alone.
    BurnFrames burn;
    std::vector<std::uint8_t> outgoing;
    std::vector<std::uint8_t> incoming;

    // The render thread's: graphics objects and what was staged.
    std::array<gs_stagesurf_t*, 2> stages{};
    std::array<bool, 2> readable{};
    bool staged = false;
    std::pair<int, int> stagedSize;
    float stagedProgress = 0.0f;
    gs_texture_t* output = nullptr;
    // Whether output holds a frame of the current transition.
    bool outputCurrent = false;
    std::uint64_t lastFrameTime = 0;
    std::uint64_t workerGeneration = std::numeric_limits<std::uint64_t>::max();

    // Under the worker's lock, from here on.
    std::uint64_t generation = 0;
    std::atomic<std::uint64_t> skippedFrames = 0;
    std::atomic<bool> fallingBehindReported = false;
    TimeSpent renderThreadTime;
    // The render thread's time by what it did: uploading the burnt frame,
    // reading the scenes staged before, staging this frame's.
    enum Part : std::size_t { uploading, reading, staging };
    std::array<TimeSpent, 3> renderThreadParts;
    TimeSpent burnTime;

    OneSlotWorker<BurnJob> worker;
};

BurnTransition* self(void* data) { return static_cast<BurnTransition*>(data); }

const char* name(void*) { return text("TorvikBurn", "Torvik Burn"); }

void* create(obs_data_t* data, obs_source_t* context)
{
    try {
        auto transition = std::make_unique<BurnTransition>(context);
        transition->update(data);
        return transition.release();
    } catch (...) {
        blog(LOG_ERROR, "torvik: the burn transition could not be made");
    }
    return nullptr;
}

void destroy(void* data)
{
    // Handed back by OBS, which made it through create.
    std::unique_ptr<BurnTransition> owned(self(data));
}

void update(void* data, obs_data_t* settings)
{
    try {
        self(data)->update(settings);
    } catch (...) {
        blog(LOG_ERROR, "torvik: the burn transition's settings could not be taken");
    }
}

void defaults(obs_data_t* data) { setParameterDefaults(data, Host::transition); }

obs_properties_t* properties(void* data)
{
    obs_properties_t* properties = obs_properties_create();
    addParameterGroups(properties, Host::transition);
    if (data != nullptr) {
        obs_property_t* status =
            obs_properties_add_text(properties, "status", self(data)->status().c_str(), OBS_TEXT_INFO);
        obs_property_text_set_info_type(status, OBS_TEXT_INFO_NORMAL);
    }
    return properties;
}

void start(void* data) { self(data)->start(); }

void stop(void* data) { self(data)->stop(); }

void render(void* data, gs_effect_t*)
{
    try {
        self(data)->render();
    } catch (...) {
    }
}

// The sound crosses over as the picture does.
float mixOutgoing(void*, float t) { return 1.0f - t; }
float mixIncoming(void*, float t) { return t; }

bool audioRender(void* data, std::uint64_t* time, obs_source_audio_mix* audio, std::uint32_t mixers,
                 std::size_t channels, std::size_t sampleRate)
{
    return obs_transition_audio_render(self(data)->source(), time, audio, mixers, channels, sampleRate, mixOutgoing,
                                       mixIncoming);
}

obs_source_info makeInfo()
{
    obs_source_info info{};
    info.id = burnTransitionId;
    info.type = OBS_SOURCE_TYPE_TRANSITION;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = name;
    info.create = create;
    info.destroy = destroy;
    info.update = update;
    info.get_defaults = defaults;
    info.get_properties = properties;
    info.video_render = render;
    info.audio_render = audioRender;
    info.transition_start = start;
    info.transition_stop = stop;
    return info;
}

} // namespace

const obs_source_info& burnTransitionInfo()
{
    static const obs_source_info info = makeInfo();
    return info;
}

} // namespace torvik::obs
