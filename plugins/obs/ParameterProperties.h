#pragma once

// The effect's parameters as OBS settings and properties, one of each for
// every row of the parameter table, named after the row, with the row's
// range and default: the filter shows every page but the transitions', the
// burn transition every page with the transition's shape and direction (its
// progress is OBS's, and it is always on).

#include "effect/FilterParameters.h"

#include <obs.h>

namespace torvik::obs {

enum class Host { filter, transition };

// The rows' values from a host's settings, clamped to their ranges; the rows
// the host does not show keep their defaults.
FilterParameters parametersFrom(obs_data_t* settings, Host host);

void setParameterDefaults(obs_data_t* settings, Host host);

// A group of properties for each page the host shows.
void addParameterGroups(obs_properties_t* properties, Host host);

} // namespace torvik::obs
