#pragma once
// The way a clip's frames reach the filter in a straight render: the
// producer they come from and the filters they pass before it (on that
// producer, on its cut in a playlist, on the track, or planted before it on
// a tractor's track). A run-up reads its source frames through private
// copies of all of them, so that it grows the fire on the pictures the
// filter gets when the clip plays straight through.

extern "C" {
#include <framework/mlt.h>
}

#include <limits>
#include <string>
#include <vector>

namespace torvik::mlt {

// A filter the frames pass before this one, with what MLT gives it as it
// processes a frame.
struct StackedFilter {
    mlt_filter filter = nullptr;
    // The in and out of the service it is attached to, which a filter
    // without an in and out of its own reads as its frame's.
    mlt_position serviceIn = 0;
    mlt_position serviceOut = 0;
    // Its frames' positions run ahead of the clip's by this much (a track's
    // positions, from where the clip stands on it).
    mlt_position shift = 0;
    // On a tractor's track rather than attached to a service: such a filter
    // gives its frames its own in and out.
    bool planted = false;
};

struct SourceRoute {
    // The producer whose frames the filter gets, never a cut; null when
    // none is known.
    mlt_producer clip = nullptr;
    // The clip's position for a position of the filter: position + offset.
    mlt_position offset = 0;
    // The filter's positions the clip serves; another clip's frames come
    // outside them.
    mlt_position first = 0;
    mlt_position last = std::numeric_limits<mlt_position>::max();
    std::vector<StackedFilter> before;
    // Why a run-up cannot read the pictures the filter gets; empty when it
    // can.
    std::string unreadable;
};

// The route of the frames of filter, found from the frame shown at its
// position shownPosition.
SourceRoute findSourceRoute(mlt_filter filter, mlt_frame shown, mlt_position shownPosition);

// The producer's service and resource, as MLT's loader takes them to open
// the same clip again: a clip at another speed is its own producer,
// "timewarp" with "2.0:clip.mp4", whose positions are those it plays. Empty
// when it cannot be opened again.
std::string reopenKey(mlt_producer clip);

// The links of a chain that the user or an editor put on it (a time remap),
// which take its frames from other positions of its source or change them
// before its filters; none for a producer that is not a chain.
std::vector<mlt_link> chainLinks(mlt_producer clip);

// What the private copies of filters and links are made from: every
// property a user or editor sets (private ones, starting with "_", are the
// service's own working state).
std::string settingsOf(mlt_properties props);
void copySettings(mlt_properties from, mlt_properties to);

} // namespace torvik::mlt
