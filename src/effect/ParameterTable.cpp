/*
 * Holds the single static table of effect parameter rows and the functions that look rows up and
 * read or write a row's field in a FilterParameters. Each row carries a function pointer, built at
 * compile time by fieldOf or elementOf, that turns a parameter set into the address of its field.
 * parameterValue and setParameterValue cast that address to the type the row's kind names and
 * convert to and from double. setParameterValue passes bytes and colours through wholeNumber, so
 * any double, NaN included, reaches the field without overflow. findParameter and valueNames match
 * rows by name, so the name strings in the table are the keys both rely on.
 */
#include "ParameterTable.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace torvik {
namespace {

// Turns a pointer to member into a plain function pointer. The captureless lambda converts to
// void* (*)(FilterParameters&), which a constexpr table row can hold, and each instantiation is a
// distinct function, so every row gets its own accessor.
template <auto member>
constexpr void* (*fieldOf())(FilterParameters&)
{
    return [](FilterParameters& p) -> void* { return &(p.*member); };
}

// Works like fieldOf, but for one entry of an array member. The index is fixed at compile time, so
// paletteStops entries 0..3 become four separate accessors, one per row.
template <auto member, std::size_t index>
constexpr void* (*elementOf())(FilterParameters&)
{
    return [](FilterParameters& p) -> void* { return &(p.*member)[index]; };
}

using P = FilterParameters;
using K = ParameterKind;
using Kg = Keying;
using C = ControlKind;

// The largest 0x00BBGGRR value, 16777215, and the upper bound of every colour row.
constexpr double colourMax = 0xFFFFFF;
// The dial counts whole turns into the angle, so no range bounds it.
constexpr double angleLimit = std::numeric_limits<float>::max();

// A single offset for bytes, flags, reals and clip values; the two unused channel slots are zero.
constexpr std::array<std::uint16_t, 3> at(std::uint16_t offset) { return {offset, 0, 0}; }
// Per-channel offsets for a keyed colour, in the red, green, blue order the key track stores them.
constexpr std::array<std::uint16_t, 3> channels(std::uint16_t red, std::uint16_t green, std::uint16_t blue)
{
    return {red, green, blue};
}

// clang-format off
constexpr std::array table{
    // Fire page
    ParameterInfo{"velocity", K::byte, Kg::linear, 0, 100, 50, at(1285), 1, Page::fire, C::slider, {1086, 1087},
        "Velocity", "speed of the flame simulation: above 50, velocity - 50 steps a frame; up to 50, velocity/50 of a step (0..100)",
        fieldOf<&P::velocity>()},
    ParameterInfo{"oxygen", K::byte, Kg::linear, 0, 255, 10, at(1541), 1, Page::fire, C::slider, {1088, 1089},
        "Oxygen", "oxygen of the flame simulation (0..255)", fieldOf<&P::oxygen>()},
    ParameterInfo{"turbulence", K::byte, Kg::linear, 0, 255, 100, at(1797), 1, Page::fire, C::slider, {1090, 1091},
        "Turbulense", "turbulence of the flames (0..255)", fieldOf<&P::turbulence>()},
    ParameterInfo{"amplitude", K::byte, Kg::linear, 0, 255, 100, at(2053), 1, Page::fire, C::slider, {1092, 1093},
        "Amplitude", "amplitude of the flame tongues (0..255)", fieldOf<&P::amplitude>()},
    ParameterInfo{"speckle", K::byte, Kg::linear, 0, 100, 14, at(2309), 1, Page::fire, C::slider, {1094, 1095},
        "Speckle", "speckle of the flames (0..100)", fieldOf<&P::speckle>()},
    ParameterInfo{"density", K::byte, Kg::linear, 0, 255, 20, at(1029), 1, Page::fire, C::slider, {1096, 1097},
        "Density", "number of flame tongues, ten per step (0..255)", fieldOf<&P::density>()},

    // Color page
    ParameterInfo{"alpha", K::byte, Kg::linear, 0, 255, 250, at(7429), 1, Page::color, C::slider, {1098, 1099},
        "Alpha", "flame pixels brighter than this are opaque, dimmer ones partly transparent (0..255)",
        fieldOf<&P::alpha>()},
    ParameterInfo{"glowColor", K::colour, Kg::linear, 0, colourMax, 0x00FFFF, channels(5637, 5893, 6149), 1,
        Page::color, C::colourSwatch, {2190}, "Glow Color", "colour of the glow", fieldOf<&P::glowColor>()},
    ParameterInfo{"paletteStop0", K::byte, Kg::linear, 0, 255, 255, at(7173), 1, Page::color, C::paletteEditor, {1001},
        "", "heat position of palette stop 0, the high end (0..255)", elementOf<&P::paletteStops, 0>()},
    ParameterInfo{"paletteStop1", K::byte, Kg::linear, 0, 255, 171, at(6917), 1, Page::color, C::paletteEditor, {1001},
        "", "heat position of palette stop 1 (0..255)", elementOf<&P::paletteStops, 1>()},
    ParameterInfo{"paletteStop2", K::byte, Kg::linear, 0, 255, 85, at(6661), 1, Page::color, C::paletteEditor, {1001},
        "", "heat position of palette stop 2 (0..255)", elementOf<&P::paletteStops, 2>()},
    ParameterInfo{"paletteStop3", K::byte, Kg::linear, 0, 255, 0, at(6405), 1, Page::color, C::paletteEditor, {1001},
        "", "heat position of palette stop 3, the low end (0..255)", elementOf<&P::paletteStops, 3>()},
    ParameterInfo{"paletteColor0", K::colour, Kg::linear, 0, colourMax, 0x000000, channels(4869, 5125, 5381), 1,
        Page::color, C::paletteEditor, {1001}, "", "colour of palette stop 0", elementOf<&P::paletteColors, 0>()},
    ParameterInfo{"paletteColor1", K::colour, Kg::linear, 0, colourMax, 0x0000FF, channels(4101, 4357, 4613), 1,
        Page::color, C::paletteEditor, {1001}, "", "colour of palette stop 1", elementOf<&P::paletteColors, 1>()},
    ParameterInfo{"paletteColor2", K::colour, Kg::linear, 0, colourMax, 0x00FFFF, channels(3333, 3589, 3845), 1,
        Page::color, C::paletteEditor, {1001}, "", "colour of palette stop 2", elementOf<&P::paletteColors, 2>()},
    ParameterInfo{"paletteColor3", K::colour, Kg::linear, 0, colourMax, 0xFFFFFF, channels(2565, 2821, 3077), 1,
        Page::color, C::paletteEditor, {1001}, "", "colour of palette stop 3", elementOf<&P::paletteColors, 3>()},
    ParameterInfo{"useCustomPalette", K::flag, Kg::clip, 0, 1, 0, at(13061), 1, Page::color, C::paletteEditor, {1001},
        "", "1: colour the flames by the four-stop palette; 0: by the built-in fire palette",
        fieldOf<&P::useCustomPalette>()},

    // Mask page
    ParameterInfo{"maskType", K::byte, Kg::clip, 0, 3, 2, at(13062), 1, Page::mask, C::radios,
        {1109, 1110, 1111, 1064}, "Mask Type",
        "which part of the source mask carries the flames: 0 in, 1 out, 2 both, 3 contour", fieldOf<&P::maskType>()},
    ParameterInfo{"flameDirection", K::byte, Kg::stepped, 0, 7, 0, at(9733), 1, Page::mask, C::radios,
        {1101, 1100, 1104, 1106, 1105, 1107, 1103, 1102}, "Flame Direction",
        "direction of the flames, counter-clockwise from 0 up to 7 up-right", fieldOf<&P::flameDirection>()},
    ParameterInfo{"invert", K::flag, Kg::clip, 0, 1, 0, at(13072), 4, Page::mask, C::checkBox, {1059},
        "Invert", "invert the source mask", fieldOf<&P::invert>()},
    ParameterInfo{"useAlphaChannel", K::flag, Kg::clip, 0, 1, 1, at(13067), 1, Page::mask, C::checkBox, {1058},
        "Use Alpha Chanal", "1: every source pixel may carry flames and pixels copied by a transition are opaque; "
        "0: only pixels with non-zero alpha carry flames", fieldOf<&P::useAlphaChannel>()},
    ParameterInfo{"birth", K::flag, Kg::clip, 0, 1, 0, at(13063), 1, Page::mask, C::checkBox, {1108},
        "Birth", "1: start without the pre-roll, so the flames are seen being born", fieldOf<&P::birth>()},
    ParameterInfo{"rotationAngle", K::real, Kg::linearFloat, -angleLimit, angleLimit, 0.0, at(8709), 1, Page::mask,
        C::rotationDial, {1002}, "", "direction of the free fire offset in degrees, whole turns included",
        fieldOf<&P::rotationAngle>()},
    ParameterInfo{"rotationTilt", K::real, Kg::linearFloat, 0, 255, 0.0, at(7685), 1, Page::mask, C::rotationDial,
        {1002}, "", "length of the free fire offset in pixels (0..255)", fieldOf<&P::rotationTilt>()},

    // Transitions page
    ParameterInfo{"useTransition", K::flag, Kg::clip, 0, 1, 0, at(13065), 1, Page::transitions, C::checkBox, {1077},
        "Use Transition", "the frame is a transition between the source picture and the fire",
        fieldOf<&P::useTransition>()},
    ParameterInfo{"effectType", K::byte, Kg::clip, 0, 3, 0, at(13066), 1, Page::transitions, C::radios,
        {1178, 1079, 1080, 1081}, "Effect Type", "shape of the transition: 0 blend, 1 page, 2 gate, 3 hole",
        fieldOf<&P::effectType>()},
    ParameterInfo{"effectDirection", K::byte, Kg::stepped, 0, 7, 0, at(10245), 1, Page::transitions, C::radios,
        {1184, 1083, 1090, 1187, 1088, 1189, 1092, 1185}, "Effect Direction",
        "direction of the transition, counter-clockwise from 0 up to 7 up-right", fieldOf<&P::effectDirection>()},
    ParameterInfo{"phase", K::byte, Kg::linear, 0, 255, 50, at(9989), 1, Page::transitions, C::slider, {1112, 1113},
        "Phase", "progress of the transition (0..255)", fieldOf<&P::phase>()},

    // Addition page
    ParameterInfo{"useSpark", K::flag, Kg::stepped, 0, 1, 0, at(10501), 1, Page::addition, C::checkBox, {1082},
        "Use", "sparks on", fieldOf<&P::useSpark>()},
    ParameterInfo{"sparkDensity", K::byte, Kg::linear, 0, 255, 20, at(11269), 1, Page::addition, C::slider,
        {1065, 1071}, "Spark Density", "number of sparks (0..255)", fieldOf<&P::sparkDensity>()},
    ParameterInfo{"sparkHeight", K::byte, Kg::linear, 0, 255, 200, at(11525), 1, Page::addition, C::slider,
        {1066, 1072}, "Spark Height", "life of new sparks and flame tongues, in percent of the frame height (0..255)",
        fieldOf<&P::sparkHeight>()},
    ParameterInfo{"sparkChaos", K::byte, Kg::linear, 0, 255, 50, at(11781), 1, Page::addition, C::slider,
        {1067, 1073}, "Spark Chaos", "chaos of the spark paths (0..255)", fieldOf<&P::sparkChaos>()},
    ParameterInfo{"useGlow", K::flag, Kg::stepped, 0, 1, 0, at(10757), 1, Page::addition, C::checkBox, {1084},
        "Use", "glow on", fieldOf<&P::useGlow>()},
    ParameterInfo{"glowSize", K::byte, Kg::linear, 0, 255, 30, at(12037), 1, Page::addition, C::slider, {1068, 1074},
        "Glow Size", "size of the glow: cells of glowSize + 2 pixels (0..255)", fieldOf<&P::glowSize>()},
    ParameterInfo{"glowVolume", K::byte, Kg::linear, 0, 255, 200, at(12293), 1, Page::addition, C::slider,
        {1069, 1075}, "Glow Volume", "strength of the glow (0..255)", fieldOf<&P::glowVolume>()},
    ParameterInfo{"useDroplet", K::flag, Kg::stepped, 0, 1, 0, at(11013), 1, Page::addition, C::checkBox, {1085},
        "Use", "droplets on", fieldOf<&P::useDroplet>()},
    ParameterInfo{"dropSize", K::byte, Kg::linear, 0, 255, 50, at(12549), 1, Page::addition, C::slider, {1070, 1076},
        "Drop Size", "size of the droplets (0..255)", fieldOf<&P::dropSize>()},
    ParameterInfo{"dropDensity", K::byte, Kg::linear, 0, 255, 50, at(12805), 1, Page::addition, C::slider,
        {1077, 1078}, "Drop Density", "number of droplets (0..255)", fieldOf<&P::dropDensity>()},
};
// clang-format on

// Whole numbers well inside int64, so that turning a value into a byte or
// colour never overflows whatever the caller hands in.
std::int64_t wholeNumber(double value)
{
    // NaN is the only value unequal to itself, and it maps to 0 because converting NaN to an
    // integer is undefined.
    if (!(value == value))
        return 0;
    // Clamping to ±4e18 before the cast keeps the value inside int64's ±9.2e18. The cast then
    // truncates toward zero, so 300.7 becomes 300 and -0.9 becomes 0.
    constexpr double limit = 4.0e18;
    return std::int64_t(value < -limit ? -limit : value > limit ? limit : value);
}

} // namespace

// The span views the static table, so rows and pointers taken from it stay valid for the whole
// program.
std::span<const ParameterInfo> parameterTable() { return table; }

std::span<const std::string_view> valueNames(const ParameterInfo& row)
{
    // These arrays have static storage, so the returned spans outlive the call.
    static constexpr std::array<std::string_view, 4> maskTypes{"in", "out", "both", "contour"};
    // Eight directions run counter-clockwise from up and are shared by flameDirection and
    // effectDirection, so index 7 is up-right for both.
    static constexpr std::array<std::string_view, 8> directions{"up",   "up-left",    "left",  "down-left",
                                                                "down", "down-right", "right", "up-right"};
    static constexpr std::array<std::string_view, 4> effectTypes{"blend", "page", "gate", "hole"};
    // Rows are matched by name, so renaming a row in the table drops its value names. Each array's
    // order follows the numbers the row descriptions give; for example, maskType 3 is contour.
    if (row.name == "maskType")
        return maskTypes;
    if (row.name == "flameDirection" || row.name == "effectDirection")
        return directions;
    if (row.name == "effectType")
        return effectTypes;
    // An empty span makes formatValue and acceptedValues fall back to plain numbers.
    return {};
}

// Scans the table in order, and the first row whose name matches wins. An unknown name gives
// nullptr, which callers must check before use.
const ParameterInfo* findParameter(std::string_view name)
{
    for (const ParameterInfo& row : table)
        if (row.name == name)
            return &row;
    return nullptr;
}

// Reads the field through the row's accessor, typed by kind: bytes and flags give 0..255, colours
// their 0x00BBGGRR number, and reals the float widened exactly to double.
double parameterValue(const FilterParameters& parameters, const ParameterInfo& row)
{
    // The row's kind must match the actual type of the field its accessor points at, or the cast
    // reads the wrong width.
    switch (row.kind) {
    case ParameterKind::byte:
    case ParameterKind::flag:
        return fieldOf<std::uint8_t>(parameters, row);
    case ParameterKind::colour:
        return fieldOf<Colour>(parameters, row);
    case ParameterKind::real:
        return fieldOf<float>(parameters, row);
    }
    // Reached only for a kind outside the four enumerators.
    return 0;
}

// Writes without checking the row's minimum and maximum, so callers that want the range kept must
// clamp first.
void setParameterValue(FilterParameters& parameters, const ParameterInfo& row, double value)
{
    switch (row.kind) {
    case ParameterKind::byte:
    case ParameterKind::flag:
        // The int64 to uint8 conversion keeps the low byte, so 300 stores 44 and -1 stores 255.
        fieldOf<std::uint8_t>(parameters, row) = std::uint8_t(wholeNumber(value));
        break;
    case ParameterKind::colour:
        // The mask keeps the low three bytes, so 0x10000FF stores 0x0000FF, and a negative input
        // such as -1 also ends up inside 0..0xFFFFFF.
        fieldOf<Colour>(parameters, row) = Colour(wholeNumber(value)) & 0xFFFFFF;
        break;
    case ParameterKind::real: {
        // Out-of-range doubles have no float; the nearest finite one stands in.
        constexpr double largest = std::numeric_limits<float>::max();
        // For example, 1e40 stores float max, which keeps a huge rotation angle within the table's
        // ±angleLimit.
        fieldOf<float>(parameters, row) = float(value < -largest ? -largest : value > largest ? largest : value);
        break;
    }
    }
}

} // namespace torvik
