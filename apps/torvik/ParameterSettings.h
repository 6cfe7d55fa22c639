#pragma once

// Parameters named on the command line (NAME=VALUE), read and written by
// the one parameter table, and their values as text.

#include "effect/FilterParameters.h"
#include "effect/KeyTrack.h"
#include "effect/ParameterTable.h"
#include "effect/ParameterText.h"

#include <string>
#include <string_view>

namespace torvik::cli {

struct Assignment {
    const ParameterInfo* row = nullptr;
    double value = 0;
};

// NAME=VALUE: a byte in its range or, for the enumerations, a value's name
// (maskType=contour); a flag as 0/1, on/off, yes/no or true/false; a colour
// as #rrggbb; a float in its range. A UsageError names the parameter and
// what it accepts.
Assignment parseAssignment(std::string_view text);

// Set one parameter in a parameter set.
void apply(const Assignment& assignment, FilterParameters& parameters);

// Set one parameter for the whole clip: in every key, or its one clip value.
void applyToClip(const Assignment& assignment, KeyTrack& track);

// Values as text come from the effect, which the manual shares.
using torvik::acceptedValues;
using torvik::formatValue;

// The names the command line accepts, for messages.
std::string parameterNames();

// Every parameter with what it accepts, its default and what it does.
std::string parameterHelp();

} // namespace torvik::cli
