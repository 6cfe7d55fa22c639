#include "SourceRoute.h"

namespace torvik::mlt {
namespace {

mlt_properties propertiesOf(mlt_service service) { return MLT_SERVICE_PROPERTIES(service); }

// Every property a user or editor set, by name and value.
template <class Use>
void forEachSetting(mlt_properties props, Use use)
{
    for (int i = 0; i < mlt_properties_count(props); ++i) {
        const char* name = mlt_properties_get_name(props, i);
        const char* value = name != nullptr && name[0] != '_' ? mlt_properties_get(props, name) : nullptr;
        if (value != nullptr)
            use(name, value);
    }
}

bool isDisabled(mlt_filter filter) { return mlt_properties_get_int(MLT_FILTER_PROPERTIES(filter), "disable") != 0; }

// The filters MLT's loader attached to normalise the clip's pictures: the
// private copy of the clip, opened through the loader too, has its own.
bool isNormaliser(mlt_filter filter) { return mlt_properties_get_int(MLT_FILTER_PROPERTIES(filter), "_loader") != 0; }

// Where filter stands among the filters attached to service; -1 when it is
// not attached there.
int indexOn(mlt_service service, mlt_filter filter)
{
    for (int i = 0; i < mlt_service_filter_count(service); ++i)
        if (mlt_service_filter(service, i) == filter)
            return i;
    return -1;
}

int filterCount(mlt_producer producer) { return mlt_service_filter_count(MLT_PRODUCER_SERVICE(producer)); }

// The filters attached to service that a frame passes before the one at
// index end, as MLT applies them.
void addAttached(std::vector<StackedFilter>& before, mlt_service service, int end, mlt_position shift)
{
    const mlt_position in = mlt_properties_get_position(propertiesOf(service), "in");
    const mlt_position out = mlt_properties_get_position(propertiesOf(service), "out");
    for (int i = 0; i < end; ++i) {
        const mlt_filter filter = mlt_service_filter(service, i);
        if (filter == nullptr || isDisabled(filter) || isNormaliser(filter))
            continue;
        before.push_back({.filter = filter, .serviceIn = in, .serviceOut = out, .shift = shift});
    }
}

// A clip's own filters and those of its cut before the one at index end
// there (all of them by default), which every frame of the clip passes
// before any filter of a track.
void addClipFilters(std::vector<StackedFilter>& before, mlt_producer cutOrClip, int end = -1)
{
    if (mlt_producer_is_cut(cutOrClip)) {
        const mlt_producer parent = mlt_producer_cut_parent(cutOrClip);
        addAttached(before, MLT_PRODUCER_SERVICE(parent), filterCount(parent), 0);
    }
    addAttached(before, MLT_PRODUCER_SERVICE(cutOrClip), end < 0 ? filterCount(cutOrClip) : end, 0);
}

// The clip the frame came from, by its own record, with the offset of its
// positions from the filter's: where nothing better is known.
SourceRoute routeOfFrame(mlt_frame shown, mlt_position shownPosition)
{
    SourceRoute route;
    mlt_producer original = mlt_frame_get_original_producer(shown);
    if (original == nullptr)
        return route;
    addClipFilters(route.before, original);
    route.clip = mlt_producer_is_cut(original) ? mlt_producer_cut_parent(original) : original;
    route.offset = mlt_frame_original_position(shown) - shownPosition;
    return route;
}

bool isProducer(mlt_service service)
{
    const mlt_service_type type = mlt_service_identify(service);
    return type == mlt_service_producer_type || type == mlt_service_chain_type;
}

// The filter planted on a tractor's track: the frames it gets are those of
// the track's clip at its position, after the filters and transitions
// planted before it.
SourceRoute plantedRoute(mlt_filter filter, mlt_frame shown, mlt_position shownPosition)
{
    const mlt_properties props = MLT_FILTER_PROPERTIES(filter);
    const int track = mlt_properties_get_int(props, "track");
    std::vector<mlt_filter> planted;
    std::string unreadable;
    mlt_service input = mlt_service_producer(MLT_FILTER_SERVICE(filter));
    for (; input != nullptr; input = mlt_service_producer(input)) {
        const mlt_service_type type = mlt_service_identify(input);
        if (type == mlt_service_filter_type) {
            const auto before = reinterpret_cast<mlt_filter>(input);
            if (mlt_properties_get_int(MLT_FILTER_PROPERTIES(before), "track") == track && !isDisabled(before))
                planted.push_back(before);
        } else if (type == mlt_service_transition_type) {
            const mlt_properties transition = propertiesOf(input);
            if (mlt_properties_get_int(transition, "a_track") == track ||
                mlt_properties_get_int(transition, "b_track") == track)
                unreadable = "a transition on its track mixes another track's frames into them";
        } else {
            break;
        }
    }
    // The frame's own position there is the track's.
    const mlt_position in = mlt_properties_get_position(props, "in");
    const mlt_position trackPosition = shownPosition + in;
    SourceRoute route;
    mlt_producer trackProducer = nullptr;
    if (input != nullptr && mlt_service_identify(input) == mlt_service_multitrack_type)
        trackProducer = mlt_multitrack_track(reinterpret_cast<mlt_multitrack>(input), track);
    mlt_position shift = 0;
    if (trackProducer != nullptr &&
        mlt_service_identify(MLT_PRODUCER_SERVICE(trackProducer)) == mlt_service_playlist_type) {
        const auto playlist = reinterpret_cast<mlt_playlist>(trackProducer);
        mlt_playlist_clip_info info{};
        const int index = mlt_playlist_get_clip_index_at(playlist, trackPosition);
        if (mlt_playlist_get_clip_info(playlist, &info, index) == 0 && info.cut != nullptr &&
            !mlt_playlist_is_blank(playlist, index)) {
            addClipFilters(route.before, info.cut);
            route.clip = info.producer;
            shift = info.start - info.frame_in;
            route.offset = in - shift;
            route.first = info.start - in;
            route.last = route.first + info.frame_count - 1;
            addAttached(route.before, MLT_PRODUCER_SERVICE(trackProducer), filterCount(trackProducer), shift);
        }
    }
    if (route.clip == nullptr) {
        route = routeOfFrame(shown, shownPosition);
        shift = in - route.offset;
    }
    for (auto it = planted.rbegin(); it != planted.rend(); ++it)
        route.before.push_back({.filter = *it, .shift = shift, .planted = true});
    if (route.unreadable.empty())
        route.unreadable = unreadable;
    return route;
}

} // namespace

SourceRoute findSourceRoute(mlt_filter filter, mlt_frame shown, mlt_position shownPosition)
{
    auto owner = static_cast<mlt_service>(mlt_properties_get_data(MLT_FILTER_PROPERTIES(filter), "service", nullptr));
    const int index = owner != nullptr ? indexOn(owner, filter) : -1;
    SourceRoute route;
    if (index < 0) {
        route = plantedRoute(filter, shown, shownPosition);
    } else if (isProducer(owner)) {
        // The frames the filter gets are its producer's (or its cut's
        // parent's) at its own positions.
        const auto producer = reinterpret_cast<mlt_producer>(owner);
        route.clip = mlt_producer_is_cut(producer) ? mlt_producer_cut_parent(producer) : producer;
        addClipFilters(route.before, producer, index);
        route.offset = mlt_properties_get_position(MLT_FILTER_PROPERTIES(filter), "in");
    } else {
        // On a playlist or a tractor: the frames are whichever clip's plays
        // there, of which the frame names its own.
        route = routeOfFrame(shown, shownPosition);
        const mlt_position shift = mlt_properties_get_position(MLT_FILTER_PROPERTIES(filter), "in") - route.offset;
        addAttached(route.before, owner, index, shift);
    }
    return route;
}

std::string reopenKey(mlt_producer clip)
{
    const mlt_properties props = MLT_PRODUCER_PROPERTIES(clip);
    const char* service = mlt_properties_get(props, "mlt_service");
    const char* resource = mlt_properties_get(props, "resource");
    if (service == nullptr || resource == nullptr || resource[0] == '<')
        return {};
    return std::string(service) + ':' + resource;
}

std::vector<mlt_link> chainLinks(mlt_producer clip)
{
    std::vector<mlt_link> links;
    if (mlt_service_identify(MLT_PRODUCER_SERVICE(clip)) != mlt_service_chain_type)
        return links;
    const auto chain = reinterpret_cast<mlt_chain>(clip);
    for (int i = 0; i < mlt_chain_link_count(chain); ++i) {
        const mlt_link link = mlt_chain_link(chain, i);
        if (link != nullptr && mlt_properties_get_int(MLT_LINK_PROPERTIES(link), "_loader") == 0)
            links.push_back(link);
    }
    return links;
}

std::string settingsOf(mlt_properties props)
{
    std::string settings;
    forEachSetting(props, [&](const char* name, const char* value) {
        settings.append(name).append(1, '\x1f').append(value).append(1, '\x1e');
    });
    return settings;
}

void copySettings(mlt_properties from, mlt_properties to)
{
    forEachSetting(from, [&](const char* name, const char* value) { mlt_properties_set(to, name, value); });
}

} // namespace torvik::mlt
