#include "BurnTransition.h"

#include "BurnFrames.h"
#include "FrameFormats.h"
#include "ParameterProperties.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace torvik::obs {
namespace {

// Both scenes are read back and the frame burnt on OBS's render thread: a
// transition lasts a second or so, and a frame of latency would start it on
// the outgoing scene's previous frame.
class BurnTransition {
  public:
    explicit BurnTransition(obs_source_t* context) : context(context) {}
    BurnTransition(const BurnTransition&) = delete;
    BurnTransition& operator=(const BurnTransition&) = delete;

    ~BurnTransition()
    {
        obs_enter_graphics();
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

    void render() { obs_transition_video_render(context, draw); }

    obs_source_t* source() const { return context; }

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
        if (frameTime != lastFrameTime || output == nullptr) {
            lastFrameTime = frameTime;
            burnFrame(a, b, t, int(width), int(height));
        }
        if (output == nullptr)
            return;
        gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), output);
        while (gs_effect_loop(effect, "Draw"))
            gs_draw_sprite(output, 0, width, height);
    }

    // A scene's texture as the renderer's picture; transparent where there
    // is no scene.
    void readScene(gs_texture_t* scene, int width, int height, std::vector<std::uint8_t>& picture)
    {
        picture.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        if (scene == nullptr || gs_texture_get_color_format(scene) != GS_RGBA ||
            gs_texture_get_width(scene) != std::uint32_t(width) ||
            gs_texture_get_height(scene) != std::uint32_t(height))
            return;
        if (stage == nullptr || gs_stagesurface_get_width(stage) != std::uint32_t(width) ||
            gs_stagesurface_get_height(stage) != std::uint32_t(height)) {
            gs_stagesurface_destroy(stage);
            stage = gs_stagesurface_create(std::uint32_t(width), std::uint32_t(height), GS_RGBA);
        }
        if (stage == nullptr)
            return;
        gs_stage_texture(stage, scene);
        std::uint8_t* rows = nullptr;
        std::uint32_t rowBytes = 0;
        if (!gs_stagesurface_map(stage, &rows, &rowBytes))
            return;
        readRgbaRows(rows, rowBytes, width, height, picture);
        gs_stagesurface_unmap(stage);
    }

    void burnFrame(gs_texture_t* a, gs_texture_t* b, float t, int width, int height)
    {
        readScene(a, width, height, outgoing);
        readScene(b, width, height, incoming);
        FilterParameters now;
        {
            std::lock_guard lock(settingsMutex);
            now = parameters;
        }
        if (restartRequested.exchange(false))
            burn.restart();
        const auto frame = burn.render(outgoing, incoming, width, height, t, now);
        if (frame.empty())
            return;
        rows.resize(frame.size());
        writeRgbaRows(frame, width, height, rows.data(), std::uint32_t(width) * 4);
        if (output == nullptr || gs_texture_get_width(output) != std::uint32_t(width) ||
            gs_texture_get_height(output) != std::uint32_t(height)) {
            gs_texture_destroy(output);
            output = gs_texture_create(std::uint32_t(width), std::uint32_t(height), GS_RGBA, 1, nullptr, GS_DYNAMIC);
        }
        if (output != nullptr)
            gs_texture_set_image(output, rows.data(), std::uint32_t(width) * 4, false);
    }

    obs_source_t* context;
    std::mutex settingsMutex;
    FilterParameters parameters = defaultParameters();
    std::atomic<bool> restartRequested = true;

    BurnFrames burn;
    std::vector<std::uint8_t> outgoing;
    std::vector<std::uint8_t> incoming;
    std::vector<std::uint8_t> rows;
    gs_stagesurf_t* stage = nullptr;
    gs_texture_t* output = nullptr;
    std::uint64_t lastFrameTime = 0;
};

BurnTransition* self(void* data) { return static_cast<BurnTransition*>(data); }

const char* name(void*) { return "Torvik Burn"; }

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

obs_properties_t* properties(void*)
{
    obs_properties_t* properties = obs_properties_create();
    addParameterGroups(properties, Host::transition);
    return properties;
}

void start(void* data) { self(data)->start(); }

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
    return info;
}

} // namespace

const obs_source_info& burnTransitionInfo()
{
    static const obs_source_info info = makeInfo();
    return info;
}

} // namespace torvik::obs
