#pragma once

// The plug-in's parameter list as frei0r hosts see it: the parameter file and
// the frame rate first, so that a host's positional list stays short when it
// only names a file, then one entry per row of the parameter table, in table
// order, and last the plug-in's own switch of what lies under the fire and
// the preset by name and the switch that makes the fire follow the subject,
// added after the table so that positional lists written before them
// (ffmpeg's filter_params) keep their meaning. Hosts that address parameters by index
// (MLT, and so the editors on it) rely on this order, and so does the effect
// description generated for the editors.
//
// frei0r hands numbers over as doubles in 0..1, flags as doubles read at 0.5
// and colours as three floats in 0..1; this is where they meet the table's
// ranges.

#include "effect/FilterParameters.h"
#include "effect/ParameterTable.h"

#include <span>
#include <string>
#include <string_view>

namespace torvik::frei0r {

// frei0r's parameter types (frei0r.h's F0R_PARAM_*), kept here so that the
// effect description generator does not need the frei0r header.
enum class ParamType : int { boolean = 0, number = 1, colour = 2, position = 3, string = 4 };

struct Frei0rParameter {
    std::string name;
    ParamType type;
    std::string explanation;
    // The table row behind the parameter; null for the plug-in's own.
    const ParameterInfo* row;
};

inline constexpr int paramsFileIndex = 0;
inline constexpr int fpsIndex = 1;
inline constexpr int firstRowIndex = 2;

// Every parameter, built once from the parameter table.
std::span<const Frei0rParameter> parameterList();

// overPicture, after the table's rows: on (the default), the fire is laid
// over the frame the host hands in; off, the output is the flame layer with
// its alpha, for a track above the picture. A transition hands back the
// picture cut along its edge either way.
inline constexpr std::string_view overPictureName = "overPicture";
int overPictureIndex();
inline constexpr std::string_view overPictureLabel = "Over the Picture";
inline constexpr std::string_view overPictureExplanation =
    "on: the fire is laid over the picture the effect is given, so the clip is seen burning; off: the output is the "
    "flame layer alone, transparent where nothing burns, to composite over the picture on a track below. A "
    "transition gives the picture cut along its burning edge either way";

// preset, after overPicture: the name of a preset of the "Velmora" folder installed with
// the plug-in ("Burning Title"), for editors that offer a list of names but
// no file; a parameter file, when set, wins over it.
inline constexpr std::string_view presetName = "preset";
int presetIndex();

// followSubject, last: off (the default), the fire is the parameters' alone;
// on, flames whose birth place has left the mask die out and are born again
// where the mask now is, so that the fire moves with a moving subject. Like
// overPicture it is the plug-in's own: no parameter file holds it.
inline constexpr std::string_view followSubjectName = "followSubject";
int followSubjectIndex();
inline constexpr std::string_view followSubjectLabel = "Follow the Subject";
inline constexpr std::string_view followSubjectExplanation =
    "on: the fire moves with a moving subject or matte, as flames whose birth place has left the mask die out and "
    "are born again where the mask now is; off: flames burn on where they were born, which suits still shots and "
    "titles";

// The range a 0..1 double spans for a number row: the row's own range, but
// one turn (0 to 360 degrees) for the dial's angle, which has no bounds and
// of which only the direction shows in a frame.
struct NumberRange {
    double minimum;
    double maximum;
};
NumberRange numberRange(const ParameterInfo& row);

// A frei0r double (or bool) for a number or flag row, as the row's value:
// clamped to 0..1 and spread over the range, bytes rounded to the nearest
// whole value, flags on from 0.5.
double rowValueFromDouble(const ParameterInfo& row, double value);
// The double that gives a row's value back, for a number or flag row.
double doubleFromRowValue(const ParameterInfo& row, double value);

// frei0r colours are red, green, blue in 0..1; each becomes the nearest byte.
struct Rgb {
    float red;
    float green;
    float blue;
};
Colour colourFromRgb(Rgb rgb);
Rgb rgbFromColour(Colour colour);

// Set a row of the parameter set from a frei0r double or colour.
void setFromDouble(FilterParameters& parameters, const ParameterInfo& row, double value);
void setFromRgb(FilterParameters& parameters, const ParameterInfo& row, Rgb rgb);

// What the editors tell their users under the effect: the fire grows from
// frame to frame in one instance.
inline constexpr std::string_view frameToFrameNote =
    "The fire grows from frame to frame: keep parallel processing off, and render from the clip's start for the "
    "exact result, since a zone render or a seek starts the fire anew.";

// What the editors show as the parameter's name: its name spelt out
// ("paletteStop0" as "Palette Stop 0", "useGlow" as "Use Glow"). The dialog's
// own labels stay the dialog's: some are shared ("Use" beside each switch)
// or spelt as the dialog has always spelt them.
std::string displayLabel(const ParameterInfo& row);

// A value's name as the editors list it: "up-left" as "Up-left".
std::string displayValueName(std::string_view name);

} // namespace torvik::frei0r
