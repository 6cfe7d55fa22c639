/*
 * Turns table rows and parameter values into command-line text. formatValue renders a current
 * value by the row's kind, and acceptedValues describes what a row takes; both build on rangeOf,
 * joinNames and valueNames.
 */
#include "effect/ParameterText.h"

#include <cstdio>

namespace torvik {

std::string rangeOf(const ParameterInfo& row)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g..%g", row.minimum, row.maximum);
    return text;
}

std::string joinNames(std::span<const std::string_view> names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::string(names[i]);
    return text;
}

std::string formatValue(const ParameterInfo& row, const FilterParameters& parameters)
{
    const double value = parameterValue(parameters, row);
    char text[64];
    switch (row.kind) {
    case ParameterKind::byte: {
        const auto names = valueNames(row);
        // Byte values are 0..255, so the index is never negative. maskType 3 gives "3 (contour)",
        // while 5 has no name and prints as "5".
        const auto index = std::size_t(value);
        if (index < names.size())
            return std::to_string(index) + " (" + std::string(names[index]) + ")";
        return std::to_string(int(value));
    }
    case ParameterKind::flag:
        return std::to_string(int(value));
    case ParameterKind::colour: {
        const Colour colour = fieldOf<Colour>(parameters, row);
        std::snprintf(text, sizeof text, "#%02x%02x%02x", redOf(colour), greenOf(colour), blueOf(colour));
        return text;
    }
    case ParameterKind::real:
        // Nine significant digits are enough to print any float so that it reads back as the same
        // value.
        std::snprintf(text, sizeof text, "%.9g", value);
        return text;
    }
    return {};
}

std::string acceptedValues(const ParameterInfo& row)
{
    switch (row.kind) {
    case ParameterKind::byte:
        return valueNames(row).empty() ? rangeOf(row) : rangeOf(row) + " or " + joinNames(valueNames(row));
    case ParameterKind::flag:
        return "0 or 1";
    case ParameterKind::colour:
        return "#rrggbb";
    case ParameterKind::real:
        // Rows bounded by float max, such as rotationAngle, read "any number", while rotationTilt
        // still shows 0..255.
        return row.maximum < 1e30 ? rangeOf(row) : "any number";
    }
    return {};
}

} // namespace torvik
