#pragma once

// The MLT service's properties: one per row of the parameter table, under
// the row's name and in the row's own units (velocity 0 to 100, colours as
// #rrggbb, lists by value name or number), each animated; then the
// service's own. Nothing here needs MLT: the metadata generator and the
// tests use it as the filter does.

#include "effect/FilterParameters.h"
#include "effect/ParameterTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace torvik::mlt {

// A .tvk parameter file whose key track drives every parameter of the
// table; while it is set, their properties are not read.
inline constexpr std::string_view paramsFileProperty = "paramsFile";
// 1 (the default): the fire is laid over the picture; 0: the flame layer
// alone, transparent where nothing burns. Animated.
inline constexpr std::string_view overPictureProperty = "overPicture";
// Frames between two saved states of the simulation.
inline constexpr std::string_view stateIntervalProperty = "stateInterval";
// The memory the saved states and the frames kept drawn may hold, in
// mebibytes.
inline constexpr std::string_view stateMemoryProperty = "stateMemory";

// Whether a row shapes the fire itself: a change of it makes every saved
// state one of another fire. The others (the palette, alpha, the glow) only
// colour the fire and lay it over the picture.
bool changesSimulation(const ParameterInfo& row);

// A row's value as its property's text: a whole number, a float, a colour
// as #rrggbb, a list's value by name.
std::string propertyText(const ParameterInfo& row, double value);

// A list's value from its property's text: a value name (in any case) or a
// whole number in the row's range; nothing for anything else.
std::optional<double> listValue(const ParameterInfo& row, std::string_view text);

// A number read from a property as the row's value: held to the row's
// range, bytes and flags rounded to whole values; NaN gives the default.
double rowValue(const ParameterInfo& row, double value);

// Whether a number's range has no bounds (the dial's angle, which counts
// whole turns): the metadata gives it neither minimum nor maximum.
bool isUnbounded(const ParameterInfo& row);

// The range an editor's control gives a number: the row's own, but one turn
// each way for one without bounds, of which only the direction shows
// (values beyond are still read).
struct NumberRange {
    double minimum;
    double maximum;
};
NumberRange describedRange(const ParameterInfo& row);

// The service's metadata YAML, which `melt -query filter=torvik` prints.
std::string metadataYaml(std::string_view version);

// A parameter's label in the editors: "Flame Direction" from flameDirection.
std::string parameterLabel(std::string_view name);

// torvik.xml, the effect description by which Kdenlive offers the service
// ("Torvik Fire (MLT)"): every parameter in its own units, numbers and
// colours key-framed in Kdenlive's way, lists by value name.
std::string kdenliveEffect();

// Shotcut's panel for the service ("Torvik Fire"): meta.qml, how Shotcut
// lists it, with every number key-framed in its Keyframes panel; and
// torvik.js, every parameter's label, range, default and value names in its
// own units, which the panel's ui.qml lays out.
std::string shotcutMeta();
std::string shotcutRows();

} // namespace torvik::mlt
