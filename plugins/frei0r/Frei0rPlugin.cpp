// torvik.so, the frei0r plug-in. Every instance owns an execute path (and so
// a renderer of its own) and sends each frame through it exactly as the
// filter module does: the host-animated parameters, or a parameter file's
// key track, go in as the settings handle.

#include "Frei0rParameters.h"
#include "PresetFolder.h"

#include "effect/ParameterFile.h"
#include "host/ExecutePath.h"
#include "host/FrameRecord.h"

// The header declares the entry points without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace torvik::frei0r {
namespace {

// The frame rate used until the frame times have shown the host's.
constexpr double fallbackFps = 25.0;

// "25", "29.97" or "30000/1001" as a number; nothing for anything else.
std::optional<double> parseNumberOrRatio(std::string_view text)
{
    const auto parseNumber = [](std::string_view part) -> std::optional<double> {
        double value = 0.0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        return value;
    };
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return parseNumber(text);
    const auto numerator = parseNumber(text.substr(0, slash));
    const auto denominator = parseNumber(text.substr(slash + 1));
    if (!numerator || !denominator || *denominator == 0.0)
        return std::nullopt;
    return *numerator / *denominator;
}

// A frame rate; nothing for anything else, or a rate that is not positive.
std::optional<double> parseFps(std::string_view text)
{
    const auto fps = parseNumberOrRatio(text);
    if (!fps || !std::isfinite(*fps) || *fps <= 0.0)
        return std::nullopt;
    return fps;
}

// Empty, or 0 as editors write for a rate they leave unset: the rate is read
// from the frame times, as for a rate that cannot be read, but without a word.
bool fpsLeftToThePlugin(std::string_view text)
{
    const auto value = parseNumberOrRatio(text);
    return text.empty() || (value && *value == 0.0);
}

class Instance {
  public:
    Instance(int width, int height) : width(width), height(height), frame(0, 0)
    {
        // A filter is never told the clip's length; no frame number is too
        // large.
        frame.record.frameCount = std::numeric_limits<std::int32_t>::max();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The values the host sets, frame by frame; a parameter file overrides
    // them while it is loaded.
    FilterParameters hostValues = defaultParameters();
    // Whether the fire is laid over the host's frame (overPicture).
    bool overPicture = true;
    // Whether the fire moves with a moving subject (followSubject).
    bool followSubject = false;

    void setString(int index, const char* value)
    {
        const std::string text = value != nullptr ? value : "";
        if (index == paramsFileIndex && text != paramsFile) {
            paramsFile = text;
            loadParamsFile();
        } else if (index == presetIndex() && text != preset) {
            preset = text;
            loadParamsFile();
        } else if (index == fpsIndex && text != fpsText) {
            fpsText = text;
            explicitFps = parseFps(fpsText);
            if (!explicitFps && !fpsLeftToThePlugin(fpsText))
                std::fprintf(stderr,
                             "torvik: fps \"%s\" is not a frame rate such as 25 or 30000/1001; "
                             "the rate is taken from the frame times\n",
                             fpsText.c_str());
        }
    }

    const std::string& stringValue(int index) const
    {
        return index == paramsFileIndex ? paramsFile : index == presetIndex() ? preset : fpsText;
    }

    void update(double time, const std::uint8_t* in, std::uint8_t* out)
    {
        frame.record.frameIndex = frameNumber(time);
        frame.useSettings(fileTrack ? fileTrack->bytes : makeTrack(hostValues).bytes);

        // frei0r rows run top-down in red, green, blue, alpha: the renderer
        // reads and writes the host's frames as they are. A host that hands
        // its frame in as the output too would have the source overwritten
        // while it is still read, so such a frame is read from a copy.
        const std::size_t bytes = frameBytes(width, height);
        const std::uint8_t* source = in;
        if (in < out + bytes && out < in + bytes) {
            try {
                sourceCopy.assign(in, in + bytes);
                source = sourceCopy.data();
            } catch (const std::bad_alloc&) {
                std::fprintf(stderr, "torvik: frame %d (%d x %d) could not be rendered: memory ran out\n",
                             int(frame.record.frameIndex), width, height);
                return;
            }
        }
        frame.setTopDownFrames(width, height, source, out);

        FrameOutcome outcome = FrameOutcome::outOfMemory;
        try {
            // A frame that does not follow the previous one starts the fire
            // anew, as a fresh instance would start it on that frame.
            if (restartPending)
                path = makePath();
            restartPending = false;
            path->renderer.settings.followSubject = followSubject;
            // Over the source, not the host's frame, which some hosts hand in
            // as the output too. A transition's output is already the
            // picture, cut along its edge.
            path->renderer.overSource = overPicture && !isTransition(frame.record.frameIndex);
            outcome = path->renderFrame(frame.record);
        } catch (...) {
        }
        if (outcome != FrameOutcome::rendered) {
            // A frame the renderer declines or cuts short shows the source,
            // and the host's log says so once for each run of such frames.
            if (source != out)
                std::copy(source, source + bytes, out);
            if (!renderFailureReported)
                std::fprintf(stderr, "torvik: frame %d (%d x %d) could not be rendered%s; the source is shown\n",
                             int(frame.record.frameIndex), width, height,
                             outcome == FrameOutcome::outOfMemory ? ": memory ran out" : "");
            renderFailureReported = true;
        } else {
            renderFailureReported = false;
        }
    }

  private:
    bool isTransition(std::int32_t frameIndex) const
    {
        if (!fileTrack)
            return hostValues.useTransition != 0;
        FilterParameters values;
        evaluateAt(frameIndex, *fileTrack, values);
        return values.useTransition != 0;
    }

    // The parameter file, or else the preset's file.
    void loadParamsFile()
    {
        fileTrack.reset();
        std::filesystem::path file = paramsFile;
        if (file.empty() && !preset.empty()) {
            const std::filesystem::path folder = presetFolder();
            file = presetFile(folder, preset);
            if (file.empty()) {
                std::fprintf(stderr, "torvik: preset \"%s\": %s; the effect keeps its own parameters\n", preset.c_str(),
                             folder.empty() ? "no presets folder was installed with the plug-in"
                                            : "not the name of a preset");
                return;
            }
        }
        if (file.empty())
            return;
        // A frei0r filter is never told the length of its clip, so there is
        // nothing to fit the keys to: they keep the frames they were saved at.
        SavedParameters saved;
        const ParameterFileResult result = readParameterFile(file, saved);
        if (!result) {
            // Reported once for each value the host sets, not on every frame.
            std::fprintf(stderr, "torvik: %s; the effect keeps its own parameters\n", result.detail.c_str());
            return;
        }
        // Files keep the frame the dialog showed, which the execute path
        // would otherwise take for every frame.
        releaseDialogFrame(saved.track);
        fileTrack = saved.track;
    }

    // The frame a host's time stands for. Hosts hand seconds (MLT,
    // GStreamer) or milliseconds (ffmpeg) and never say their rate, and an
    // editor's monitor jumps: a step between two times may be one frame or
    // a seek. So the rate is the fps parameter when set, and otherwise is
    // learnt only from steps that agree with the ones before them; until
    // then a step that is one frame at some plausible rate counts as one
    // frame, anything else is read at 25 frames a second. A frame that does
    // not follow the previous one (back, or on by more than one) starts the
    // fire anew on the frame it lands on.
    std::int32_t frameNumber(double time)
    {
        constexpr std::int32_t lastFrame = std::numeric_limits<std::int32_t>::max();
        // Some hosts lose the time of a frame (ffmpeg 5.1 hands its "no
        // time" value whenever it has to repack the rows); such frames are
        // taken to follow the previous one.
        if (!std::isfinite(time) || time < 0.0) {
            if (!timeMissingReported) {
                std::fprintf(stderr, "torvik: the host gives frames without a time; they are counted instead\n");
                timeMissingReported = true;
            }
            lastTime.reset();
            steps = {};
            previousFrame = previousFrame ? std::min(*previousFrame, lastFrame - 1) + 1 : 0;
            return *previousFrame;
        }
        const bool stepped = lastTime.has_value();
        const double step = stepped ? time - *lastTime : 0.0;
        lastTime = time;
        if (stepped)
            learnRate(step);

        double frameValue = 0.0;
        if (const std::optional<double> fps = explicitFps ? explicitFps : learntFps)
            frameValue = std::floor(time * *fps + 0.5);
        else if (previousFrame && stepped && isPlausibleRate(1.0 / step))
            frameValue = double(*previousFrame) + 1.0;
        else
            frameValue = std::floor(time * fallbackFps + 0.5);
        const std::int32_t number = frameValue >= double(lastFrame) ? lastFrame : std::int32_t(frameValue);
        if (previousFrame && (number < *previousFrame || number - *previousFrame > 1))
            restartPending = true;
        previousFrame = number;
        return number;
    }

    // Frame rates as hosts have them, in frames a second, or a thousandth
    // of that for hosts that count in milliseconds.
    static bool isPlausibleRate(double rate)
    {
        return (rate >= 8.0 && rate <= 240.0) || (rate >= 0.008 && rate <= 0.24);
    }

    // Steps that agree within a small part of a frame, as times rounded to
    // whole milliseconds (33, 33, 34 at 29.97) do, are one run; a run of two
    // or more steps at a plausible rate gives the rate, and the longest run
    // seen keeps it, so that a few equal jumps cannot outvote playback.
    void learnRate(double step)
    {
        // Times too close for their step to give a rate are one instant.
        if (!(step > 0.0) || !std::isfinite(1.0 / step)) {
            steps.count = 0;
            return;
        }
        constexpr double tolerance = 1.0 / 16.0;
        const double mean = steps.count > 0 ? steps.length / double(steps.count) : 0.0;
        if (steps.count > 0 && std::abs(step - mean) <= tolerance * mean) {
            ++steps.count;
            steps.length += step;
        } else {
            steps.count = 1;
            steps.length = step;
        }
        const double rate = double(steps.count) / steps.length;
        if (steps.count >= 2 && steps.count >= learntFrom && isPlausibleRate(rate)) {
            learntFps = rate;
            learntFrom = steps.count;
        }
    }

    // An execute path whose renderer takes frames in frei0r's channel
    // order. Large enough to keep off the host's stack.
    static std::unique_ptr<ExecutePath> makePath()
    {
        auto made = std::make_unique<ExecutePath>();
        made->renderer.channelOrder = ChannelOrder::rgba;
        return made;
    }

    int width;
    int height;
    // The settings block and the maps over the host's frames.
    OwningFrameRecord frame;
    std::vector<std::uint8_t> sourceCopy;
    std::unique_ptr<ExecutePath> path = makePath();

    std::string paramsFile;
    std::string preset;
    std::optional<KeyTrack> fileTrack;
    std::string fpsText;
    std::optional<double> explicitFps;
    std::optional<double> lastTime;
    // The run of agreeing steps that ends at the last time.
    struct StepRun {
        int count = 0;
        double length = 0.0;
    } steps;
    std::optional<double> learntFps;
    int learntFrom = 0;
    std::optional<std::int32_t> previousFrame;
    bool restartPending = false;
    bool timeMissingReported = false;
    bool renderFailureReported = false;
};

const Frei0rParameter* parameterAt(int index)
{
    const auto list = parameterList();
    if (index < 0 || std::size_t(index) >= list.size())
        return nullptr;
    return &list[std::size_t(index)];
}

} // namespace
} // namespace torvik::frei0r

using torvik::frei0r::Instance;
using torvik::frei0r::parameterAt;
using torvik::frei0r::ParamType;

// Nothing may escape to the host: every entry point catches what it could
// throw and answers as frei0r expects of a failure.

extern "C" [[gnu::visibility("default")]] int f0r_init()
{
    try {
        torvik::frei0r::parameterList();
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" [[gnu::visibility("default")]] void f0r_deinit() {}

extern "C" [[gnu::visibility("default")]] void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    if (info == nullptr)
        return;
    info->name = "torvik";
    info->author = "KOR Torvik";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = TORVIK_VERSION_MAJOR;
    info->minor_version = TORVIK_VERSION_MINOR;
    try {
        info->num_params = int(torvik::frei0r::parameterList().size());
    } catch (...) {
        info->num_params = 0;
    }
    // Editors on GStreamer show the plug-in's name and search this text,
    // so it names the effect and what it does first.
    info->explanation = "Torvik Fire: animated fire, flames born on a mask taken from the picture rising through a "
                        "heat field with tongues, sparks and drops, laid over the picture (or, with overPicture off, "
                        "the flame layer alone, transparent where nothing burns); a transition gives the picture "
                        "cut along its burning edge; with followSubject on, the fire moves with a moving subject";
}

extern "C" [[gnu::visibility("default")]] void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    try {
        const auto* parameter = parameterAt(index);
        if (info == nullptr || parameter == nullptr)
            return;
        info->name = parameter->name.c_str();
        info->type = int(parameter->type);
        info->explanation = parameter->explanation.c_str();
    } catch (...) {
    }
}

extern "C" [[gnu::visibility("default")]] f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    try {
        if (!torvik::isRenderableSize(width, height))
            return nullptr;
        return std::make_unique<Instance>(int(width), int(height)).release();
    } catch (...) {
        return nullptr;
    }
}

extern "C" [[gnu::visibility("default")]] void f0r_destruct(f0r_instance_t instance)
{
    // The instance came from f0r_construct; the host hands ownership back.
    std::unique_ptr<Instance> owned(static_cast<Instance*>(instance));
}

extern "C" [[gnu::visibility("default")]] void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param,
                                                                   int index)
{
    try {
        const auto* parameter = parameterAt(index);
        if (instance == nullptr || param == nullptr || parameter == nullptr)
            return;
        auto& self = *static_cast<Instance*>(instance);
        switch (parameter->type) {
        case ParamType::string:
            self.setString(index, *static_cast<f0r_param_string*>(param));
            break;
        case ParamType::boolean:
        case ParamType::number:
            if (parameter->row != nullptr)
                torvik::frei0r::setFromDouble(self.hostValues, *parameter->row, *static_cast<f0r_param_double*>(param));
            else if (index == torvik::frei0r::overPictureIndex())
                // Read as frei0r reads a switch; NaN is off.
                self.overPicture = *static_cast<f0r_param_double*>(param) >= 0.5;
            else if (index == torvik::frei0r::followSubjectIndex())
                self.followSubject = *static_cast<f0r_param_double*>(param) >= 0.5;
            break;
        case ParamType::colour: {
            const auto& colour = *static_cast<f0r_param_color_t*>(param);
            torvik::frei0r::setFromRgb(self.hostValues, *parameter->row, {colour.r, colour.g, colour.b});
            break;
        }
        case ParamType::position:
            break;
        }
    } catch (...) {
    }
}

extern "C" [[gnu::visibility("default")]] void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param,
                                                                   int index)
{
    try {
        const auto* parameter = parameterAt(index);
        if (instance == nullptr || param == nullptr || parameter == nullptr)
            return;
        const auto& self = *static_cast<const Instance*>(instance);
        switch (parameter->type) {
        case ParamType::string:
            // frei0r hands out the plug-in's own string, valid until the next
            // change of the parameter.
            *static_cast<f0r_param_string*>(param) = const_cast<char*>(self.stringValue(index).c_str());
            break;
        case ParamType::boolean:
        case ParamType::number:
            if (parameter->row != nullptr)
                *static_cast<f0r_param_double*>(param) = torvik::frei0r::doubleFromRowValue(
                    *parameter->row, torvik::parameterValue(self.hostValues, *parameter->row));
            else if (index == torvik::frei0r::overPictureIndex())
                *static_cast<f0r_param_double*>(param) = self.overPicture ? 1.0 : 0.0;
            else if (index == torvik::frei0r::followSubjectIndex())
                *static_cast<f0r_param_double*>(param) = self.followSubject ? 1.0 : 0.0;
            break;
        case ParamType::colour: {
            const auto rgb =
                torvik::frei0r::rgbFromColour(torvik::fieldOf<torvik::Colour>(self.hostValues, *parameter->row));
            *static_cast<f0r_param_color_t*>(param) = {rgb.red, rgb.green, rgb.blue};
            break;
        }
        case ParamType::position:
            break;
        }
    } catch (...) {
    }
}

extern "C" [[gnu::visibility("default")]] void f0r_update(f0r_instance_t instance, double time,
                                                          const std::uint32_t* inframe, std::uint32_t* outframe)
{
    try {
        if (instance == nullptr || inframe == nullptr || outframe == nullptr)
            return;
        static_cast<Instance*>(instance)->update(time, reinterpret_cast<const std::uint8_t*>(inframe),
                                                 reinterpret_cast<std::uint8_t*>(outframe));
    } catch (...) {
    }
}
