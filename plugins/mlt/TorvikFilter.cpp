// libmlttorvik.so, the MLT module with the filter torvik. Every filter owns
// one clip's simulation (ClipSimulation, on the execute path every host
// renders through); a frame asks it for the filter's position in the clip,
// with every parameter read as an animated property at that position, or
// from a parameter file's key track. Frames the simulation must run up over
// come from a private copy of the producer the filter's frames come from,
// through private copies of the filters they pass before this one, so that
// the producer the host plays is never moved.

#include "ClipSimulation.h"
#include "ServiceParameters.h"
#include "SourceRoute.h"

#include "effect/ParameterFile.h"
#include "host/FrameRecord.h"

extern "C" {
#include <framework/mlt.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvik::mlt {
namespace {

// The service's own lock around one frame: the simulation renders one frame
// at a time, whichever thread of the host asks.
class ServiceLock {
  public:
    explicit ServiceLock(mlt_service service) : service(service) { mlt_service_lock(service); }
    ~ServiceLock() { mlt_service_unlock(service); }
    ServiceLock(const ServiceLock&) = delete;
    ServiceLock& operator=(const ServiceLock&) = delete;

  private:
    mlt_service service;
};

struct ProducerCloser {
    void operator()(mlt_producer producer) const { mlt_producer_close(producer); }
};
using OwnedProducer = std::unique_ptr<mlt_producer_s, ProducerCloser>;

struct FrameCloser {
    void operator()(mlt_frame frame) const { mlt_frame_close(frame); }
};
using OwnedFrame = std::unique_ptr<mlt_frame_s, FrameCloser>;

struct FilterCloser {
    void operator()(mlt_filter filter) const { mlt_filter_close(filter); }
};
using OwnedFilter = std::unique_ptr<mlt_filter_s, FilterCloser>;

// A private copy of a filter the frames pass before this one.
struct StackedCopy {
    StackedFilter place;
    OwnedFilter copy;
};

class FilterInstance {
  public:
    explicit FilterInstance(mlt_filter filter) : filter(filter)
    {
        simulation.useTopDownRgba();
        // Frames are drawn into MLT's pool, which takes them back once
        // neither the frames shown nor the simulation hold them.
        simulation.allocateFramesWith([](std::size_t bytes) {
            auto* memory = static_cast<std::uint8_t*>(mlt_pool_alloc(int(bytes)));
            return memory != nullptr ? SharedFrame(memory, [](std::uint8_t* held) { mlt_pool_release(held); })
                                     : SharedFrame();
        });
    }

    // The frame's new picture (in MLT's order), or none when the source is
    // to be shown as it is.
    SharedFrame render(mlt_frame frame, const std::uint8_t* image, int width, int height);

  private:
    mlt_properties properties() const { return MLT_FILTER_PROPERTIES(filter); }
    mlt_service service() const { return MLT_FILTER_SERVICE(filter); }

    // Compare what the properties hold now with what the saved states and
    // kept frames were made with.
    void followSettings(mlt_position length);
    void loadParamsFile(const std::string& file);
    FilterParameters parametersAt(std::int32_t position, mlt_position length) const;
    KeyTrack trackAt(std::int32_t position, mlt_position length) const;
    bool overPictureAt(std::int32_t position, mlt_position length) const;
    bool isTransitionAt(std::int32_t position, mlt_position length) const;
    // The clip's source frame at a position of the filter, for the frame
    // shown at shownPosition.
    bool readSource(mlt_frame shown, std::int32_t shownPosition, std::int32_t position, int width, int height,
                    std::span<std::uint8_t> source);
    mlt_producer sourceProducer();
    // A private chain over source with copies of the clip's links.
    OwnedProducer chainedCopy(OwnedProducer source, const std::vector<mlt_link>& links);
    // Find the way the clip's frames come, and make private copies of the
    // filters on it again when they changed.
    void followRoute(mlt_frame shown, std::int32_t shownPosition);
    // A picture of the private producer at a position of its own passes the
    // copies as the host's frame passed their originals.
    void passStacked(mlt_frame frame, mlt_position at, mlt_position shownAt);
    // A picture of the private producer at a position of its own, in MLT's
    // order; null when it cannot be read at the frame's size.
    struct SourcePicture {
        OwnedFrame frame;
        const std::uint8_t* image = nullptr;
    };
    SourcePicture fetchSource(mlt_frame shown, mlt_producer from, mlt_position at, mlt_position shownAt, int width,
                              int height, bool seekWithoutMargin);

    mlt_filter filter;
    ClipSimulation simulation;
    std::string simulationSettings;
    std::string colourSettings;
    std::string paramsFile;
    std::optional<KeyTrack> fileTrack;
    OwnedProducer producer;
    std::string producerKey;
    SourceRoute route;
    std::vector<StackedCopy> stacked;
    std::string stackedSettings;
    mlt_producer stackedClip = nullptr;
    // Why the copies could not all be made, for as long as the filters
    // stay as they are.
    std::string stackedUnreadable;
    std::string unreadableReported;
    // Where the private producer reads on without seeking; negative when it
    // must seek.
    mlt_position producerNext = -1;
    // The frame read after a seek to check it, kept for the run-up's next
    // request (MLT's order).
    std::vector<std::uint8_t> ahead;
    mlt_position aheadPosition = -1;
    bool renderFailureReported = false;
    bool runUpFailureReported = false;
};

std::string textOf(mlt_properties properties, const char* name)
{
    const char* value = mlt_properties_get(properties, name);
    return value != nullptr ? std::string(value) + '\x1f' : std::string("\x1e");
}

void FilterInstance::followSettings(mlt_position length)
{
    const mlt_properties props = properties();
    std::string simulationNow = textOf(props, paramsFileProperty.data()) + std::to_string(length);
    std::string colourNow = textOf(props, overPictureProperty.data());
    for (const ParameterInfo& row : parameterTable())
        (changesSimulation(row) ? simulationNow : colourNow) += textOf(props, std::string(row.name).c_str());
    if (simulationNow != simulationSettings) {
        simulationSettings = std::move(simulationNow);
        const char* file = mlt_properties_get(props, paramsFileProperty.data());
        loadParamsFile(file != nullptr ? file : "");
        simulation.forgetStates();
    }
    if (colourNow != colourSettings) {
        colourSettings = std::move(colourNow);
        simulation.forgetFrames();
    }
    const char* interval = mlt_properties_get(props, stateIntervalProperty.data());
    simulation.setStateInterval(interval != nullptr ? mlt_properties_get_int(props, stateIntervalProperty.data())
                                                    : ClipSimulation::defaultStateInterval);
    const char* memory = mlt_properties_get(props, stateMemoryProperty.data());
    simulation.setStateMemory(
        memory != nullptr ? std::size_t(std::max(mlt_properties_get_int(props, stateMemoryProperty.data()), 0)) << 20
                          : ClipSimulation::defaultStateMemory);
}

void FilterInstance::loadParamsFile(const std::string& file)
{
    if (file == paramsFile)
        return;
    paramsFile = file;
    fileTrack.reset();
    if (file.empty())
        return;
    SavedParameters saved;
    const ParameterFileResult result = readParameterFile(file, saved);
    if (!result) {
        mlt_log_error(service(), "torvik: %s; the effect keeps its own parameters\n", result.detail.c_str());
        return;
    }
    // Files keep the frame the dialog showed, which the execute path would
    // otherwise take for every frame.
    releaseDialogFrame(saved.track);
    fileTrack = saved.track;
}

FilterParameters FilterInstance::parametersAt(std::int32_t position, mlt_position length) const
{
    const mlt_properties props = properties();
    FilterParameters parameters = defaultParameters();
    for (const ParameterInfo& row : parameterTable()) {
        const std::string name(row.name);
        if (mlt_properties_get(props, name.c_str()) == nullptr)
            continue;
        if (!valueNames(row).empty()) {
            const char* text = mlt_properties_anim_get(props, name.c_str(), position, int(length));
            if (const auto value = listValue(row, text != nullptr ? text : ""))
                setParameterValue(parameters, row, *value);
        } else if (row.kind == ParameterKind::colour) {
            const mlt_color colour = mlt_properties_anim_get_color(props, name.c_str(), position, int(length));
            setParameterValue(parameters, row, makeColour(colour.r, colour.g, colour.b));
        } else {
            const double value = mlt_properties_anim_get_double(props, name.c_str(), position, int(length));
            setParameterValue(parameters, row, rowValue(row, value));
        }
    }
    return parameters;
}

KeyTrack FilterInstance::trackAt(std::int32_t position, mlt_position length) const
{
    return fileTrack ? *fileTrack : makeTrack(parametersAt(position, length));
}

bool FilterInstance::overPictureAt(std::int32_t position, mlt_position length) const
{
    const char* name = overPictureProperty.data();
    return mlt_properties_get(properties(), name) == nullptr ||
           mlt_properties_anim_get_double(properties(), name, position, int(length)) >= 0.5;
}

bool FilterInstance::isTransitionAt(std::int32_t position, mlt_position length) const
{
    FilterParameters values;
    evaluateAt(position, trackAt(position, length), values);
    return values.useTransition != 0;
}

mlt_producer FilterInstance::sourceProducer()
{
    if (route.clip == nullptr)
        return nullptr;
    const std::string source = reopenKey(route.clip);
    if (source.empty())
        return nullptr;
    const std::vector<mlt_link> links = chainLinks(route.clip);
    std::string key = source;
    for (const mlt_link link : links)
        key += '\x1d' + settingsOf(MLT_LINK_PROPERTIES(link));
    if (key != producerKey || producer == nullptr) {
        // Through the loader, as the host opened the clip, so that the
        // frames are normalised alike.
        const mlt_profile profile = mlt_service_profile(this->service());
        producer.reset(mlt_factory_producer(profile, nullptr, source.c_str()));
        if (producer == nullptr)
            producer.reset(mlt_factory_producer(profile, nullptr,
                                                mlt_properties_get(MLT_PRODUCER_PROPERTIES(route.clip), "resource")));
        if (producer != nullptr && !links.empty())
            producer = chainedCopy(std::move(producer), links);
        // A run-up reads every frame once: pictures kept for a second look
        // would only take memory.
        if (producer != nullptr)
            mlt_properties_set_int(MLT_PRODUCER_PROPERTIES(producer.get()), "noimagecache", 1);
        producerKey = key;
        producerNext = -1;
        aheadPosition = -1;
    }
    return producer.get();
}

OwnedProducer FilterInstance::chainedCopy(OwnedProducer source, const std::vector<mlt_link>& links)
{
    const mlt_profile profile = mlt_service_profile(service());
    const mlt_chain chain = mlt_chain_init(profile);
    if (chain == nullptr)
        return nullptr;
    OwnedProducer copy(MLT_CHAIN_PRODUCER(chain));
    // The chain keeps a reference of its own to its source.
    mlt_properties_set_int(MLT_PRODUCER_PROPERTIES(source.get()), "noimagecache", 1);
    mlt_chain_set_source(chain, source.get());
    // The links read the chain's length (a time remap's key frames).
    if (const mlt_position length = mlt_producer_get_length(route.clip); length > 0) {
        mlt_properties_set_position(MLT_PRODUCER_PROPERTIES(copy.get()), "length", length);
        mlt_producer_set_in_and_out(copy.get(), mlt_producer_get_in(route.clip), mlt_producer_get_out(route.clip));
    }
    for (const mlt_link link : links) {
        const char* id = mlt_properties_get(MLT_LINK_PROPERTIES(link), "mlt_service");
        const mlt_link linkCopy = id != nullptr ? mlt_factory_link(id, nullptr) : nullptr;
        if (linkCopy == nullptr) {
            route.unreadable =
                std::string("the link ") + (id != nullptr ? id : "(unnamed)") + " of its chain could not be made again";
            return nullptr;
        }
        copySettings(MLT_LINK_PROPERTIES(link), MLT_LINK_PROPERTIES(linkCopy));
        mlt_chain_attach(chain, linkCopy);
        mlt_link_close(linkCopy);
    }
    return copy;
}

void FilterInstance::followRoute(mlt_frame shown, std::int32_t shownPosition)
{
    route = findSourceRoute(filter, shown, shownPosition);
    std::string settings;
    if (route.clip != nullptr)
        for (const mlt_link link : chainLinks(route.clip))
            settings += settingsOf(MLT_LINK_PROPERTIES(link)) + '\x1d';
    for (const StackedFilter& place : route.before)
        settings += std::to_string(reinterpret_cast<std::uintptr_t>(place.filter)) + ' ' + std::to_string(place.shift) +
                    ' ' + std::to_string(place.serviceIn) + ' ' + std::to_string(place.serviceOut) + ' ' +
                    settingsOf(MLT_FILTER_PROPERTIES(place.filter)) + '\x1d';
    if (settings == stackedSettings && route.clip == stackedClip) {
        if (route.unreadable.empty())
            route.unreadable = stackedUnreadable;
        return;
    }
    // The same clip through filters set otherwise gives other pictures: the
    // fire saved from the old ones is not this clip's any more.
    if (route.clip == stackedClip)
        simulation.forgetStates();
    stackedSettings = std::move(settings);
    stackedClip = route.clip;
    stacked.clear();
    stackedUnreadable.clear();
    producerNext = -1;
    aheadPosition = -1;
    for (const StackedFilter& place : route.before) {
        const char* id = mlt_properties_get(MLT_FILTER_PROPERTIES(place.filter), "mlt_service");
        OwnedFilter copy(id != nullptr ? mlt_factory_filter(mlt_service_profile(service()), id, nullptr) : nullptr);
        if (copy == nullptr) {
            stacked.clear();
            stackedUnreadable =
                std::string("the filter ") + (id != nullptr ? id : "(unnamed)") + " before it could not be made again";
            if (route.unreadable.empty())
                route.unreadable = stackedUnreadable;
            return;
        }
        copySettings(MLT_FILTER_PROPERTIES(place.filter), MLT_FILTER_PROPERTIES(copy.get()));
        stacked.push_back({place, std::move(copy)});
    }
}

void FilterInstance::passStacked(mlt_frame frame, mlt_position at, mlt_position shownAt)
{
    const mlt_properties props = MLT_FRAME_PROPERTIES(frame);
    // As MLT applies a service's filters: each over its own span of
    // positions, with the span of what it is attached to when it has none.
    for (const StackedCopy& stage : stacked) {
        const mlt_position position = at + stage.place.shift;
        const mlt_position in = mlt_filter_get_in(stage.copy.get());
        const mlt_position out = mlt_filter_get_out(stage.copy.get());
        if (!(in == 0 && out == 0) && !(position >= in && (position <= out || out == 0)))
            continue;
        mlt_frame_set_position(frame, position);
        if (stage.place.planted) {
            mlt_properties_set_position(props, "in", in);
            mlt_properties_set_position(props, "out", out);
        } else {
            mlt_properties_set_position(props, "in", in == 0 ? stage.place.serviceIn : in);
            mlt_properties_set_position(props, "out", out == 0 ? stage.place.serviceOut : out);
        }
        mlt_filter_process(stage.copy.get(), frame);
    }
    // Where the host's frame stood when it reached this filter.
    mlt_frame_set_position(frame, shownAt);
}

FilterInstance::SourcePicture FilterInstance::fetchSource(mlt_frame shown, mlt_producer from, mlt_position at,
                                                          mlt_position shownAt, int width, int height,
                                                          bool seekWithoutMargin)
{
    SourcePicture picture;
    mlt_producer_seek(from, at);
    // MLT seeks a stream with B-frames from 2 s before the frame asked for,
    // in case the seek lands past it, except when the producer plays faster
    // than real time; with a key frame every 10 s that decodes up to 12 s of
    // video for a run-up of a few frames. Without the margin, the seek is
    // made as at double speed, and readSource checks where it landed.
    const double speed = mlt_producer_get_speed(from);
    if (seekWithoutMargin)
        mlt_producer_set_speed(from, 2.0);
    mlt_frame raw = nullptr;
    const bool got = mlt_service_get_frame(MLT_PRODUCER_SERVICE(from), &raw, 0) == 0 && raw != nullptr;
    picture.frame.reset(raw);
    if (got) {
        passStacked(raw, at, shownAt);
        // The host's wishes for the picture (scaling, deinterlacing) as it
        // made them for the frame shown, and the producer's own speed, which
        // filters read.
        const mlt_properties shownProps = MLT_FRAME_PROPERTIES(shown);
        const mlt_properties sourceProps = MLT_FRAME_PROPERTIES(raw);
        mlt_properties_set_double(sourceProps, "_speed", speed);
        for (int i = 0; i < mlt_properties_count(shownProps); ++i) {
            const char* name = mlt_properties_get_name(shownProps, i);
            if (name != nullptr &&
                (std::strncmp(name, "consumer", 8) == 0 || std::strcmp(name, "rescale.interp") == 0 ||
                 std::strcmp(name, "deinterlace_method") == 0))
                mlt_properties_set(sourceProps, name, mlt_properties_get_value(shownProps, i));
        }
        mlt_image_format format = mlt_image_rgba;
        int sourceWidth = width;
        int sourceHeight = height;
        std::uint8_t* image = nullptr;
        if (mlt_frame_get_image(raw, &image, &format, &sourceWidth, &sourceHeight, 0) == 0 && image != nullptr &&
            format == mlt_image_rgba && sourceWidth == width && sourceHeight == height && !mlt_frame_is_test_card(raw))
            picture.image = image;
    }
    if (seekWithoutMargin)
        mlt_producer_set_speed(from, speed);
    producerNext = picture.image != nullptr ? at + 1 : -1;
    return picture;
}

bool FilterInstance::readSource(mlt_frame shown, std::int32_t shownPosition, std::int32_t position, int width,
                                int height, std::span<std::uint8_t> target)
{
    const mlt_producer from = sourceProducer();
    if (!route.unreadable.empty()) {
        if (unreadableReported != route.unreadable)
            mlt_log_error(service(), "torvik: the pictures this filter gets cannot be read again for a run-up: %s\n",
                          route.unreadable.c_str());
        unreadableReported = route.unreadable;
        return false;
    }
    if (from == nullptr || position < route.first || position > route.last)
        return false;
    // The source's frame numbers run alongside the filter's, from wherever
    // the clip was cut from it.
    const mlt_position at = route.offset + position;
    if (at < 0)
        return false;
    const mlt_position shownAt = mlt_frame_get_position(shown) - shownPosition + position;
    const std::size_t bytes = frameBytes(width, height);
    const auto copied = [&](const SourcePicture& picture) {
        if (picture.image == nullptr)
            return false;
        std::memcpy(target.data(), picture.image, bytes);
        return true;
    };
    if (at == aheadPosition && ahead.size() == bytes) {
        aheadPosition = -1;
        std::memcpy(target.data(), ahead.data(), bytes);
        return true;
    }
    aheadPosition = -1;
    // MLT decodes on from where the producer is, up to this many frames
    // ahead, and seeks otherwise.
    constexpr mlt_position seekThreshold = 64;
    if (producerNext >= 0 && at >= producerNext && at - producerNext < seekThreshold)
        return copied(fetchSource(shown, from, at, shownAt, width, height, false));
    // A seek without MLT's margin, checked: one that lands past the frame
    // shows the picture it landed on for the frames before it too, so two
    // equal pictures after it take MLT's own seek instead (as does a still
    // clip, which costs time only).
    const SourcePicture first = fetchSource(shown, from, at, shownAt, width, height, true);
    if (first.image != nullptr) {
        const SourcePicture second = fetchSource(shown, from, at + 1, shownAt + 1, width, height, false);
        if (second.image != nullptr && std::memcmp(first.image, second.image, bytes) != 0) {
            ahead.assign(second.image, second.image + bytes);
            aheadPosition = at + 1;
            return copied(first);
        }
    }
    return copied(fetchSource(shown, from, at, shownAt, width, height, false));
}

SharedFrame FilterInstance::render(mlt_frame frame, const std::uint8_t* image, int width, int height)
{
    const std::int32_t position = std::int32_t(std::max<mlt_position>(mlt_filter_get_position(filter, frame), 0));
    const mlt_position length = mlt_filter_get_length2(filter, frame);
    const ServiceLock lock(service());
    if (!isRenderableSize(width, height))
        return {};
    followSettings(length);
    followRoute(frame, position);
    // MLT's rows run top-down in red, green, blue, alpha, as the
    // simulation takes them.
    const std::span<const std::uint8_t> source(image, frameBytes(width, height));

    const ClipAccess access{
        .trackAt = [&](std::int32_t at) { return trackAt(at, length); },
        .sourceAt =
            [&](std::int32_t at, std::span<std::uint8_t> target) {
                return readSource(frame, position, at, width, height, target);
            },
        // A transition's output is already the picture,
        // cut along its edge.
        .overSourceAt = [&](std::int32_t at) { return overPictureAt(at, length) && !isTransitionAt(at, length); }};
    const ClipSimulation::Rendered rendered = simulation.render(position, width, height, source, access);
    simulation.setRunUpBytes(ahead.capacity());

    if (simulation.lastRunUpIncomplete()) {
        if (!runUpFailureReported)
            mlt_log_error(service(),
                          "torvik: source frame %d of the clip could not be read to run the fire up to frame %d; "
                          "the fire starts anew there\n",
                          int(simulation.unreadableFrame()), int(position));
        runUpFailureReported = true;
    } else {
        runUpFailureReported = false;
    }
    if (rendered.outcome != FrameOutcome::rendered) {
        if (!renderFailureReported)
            mlt_log_error(service(), "torvik: frame %d (%d x %d) could not be rendered%s; the source is shown\n",
                          int(position), width, height,
                          rendered.outcome == FrameOutcome::outOfMemory ? ": memory ran out" : "");
        renderFailureReported = true;
        return {};
    }
    renderFailureReported = false;
    return rendered.picture;
}

void releaseHeldPicture(void* held) { std::unique_ptr<SharedFrame>(static_cast<SharedFrame*>(held)); }

// The frame shows the picture: a caller that will write to it gets a copy of
// its own, as MLT's producers hand out the pictures they cache; any other
// shares it with the simulation, which never writes to it again, and the
// frame holds it as long as it lives.
bool showPicture(mlt_frame frame, mlt_filter filter, const SharedFrame& picture, int bytes, int writable,
                 std::uint8_t** image)
{
    std::uint8_t* shown = nullptr;
    if (writable != 0) {
        shown = static_cast<std::uint8_t*>(mlt_pool_alloc(bytes));
        if (shown == nullptr)
            return false;
        std::memcpy(shown, picture.get(), std::size_t(bytes));
        mlt_frame_set_image(frame, shown, bytes, mlt_pool_release);
    } else {
        // Named after the filter, so that two of them on one frame each
        // hold their own.
        char name[64];
        std::snprintf(name, sizeof name, "_torvik.picture.%p", static_cast<void*>(filter));
        auto held = std::make_unique<SharedFrame>(picture);
        if (mlt_properties_set_data(MLT_FRAME_PROPERTIES(frame), name, held.get(), 0, releaseHeldPicture, nullptr) != 0)
            return false;
        held.release();
        shown = picture.get();
        mlt_frame_set_image(frame, shown, bytes, nullptr);
    }
    *image = shown;
    return true;
}

int getImage(mlt_frame frame, std::uint8_t** image, mlt_image_format* format, int* width, int* height, int writable)
{
    auto filter = static_cast<mlt_filter>(mlt_frame_pop_service(frame));
    *format = mlt_image_rgba;
    const int error = mlt_frame_get_image(frame, image, format, width, height, 0);
    if (error != 0 || *image == nullptr || *format != mlt_image_rgba)
        return error;
    try {
        const SharedFrame picture = static_cast<FilterInstance*>(filter->child)->render(frame, *image, *width, *height);
        if (picture != nullptr &&
            !showPicture(frame, filter, picture, int(frameBytes(*width, *height)), writable, image))
            mlt_log_error(MLT_FILTER_SERVICE(filter),
                          "torvik: the frame drawn could not be handed to MLT: memory ran out; the source is shown\n");
    } catch (...) {
        mlt_log_error(MLT_FILTER_SERVICE(filter), "torvik: frame could not be rendered; the source is shown\n");
    }
    return 0;
}

mlt_frame process(mlt_filter filter, mlt_frame frame)
{
    mlt_frame_push_service(frame, filter);
    mlt_frame_push_get_image(frame, getImage);
    return frame;
}

void closeFilter(mlt_filter filter)
{
    std::unique_ptr<FilterInstance> owned(static_cast<FilterInstance*>(filter->child));
    filter->child = nullptr;
    filter->close = nullptr;
    filter->parent.close = nullptr;
    mlt_service_close(&filter->parent);
}

mlt_properties metadata(mlt_service_type, const char*, void* file)
{
    const std::string path = std::string(mlt_environment("MLT_DATA")) + "/torvik/" + static_cast<const char*>(file);
    return mlt_properties_parse_yaml(path.c_str());
}

} // namespace
} // namespace torvik::mlt

extern "C" {

static void* filterInit(mlt_profile, mlt_service_type, const char*, const void* argument)
{
    mlt_filter filter = mlt_filter_new();
    if (filter == nullptr)
        return nullptr;
    try {
        filter->child = std::make_unique<torvik::mlt::FilterInstance>(filter).release();
    } catch (...) {
        mlt_filter_close(filter);
        return nullptr;
    }
    filter->process = torvik::mlt::process;
    filter->close = torvik::mlt::closeFilter;
    if (argument != nullptr)
        mlt_properties_set(MLT_FILTER_PROPERTIES(filter), torvik::mlt::paramsFileProperty.data(),
                           static_cast<const char*>(argument));
    return filter;
}

[[gnu::visibility("default")]] MLT_REPOSITORY
{
    MLT_REGISTER(mlt_service_filter_type, "torvik", filterInit);
    MLT_REGISTER_METADATA(mlt_service_filter_type, "torvik", torvik::mlt::metadata,
                          const_cast<char*>("filter_torvik.yml"));
}
}
