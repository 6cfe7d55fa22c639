/*
 * Builds the list of parameters that frei0r hosts see, and converts values between frei0r's 0..1
 * doubles and colour floats and the table's own ranges and bytes. buildList puts the two file and
 * rate entries first, then one entry per table row in table order, then overPicture, preset and
 * followSubject. parameterList builds that list once, as a function-local static, and hands out
 * spans over it. The index functions count from firstRowIndex past the table's size, so they match
 * that order. setFromDouble and setFromRgb pass a host value through rowValueFromDouble or
 * colourFromRgb, and each ignores rows of the other kind.
 */
#include "Frei0rParameters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace torvik::frei0r {
namespace {

// Whole numbers print without a fraction, so that explanations read "0 to 255".
std::string number(double value)
{
    // NaN, infinities, fractions and magnitudes of 1e15 or more take std::to_string(double), which
    // prints six decimals; the bound also keeps the int64_t conversion in range.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return std::to_string(std::int64_t(value));
    return std::to_string(value);
}

std::string explanationOf(const ParameterInfo& row)
{
    std::string text(row.description);
    switch (row.kind) {
    case ParameterKind::byte:
    case ParameterKind::real: {
        const NumberRange range = numberRange(row);
        // A byte row of 0..255 reads "; 0 to 1 spans 0 to 255", and rotationAngle reads "0 to 360
        // degrees (one turn)".
        text += "; 0 to 1 spans " + number(range.minimum) + " to " + number(range.maximum);
        if (row.name == "rotationAngle")
            text += " degrees (one turn)";
        break;
    }
    case ParameterKind::flag:
    case ParameterKind::colour:
        break;
    }
    return text;
}

ParamType typeOf(const ParameterInfo& row)
{
    switch (row.kind) {
    case ParameterKind::flag:
        return ParamType::boolean;
    case ParameterKind::colour:
        return ParamType::colour;
    case ParameterKind::byte:
    case ParameterKind::real:
        break;
    }
    return ParamType::number;
}

std::vector<Frei0rParameter> buildList()
{
    std::vector<Frei0rParameter> list;
    list.push_back({"paramsFile", ParamType::string,
                    "path of a .tvk parameter file; when set, its key track drives every parameter of the effect at "
                    "every frame, and the values set for them here and the preset are ignored (fps, overPicture "
                    "and followSubject still apply)",
                    nullptr});
    list.push_back({"fps", ParamType::string,
                    "frames per second that turn a frame's time into its frame number, such as 25 or 30000/1001; "
                    "empty or 0: taken from the step between successive frame times (25 until there is one)",
                    nullptr});
    for (const ParameterInfo& row : parameterTable())
        list.push_back({std::string(row.name), typeOf(row), explanationOf(row), &row});
    list.push_back({std::string(overPictureName), ParamType::boolean, std::string(overPictureExplanation), nullptr});
    list.push_back({std::string(presetName), ParamType::string,
                    "name of a preset of the Velmora folder installed with the effect, such as \"Burning Title\"; "
                    "it drives the effect as its parameter file does, unless paramsFile is set",
                    nullptr});
    list.push_back(
        {std::string(followSubjectName), ParamType::boolean, std::string(followSubjectExplanation), nullptr});
    return list;
}

std::uint8_t channelFromUnit(float value)
{
    // NaN falls to 0 along with everything below the range.
    const double clamped = value >= 0.0f ? std::min(double(value), 1.0) : 0.0;
    // Adding 0.5 before truncation rounds to the nearest byte: 0.5 gives 128, 1.0 gives 255.5 and
    // so 255.
    return std::uint8_t(clamped * 255.0 + 0.5);
}

} // namespace

std::span<const Frei0rParameter> parameterList()
{
    static const std::vector<Frei0rParameter> list = buildList();
    return list;
}

// With a table of N rows, overPicture sits at N + 2, preset at N + 3 and followSubject at N + 4.
int overPictureIndex() { return firstRowIndex + int(parameterTable().size()); }

int presetIndex() { return overPictureIndex() + 1; }

int followSubjectIndex() { return presetIndex() + 1; }

NumberRange numberRange(const ParameterInfo& row)
{
    if (row.name == "rotationAngle")
        return {0.0, 360.0};
    return {row.minimum, row.maximum};
}

double rowValueFromDouble(const ParameterInfo& row, double value)
{
    // Both NaN and negatives fail the comparison and become 0. A byte row of 0..255 given 0.5
    // spreads to 127.5 and rounds to 128, and a flag given exactly 0.5 turns on.
    const double unit = value >= 0.0 ? std::min(value, 1.0) : 0.0; // NaN gives 0
    if (row.kind == ParameterKind::flag)
        return unit >= 0.5 ? 1.0 : 0.0;
    const NumberRange range = numberRange(row);
    const double spread = range.minimum + unit * (range.maximum - range.minimum);
    if (row.kind == ParameterKind::byte)
        return std::floor(spread + 0.5);
    return spread;
}

double doubleFromRowValue(const ParameterInfo& row, double value)
{
    const NumberRange range = numberRange(row);
    // This is the inverse of the spread, without clamping: rotationAngle 90 gives 0.25, and a
    // value beyond the range gives a result outside 0..1.
    return (value - range.minimum) / (range.maximum - range.minimum);
}

Colour colourFromRgb(Rgb rgb)
{
    return makeColour(channelFromUnit(rgb.red), channelFromUnit(rgb.green), channelFromUnit(rgb.blue));
}

Rgb rgbFromColour(Colour colour)
{
    return {float(redOf(colour)) / 255.0f, float(greenOf(colour)) / 255.0f, float(blueOf(colour)) / 255.0f};
}

void setFromDouble(FilterParameters& parameters, const ParameterInfo& row, double value)
{
    if (row.kind == ParameterKind::colour)
        return;
    setParameterValue(parameters, row, rowValueFromDouble(row, value));
}

void setFromRgb(FilterParameters& parameters, const ParameterInfo& row, Rgb rgb)
{
    if (row.kind != ParameterKind::colour)
        return;
    setParameterValue(parameters, row, colourFromRgb(rgb));
}

std::string displayLabel(const ParameterInfo& row)
{
    std::string label;
    for (std::size_t i = 0; i < row.name.size(); ++i) {
        const char c = row.name[i];
        const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        // A space goes before each capital and before the first of a run of digits, so
        // "paletteStop0" becomes "Palette Stop 0", while "stop10" becomes "Stop 10" and not "Stop
        // 1 0".
        if (i > 0 && (upper || (digit && !std::isdigit(static_cast<unsigned char>(row.name[i - 1])))))
            label += ' ';
        label += i == 0 ? char(std::toupper(static_cast<unsigned char>(c))) : c;
    }
    return label;
}

std::string displayValueName(std::string_view name)
{
    std::string shown(name);
    if (!shown.empty())
        shown[0] = char(std::toupper(static_cast<unsigned char>(shown[0])));
    return shown;
}

} // namespace torvik::frei0r
