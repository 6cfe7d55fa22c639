#pragma once

// Parameter values as text, as the command line writes and reads them and
// the user's manual lists them.

#include "effect/FilterParameters.h"
#include "effect/ParameterTable.h"

#include <span>
#include <string>
#include <string_view>

namespace torvik {

// A parameter's value, an enumeration with its name ("3 (contour)"), a
// colour as #rrggbb.
std::string formatValue(const ParameterInfo& row, const FilterParameters& parameters);

// What a parameter accepts: "0..100", "0..3 or in, out, both, contour",
// "0 or 1", "#rrggbb".
std::string acceptedValues(const ParameterInfo& row);

// A row's range, "0..255".
std::string rangeOf(const ParameterInfo& row);

// Names separated by commas.
std::string joinNames(std::span<const std::string_view> names);

} // namespace torvik
