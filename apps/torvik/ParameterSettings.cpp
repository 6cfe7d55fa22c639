/*
 * Turns NAME=VALUE text into a parameter table row and a double, picking a parser by the row's
 * kind. Each parser throws a UsageError that quotes the original text and says what it accepts.
 * apply sets the parsed value in one parameter set, and applyToClip sets it in each used key of a
 * track. parameterNames and parameterHelp build their text from the same table.
 */
#include "ParameterSettings.h"

#include "Colours.h"
#include "Errors.h"
#include "Suggestion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace torvik::cli {
namespace {

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

bool parseInteger(std::string_view text, long long& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails unless every character is consumed, so "12x", "1.5" and the empty string are all
    // refused.
    return error == std::errc() && end == text.data() + text.size();
}

double parseByte(const ParameterInfo& row, std::string_view text, const std::string& where)
{
    // A value name is tried before any number, and its index is the value: the second name gives
    // 1. A matched name skips the range check.
    const auto names = valueNames(row);
    const std::string wanted = lower(text);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted)
            return double(i);
    long long value = 0;
    if (!parseInteger(text, value)) {
        std::string accepted = "a whole number in " + rangeOf(row);
        if (!names.empty())
            accepted += " or one of " + joinNames(names);
        throw UsageError(where + ": expected " + accepted);
    }
    // Range checking happens after the value is known to be a whole number, so "300" for a 0–255
    // row gets the out-of-range message, not the expected-number one.
    if (double(value) < row.minimum || double(value) > row.maximum)
        throw UsageError(where + ": out of range " + rangeOf(row));
    return double(value);
}

double parseFlag(std::string_view text, const std::string& where)
{
    const std::string value = lower(text);
    if (value == "1" || value == "on" || value == "yes" || value == "true")
        return 1;
    if (value == "0" || value == "off" || value == "no" || value == "false")
        return 0;
    throw UsageError(where + ": expected 0 or 1 (or on/off)");
}

double parseColourValue(std::string_view text, const std::string& where)
{
    const std::optional<std::uint32_t> rgb = parseColour(text);
    if (!rgb)
        throw UsageError(where + ": expected a colour as #rrggbb or a name (" + colourNames() + ")");
    // Parameters keep red in the low byte.
    const std::uint32_t red = *rgb >> 16, green = (*rgb >> 8) & 0xFF, blue = *rgb & 0xFF;
    // For example, #ff8000 gives red 0xFF, green 0x80 and blue 0, which is stored as 0x80FF =
    // 33023.
    return double(red | green << 8 | blue << 16);
}

double parseReal(const ParameterInfo& row, std::string_view text, const std::string& where)
{
    // strtod needs a null-terminated string, which a string_view does not promise, so the text is
    // copied first.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // An empty string parses as 0 with nothing consumed, so it is rejected explicitly; inf and nan
    // are rejected by isfinite.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value))
        throw UsageError(where + ": expected a number");
    if (value < row.minimum || value > row.maximum)
        throw UsageError(where + ": out of range " + rangeOf(row));
    return value;
}

} // namespace

Assignment parseAssignment(std::string_view text)
{
    // The split is at the first '=', so a value may itself contain '='. An empty name is not found
    // and falls into the unknown-parameter error.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        throw UsageError("\"" + std::string(text) + "\": expected NAME=VALUE");
    const std::string_view name = text.substr(0, equals);
    const std::string_view value = text.substr(equals + 1);
    const ParameterInfo* row = findParameter(name);
    if (row == nullptr) {
        std::vector<std::string> names;
        for (const ParameterInfo& known : parameterTable())
            names.emplace_back(known.name);
        const std::string suggestion = didYouMean(name, names);
        throw UsageError("unknown parameter \"" + std::string(name) + "\"" +
                         (suggestion.empty() ? "; the parameters are " + parameterNames() : suggestion));
    }
    const std::string where = std::string(name) + "=" + std::string(value);
    switch (row->kind) {
    case ParameterKind::byte:
        return {row, parseByte(*row, value, where)};
    case ParameterKind::flag:
        return {row, parseFlag(value, where)};
    case ParameterKind::colour:
        return {row, parseColourValue(value, where)};
    case ParameterKind::real:
        return {row, parseReal(*row, value, where)};
    }
    // Reached only for a kind outside the cases above.
    return {row, 0};
}

void apply(const Assignment& assignment, FilterParameters& parameters)
{
    setParameterValue(parameters, *assignment.row, assignment.value);
}

void applyToClip(const Assignment& assignment, KeyTrack& track)
{
    // One parameter set is reused for every slot; readKey refills it before each change. A track
    // with no used keys is left untouched.
    FilterParameters parameters{};
    for (int slot = 0; slot < track.usedKeys(); ++slot) {
        readKey(track, slot, parameters);
        apply(assignment, parameters);
        storeValue(track, slot, *assignment.row, parameters);
    }
}

std::string parameterNames()
{
    std::string names;
    for (const ParameterInfo& row : parameterTable())
        names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

std::string parameterHelp()
{
    std::string help = "A colour is #rrggbb or one of " + colourNames() +
                       ".\nParameters (--set NAME=VALUE, torvik key FILE NAME=VALUE):\n";
    const FilterParameters defaults = defaultParameters();
    for (const ParameterInfo& row : parameterTable())
        help += "  " + std::string(row.name) + std::string(18 - std::min<std::size_t>(17, row.name.size()), ' ') +
                acceptedValues(row) + ", default " + formatValue(row, defaults) +
                (row.keying == Keying::clip ? ", whole clip" : "") + "\n      " + std::string(row.description) + "\n";
    return help;
}

} // namespace torvik::cli
