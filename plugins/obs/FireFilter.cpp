#include "FireFilter.h"

#include "FireFrames.h"
#include "FrameFormats.h"
#include "ModuleText.h"
#include "OneSlotWorker.h"
#include "ParameterProperties.h"

#include "effect/ParameterFile.h"
#include "host/LayerCompositing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace torvik::obs {
namespace {

double framesPerSecond()
{
    obs_video_info video{};
    if (obs_get_video_info(&video) && video.fps_num > 0 && video.fps_den > 0)
        return double(video.fps_num) / double(video.fps_den);
    return 30.0;
}

// The time of one of OBS's frames; none while OBS renders no video (libobs
// started without it), when there is no frame clock to keep.
std::optional<std::chrono::steady_clock::duration> frameDuration()
{
    obs_video_info video{};
    if (!obs_get_video_info(&video) || video.fps_num == 0 || video.fps_den == 0)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(video.fps_den) / double(video.fps_num)));
}

struct FrameDestroy {
    void operator()(obs_source_frame* frame) const { obs_source_frame_destroy(frame); }
};

// One frame on its way through the worker: a synchronous source's read-back
// rows, or an asynchronous source's frame in its own format.
struct Job {
    std::vector<std::uint8_t> rows; // top-down red, green, blue, alpha
    int width = 0;
    int height = 0;
    std::unique_ptr<obs_source_frame, FrameDestroy> frame;
    // The fire starts anew with this frame.
    bool restart = false;
    // The restarts before it, for a synchronous source's results.
    std::uint64_t generation = 0;
};

bool sameLayout(const obs_source_frame& a, const obs_source_frame& b)
{
    return a.format == b.format && a.width == b.width && a.height == b.height;
}

class FireFilter {
  public:
    explicit FireFilter(obs_source_t* context) : context(context), worker([this](Job& job) { burnJob(job); }) {}
    FireFilter(const FireFilter&) = delete;
    FireFilter& operator=(const FireFilter&) = delete;

    ~FireFilter()
    {
        worker.stop();
        obs_enter_graphics();
        gs_texrender_destroy(texrender);
        gs_stagesurface_destroy(stage);
        gs_texture_destroy(output);
        obs_leave_graphics();
    }

    void update(obs_data_t* data)
    {
        auto next = std::make_shared<FireSettings>();
        next->values = parametersFrom(data, Host::filter);
        next->overPicture = obs_data_get_bool(data, overPictureKey);
        loadParamsFile(data, *next);
        std::lock_guard lock(settingsMutex);
        settings = std::move(next);
    }

    void requestRestart() { restartRequested = true; }

    // One step a frame the source delivers. The frame goes to the worker,
    // and takes the picture of the previous one, burnt meanwhile: the
    // render thread only copies, and the fire is one frame late. The first
    // frame, and the first after a restart or a change of format or size,
    // go out as they came.
    obs_source_frame* filterVideo(obs_source_frame* frame)
    {
        if (frame == nullptr || frame->width == 0 || frame->height == 0)
            return frame;
        if (!isConvertibleFormat(frame->format)) {
            if (!formatReported)
                blog(LOG_WARNING, "torvik: frames of format %s cannot be filtered; the source is shown unchanged",
                     get_video_format_name(frame->format));
            formatReported = true;
            return frame;
        }
        if (!isRenderableSize(frame->width, frame->height))
            return frame;
        auto lock = worker.lock();
        // The worker has a frame's time from the moment it was handed its
        // frame; a frame that comes sooner waits for the rest of it, never
        // longer. A fire that needs more shows its last frame again in this
        // frame's place, and the simulation never sees this frame. Without
        // OBS's video there is no frame clock to keep, and every frame waits
        // to be burnt.
        const auto frameTime = frameDuration();
        const Job& result = worker.result();
        if (!frameTime)
            worker.waitIdle(lock);
        else if (!worker.waitIdleUntil(lock, handedAt + *frameTime)) {
            noteFallingBehind(skippedFrames);
            noteFallingBehind(repeatedFrames);
            if (result.frame && sameLayout(*result.frame, *frame) && !restartRequested)
                copyPlanes(*result.frame, *frame);
            return frame;
        }
        Job& job = worker.job();
        if (!job.frame || !sameLayout(*job.frame, *frame))
            job.frame.reset(obs_source_frame_create(frame->format, frame->width, frame->height));
        std::copy_n(frame->color_matrix, 16, job.frame->color_matrix);
        std::copy_n(frame->color_range_min, 3, job.frame->color_range_min);
        std::copy_n(frame->color_range_max, 3, job.frame->color_range_max);
        job.frame->full_range = frame->full_range;
        job.frame->flip = frame->flip;
        copyPlanes(*frame, *job.frame);
        // A restart applies from the frame handed over now, so the previous
        // frame's fire is not shown either.
        job.restart = restartRequested.exchange(false);
        if (worker.ready() && result.frame && sameLayout(*result.frame, *frame) && !job.restart)
            copyPlanes(*result.frame, *frame);
        worker.take();
        handedAt = std::chrono::steady_clock::now();
        worker.hand();
        return frame;
    }

    // Shown again after being hidden, the fire starts anew.
    void tick()
    {
        obs_source_t* parent = obs_filter_get_parent(context);
        const bool showing = parent != nullptr && obs_source_showing(parent);
        if (showing && !wasShowing)
            restartRequested = true;
        wasShowing = showing;
        tickPending = true;
    }

    void render()
    {
        obs_source_t* target = obs_filter_get_target(context);
        obs_source_t* parent = obs_filter_get_parent(context);
        if (target == nullptr || parent == nullptr || (obs_source_get_output_flags(parent) & OBS_SOURCE_ASYNC) != 0) {
            // An asynchronous source's frames were burnt on their way in.
            obs_source_skip_video_filter(context);
            return;
        }
        const std::uint32_t width = obs_source_get_base_width(target);
        const std::uint32_t height = obs_source_get_base_height(target);
        if (width == 0 || height == 0 || !isRenderableSize(width, height)) {
            obs_source_skip_video_filter(context);
            return;
        }
        // Once a frame of OBS's, however many views show the source.
        if (tickPending) {
            tickPending = false;
            advance(target, parent, width, height);
        }
        if (output == nullptr || !outputCurrent || gs_texture_get_width(output) != width ||
            gs_texture_get_height(output) != height) {
            obs_source_skip_video_filter(context);
            return;
        }
        gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), output);
        while (gs_effect_loop(effect, "Draw"))
            gs_draw_sprite(output, 0, width, height);
    }

    // What the properties say about frames the worker could not keep up with.
    std::string status() const
    {
        const auto skipped = skippedFrames.load();
        const auto repeated = repeatedFrames.load();
        if (skipped == 0 && repeated == 0)
            return text("Status.KeepsUp", "The fire keeps up with OBS's frames.");
        return text("Status.FallsBehind",
                    "The fire could not keep up: %1 source frames skipped, %2 output frames repeated. Lower the "
                    "resolution or the sparks, glow and drops.",
                    std::to_string(skipped), std::to_string(repeated));
    }

  private:
    std::shared_ptr<const FireSettings> currentSettings()
    {
        std::lock_guard lock(settingsMutex);
        return settings;
    }

    // One frame through the fire: read fills the renderer's picture, write
    // takes the burnt one and whether it was laid over the picture.
    template <class Read, class Write>
    void burn(int width, int height, bool restart, Read read, Write write)
    {
        const auto now = currentSettings();
        static const FireSettings fallback;
        const FireSettings& used = now ? *now : fallback;
        read(fire.nextPicture(width, height));
        if (restart)
            fire.restart();
        write(fire.render(used), used.overPicture);
    }

    // A file, its keys fitted to the loop: 0 seconds plays them at the frames
    // they were saved at, along the length they were saved from.
    void loadParamsFile(obs_data_t* data, FireSettings& next)
    {
        const std::string file = obs_data_get_string(data, paramsFileKey);
        if (file.empty())
            return;
        SavedParameters saved;
        const ParameterFileResult result = readParameterFile(file, saved);
        if (!result) {
            if (file != reportedFile)
                blog(LOG_WARNING, "torvik: %s; the filter keeps its own parameters", result.detail.c_str());
            reportedFile = file;
            return;
        }
        reportedFile.clear();
        const double seconds = obs_data_get_double(data, loopLengthKey);
        std::int32_t loop = saved.frameCount > 0 ? saved.frameCount : std::numeric_limits<std::int32_t>::max();
        if (std::isfinite(seconds) && seconds > 0.0) {
            loop = std::int32_t(std::clamp(std::floor(seconds * framesPerSecond() + 0.5), 1.0, 1e9));
            rescaleTrack(saved.track, saved.frameCount, loop);
        }
        // Files keep the frame the dialog showed, which would otherwise
        // stand for every frame.
        releaseDialogFrame(saved.track);
        next.fileTrack = saved.track;
        next.loopFrames = loop;
    }

    // A frame of a synchronous source: the result the worker finished goes
    // up, the frame staged on the previous frame goes to the worker, and this
    // frame's picture is staged for the next.
    void advance(obs_source_t* target, obs_source_t* parent, std::uint32_t width, std::uint32_t height)
    {
        bool uploaded = false;
        {
            auto lock = worker.lock();
            const Job& result = worker.result();
            // A fire from before a restart is not shown: the source shows as
            // it is until the new fire's first frame comes back.
            if (restartRequested || (worker.ready() && result.generation != generation))
                outputCurrent = false;
            if (worker.ready() && result.generation == generation) {
                if (output == nullptr || gs_texture_get_width(output) != std::uint32_t(result.width) ||
                    gs_texture_get_height(output) != std::uint32_t(result.height)) {
                    gs_texture_destroy(output);
                    output = gs_texture_create(std::uint32_t(result.width), std::uint32_t(result.height), GS_RGBA, 1,
                                               nullptr, GS_DYNAMIC);
                }
                if (output != nullptr)
                    gs_texture_set_image(output, result.rows.data(), std::uint32_t(result.width) * 4, false);
                outputCurrent = true;
                uploaded = true;
            }
            worker.take();
            if (staged) {
                std::uint8_t* rows = nullptr;
                std::uint32_t rowBytes = 0;
                if (worker.busy()) {
                    noteFallingBehind(skippedFrames);
                } else if (gs_stagesurface_map(stage, &rows, &rowBytes)) {
                    Job& job = worker.job();
                    job.width = int(gs_stagesurface_get_width(stage));
                    job.height = int(gs_stagesurface_get_height(stage));
                    job.rows.resize(std::size_t(job.width) * std::size_t(job.height) * 4);
                    for (int y = 0; y < job.height; ++y)
                        std::memcpy(job.rows.data() + std::size_t(y) * std::size_t(job.width) * 4,
                                    rows + std::size_t(y) * rowBytes, std::size_t(job.width) * 4);
                    gs_stagesurface_unmap(stage);
                    job.frame.reset();
                    job.restart = restartRequested.exchange(false);
                    if (job.restart)
                        ++generation;
                    job.generation = generation;
                    worker.hand();
                }
                staged = false;
            }
        }
        // The current fire's last frame shown again; while there is none yet,
        // the source shows as it is.
        if (!uploaded && outputCurrent && frameInFlight)
            noteFallingBehind(repeatedFrames);
        frameInFlight = true;

        if (texrender == nullptr)
            texrender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
        if (stage == nullptr || gs_stagesurface_get_width(stage) != width ||
            gs_stagesurface_get_height(stage) != height) {
            gs_stagesurface_destroy(stage);
            stage = gs_stagesurface_create(width, height, GS_RGBA);
        }
        if (texrender == nullptr || stage == nullptr)
            return;
        gs_texrender_reset(texrender);
        if (!gs_texrender_begin(texrender, width, height))
            return;
        vec4 clear;
        vec4_zero(&clear);
        gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
        gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
        gs_blend_state_push();
        gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
        const std::uint32_t flags = obs_source_get_output_flags(target);
        if (target == parent && (flags & OBS_SOURCE_CUSTOM_DRAW) == 0)
            obs_source_default_render(target);
        else
            obs_source_video_render(target);
        gs_blend_state_pop();
        gs_texrender_end(texrender);
        gs_stage_texture(stage, gs_texrender_get_texture(texrender));
        staged = true;
    }

    // The name of the source the filter is on, for the log.
    const char* sourceName() const
    {
        const char* name = obs_source_get_name(obs_filter_get_parent(context));
        return name != nullptr ? name : "a source";
    }

    void noteFallingBehind(std::atomic<std::uint64_t>& counter)
    {
        ++counter;
        if (!fallingBehindReported.exchange(true))
            blog(LOG_WARNING,
                 "torvik: the fire cannot keep up with OBS's frames on \"%s\": frames are skipped or repeated "
                 "(the filter's properties count them)",
                 sourceName());
    }

    // A media or camera frame burnt in place, in its own format.
    void burnFrame(obs_source_frame& frame, bool restart)
    {
        burn(
            int(frame.width), int(frame.height), restart,
            [&](std::span<std::uint8_t> picture) { readFrame(frame, picture); },
            [&](std::span<std::uint8_t> burnt, bool overPicture) {
                // A format without alpha shows the flame layer alone over
                // black.
                if (!overPicture && !hasAlpha(frame.format))
                    layOver(burnt, std::array<std::uint8_t, 4>{0, 0, 0, 255});
                writeFrame(burnt, frame);
            });
    }

    // Read-back rows burnt in place.
    void burnRows(Job& readback)
    {
        const std::uint32_t rowBytes = std::uint32_t(readback.width) * 4;
        burn(
            readback.width, readback.height, readback.restart,
            [&](std::span<std::uint8_t> picture) {
                readRgbaRows(readback.rows.data(), rowBytes, readback.width, readback.height, picture);
            },
            [&](std::span<std::uint8_t> burnt, bool) {
                writeRgbaRows(burnt, readback.width, readback.height, readback.rows.data(), rowBytes);
            });
    }

    void burnJob(Job& job)
    {
        if (job.frame)
            burnFrame(*job.frame, job.restart);
        else
            burnRows(job);
    }

    obs_source_t* context;

    std::mutex settingsMutex;
    std::shared_ptr<const FireSettings> settings;
    std::string reportedFile;

    // The worker's alone.
    FireFrames fire;
    std::atomic<bool> restartRequested = false;
    bool formatReported = false;
    bool wasShowing = false;
    bool tickPending = false;

    // The render thread's, for synchronous sources: graphics objects and
    // what was staged.
    gs_texrender_t* texrender = nullptr;
    gs_stagesurf_t* stage = nullptr;
    gs_texture_t* output = nullptr;
    // Whether output holds the current fire's frame.
    bool outputCurrent = false;
    std::uint64_t generation = 0;
    bool staged = false;
    bool frameInFlight = false;
    // When the worker was handed its last media or camera frame; under the
    // worker's lock.
    std::chrono::steady_clock::time_point handedAt;
    OneSlotWorker<Job> worker;
    std::atomic<std::uint64_t> skippedFrames = 0;
    std::atomic<std::uint64_t> repeatedFrames = 0;
    std::atomic<bool> fallingBehindReported = false;
};

FireFilter* self(void* data) { return static_cast<FireFilter*>(data); }

const char* name(void*) { return text("TorvikFire", "Torvik Fire"); }

void* create(obs_data_t* data, obs_source_t* context)
{
    try {
        auto filter = std::make_unique<FireFilter>(context);
        filter->update(data);
        return filter.release();
    } catch (const std::exception& error) {
        blog(LOG_ERROR, "torvik: the filter could not be made: %s", error.what());
    } catch (...) {
    }
    return nullptr;
}

void destroy(void* data)
{
    // Handed back by OBS, which made it through create.
    std::unique_ptr<FireFilter> owned(self(data));
}

void update(void* data, obs_data_t* settings)
{
    try {
        self(data)->update(settings);
    } catch (...) {
        blog(LOG_ERROR, "torvik: the filter's settings could not be taken");
    }
}

void defaults(obs_data_t* data)
{
    setParameterDefaults(data, Host::filter);
    obs_data_set_default_string(data, paramsFileKey, "");
    obs_data_set_default_double(data, loopLengthKey, 0.0);
    obs_data_set_default_bool(data, overPictureKey, true);
}

bool restartClicked(obs_properties_t*, obs_property_t*, void* data)
{
    self(data)->requestRestart();
    return false;
}

obs_properties_t* properties(void* data)
{
    obs_properties_t* properties = obs_properties_create();
    addParameterGroups(properties, Host::filter);
    obs_property_t* file =
        obs_properties_add_path(properties, paramsFileKey, text("ParamsFile", "Parameter file"), OBS_PATH_FILE,
                                text("ParamsFile.Filter", "Torvik parameters (*.tvk)"), nullptr);
    obs_property_set_long_description(file, text("ParamsFile.Description",
                                                 "A .tvk file: its key frames drive every parameter, and the values "
                                                 "above are ignored while it is set"));
    obs_property_t* loop = obs_properties_add_float(properties, loopLengthKey,
                                                    text("LoopLength", "Loop length (seconds)"), 0.0, 86400.0, 0.5);
    obs_property_set_long_description(loop, text("LoopLength.Description",
                                                 "The time along which the file's key frames play before they start "
                                                 "again; 0 plays them at the frames they were saved at, along the "
                                                 "length they were saved from"));
    obs_property_t* over = obs_properties_add_bool(properties, overPictureKey, text("OverPicture", "Over the Picture"));
    obs_property_set_long_description(over, text("OverPicture.Description",
                                                 "On: the fire over the source; off: the flame layer alone, "
                                                 "transparent where nothing burns"));
    obs_properties_add_button(properties, restartKey, text("Restart", "Restart"), restartClicked);
    if (data != nullptr) {
        obs_property_t* status =
            obs_properties_add_text(properties, "status", self(data)->status().c_str(), OBS_TEXT_INFO);
        obs_property_text_set_info_type(status, OBS_TEXT_INFO_NORMAL);
    }
    return properties;
}

void tick(void* data, float) { self(data)->tick(); }

void render(void* data, gs_effect_t*) { self(data)->render(); }

obs_source_frame* filterVideo(void* data, obs_source_frame* frame)
{
    try {
        return self(data)->filterVideo(frame);
    } catch (...) {
        return frame;
    }
}

obs_source_info makeInfo()
{
    obs_source_info info{};
    info.id = fireFilterId;
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = name;
    info.create = create;
    info.destroy = destroy;
    info.update = update;
    info.get_defaults = defaults;
    info.get_properties = properties;
    info.video_tick = tick;
    info.video_render = render;
    info.filter_video = filterVideo;
    return info;
}

} // namespace

const obs_source_info& fireFilterInfo()
{
    static const obs_source_info info = makeInfo();
    return info;
}

} // namespace torvik::obs
