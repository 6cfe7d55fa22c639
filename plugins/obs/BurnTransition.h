#pragma once

// "Torvik Burn", the OBS scene transition: the outgoing scene burns away
// into the incoming one (or the incoming one burns its way in) along the
// effect's transition edges, over OBS's transition duration.

#include <obs.h>

namespace torvik::obs {

inline constexpr const char* burnTransitionId = "torvik_burn_transition";

// The transition's description, for obs_register_source.
const obs_source_info& burnTransitionInfo();

} // namespace torvik::obs
