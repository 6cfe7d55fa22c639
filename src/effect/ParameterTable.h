#pragma once

// The one table of effect parameters. Each row says everything the product
// needs to know about one parameter: its name, kind, range and default, how
// the key track keys it and where its bytes lie in the track, the page and
// controls that edit it, and its label. Defaults, key evaluation and storing,
// the command line's --set, the plug-in's parameter list and the pages all
// read this table, so adding a parameter means adding one row.

#include "FilterParameters.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace torvik {

enum class ParameterKind : std::uint8_t {
    byte,   // unsigned 8-bit, within the row's range
    flag,   // a byte holding 0 (off) or 1 (on)
    colour, // 0x00BBGGRR
    real,   // 32-bit float
};

enum class Keying : std::uint8_t {
    linear,      // one value a key, interpolated and rounded half up (colours by channel)
    linearFloat, // one value a key, interpolated without rounding
    stepped,     // one value a key; between keys the earlier key's value holds
    clip,        // one value for the whole clip
};

enum class Page : std::uint8_t { fire, color, mask, transitions, addition };

// How the parameter's page edits it, and so what `controls` holds.
enum class ControlKind : std::uint8_t {
    slider,        // controls[0] the slider, controls[1] its number field
    radios,        // controls[v] the radio for value v
    checkBox,      // controls[0]
    paletteEditor, // controls[0] the editor window
    colourSwatch,  // controls[0] the button that frames the swatch
    rotationDial,  // controls[0] the dial window
};

struct ParameterInfo {
    std::string_view name; // FilterParameters' field; array entries carry their index
    ParameterKind kind;
    Keying keying;
    double minimum;
    double maximum;
    double defaultValue;

    // Where the parameter lives in the key track. A keyed byte occupies
    // trackOffset[0] + slot, a keyed float trackOffset[0] + 4 × slot, and a
    // keyed colour one byte array per channel: red, green, blue in
    // trackOffset[0..2]. A clip value sits once at trackOffset[0], in
    // clipBytes bytes (only the first of them is read back).
    std::array<std::uint16_t, 3> trackOffset;
    std::uint8_t clipBytes;

    Page page;
    ControlKind control;
    std::array<std::uint16_t, 8> controls;
    std::string_view label;
    std::string_view description;

    // The field in a FilterParameters: a std::uint8_t for bytes and flags, a
    // Colour for colours, a float for reals.
    void* (*field)(FilterParameters&);
};

std::span<const ParameterInfo> parameterTable();

// A row's field in a parameter set, as the type its kind says: std::uint8_t
// for bytes and flags, Colour for colours, float for reals.
template <class T>
T& fieldOf(FilterParameters& parameters, const ParameterInfo& row)
{
    return *static_cast<T*>(row.field(parameters));
}

template <class T>
const T& fieldOf(const FilterParameters& parameters, const ParameterInfo& row)
{
    // The accessor only forms the address; nothing is written through it.
    return *static_cast<const T*>(row.field(const_cast<FilterParameters&>(parameters)));
}

// The row of a parameter by its name, or nothing.
const ParameterInfo* findParameter(std::string_view name);

// The names of an enumerated parameter's values, by value (the mask types,
// the directions, the transition shapes); empty for any other parameter.
std::span<const std::string_view> valueNames(const ParameterInfo& row);

// A parameter's value as a number (a colour as its 0x00BBGGRR value), and
// setting it from one: bytes keep their low byte, colours their low three.
double parameterValue(const FilterParameters& parameters, const ParameterInfo& row);
void setParameterValue(FilterParameters& parameters, const ParameterInfo& row, double value);

} // namespace torvik
