/*
 * Turns the table of effect parameters into the text MLT and the editors read. It formats a value
 * as property text, reads a list entry back by name or number, and clamps a value to its row's
 * range and kind. It also tells which parameters only colour the fire. metadataYaml writes the
 * service header, the parameter-file property, one entry per table row through appendParameter,
 * then the overPicture, state interval and state memory entries, taking the last two defaults from
 * ClipSimulation. Small helpers turn camel-case names into titles and fold long descriptions to
 * fit within 72 columns.
 */
#include "ServiceParameters.h"

#include "ClipSimulation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>

namespace torvik::mlt {

namespace {

// Names of different lengths never match. Each byte goes through unsigned char before tolower, so
// bytes above 127 are defined input; "Blue" matches "blue".
bool sameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string wholeOrReal(double value)
{
    char text[32];
    // Only whole numbers below 1e15 in size are cast, which keeps the cast within long long: 3.0
    // gives "3", while 0.25 and NaN take %.9g.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    else
        std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// "Flame Direction" from flameDirection.
std::string titleOf(std::string_view name)
{
    std::string title;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool digitStarts = std::isdigit(c) != 0 && std::isdigit(static_cast<unsigned char>(name[i - 1])) == 0;
        // A space goes before each capital and before the first digit of a run, never before the
        // first character: "paletteStop0" gives "Palette Stop 0".
        if (i > 0 && (std::isupper(c) != 0 || digitStarts))
            title += ' ';
        title += i == 0 ? char(std::toupper(c)) : char(c);
    }
    return title;
}

// A folded YAML block, indented under its key.
std::string folded(std::string_view text, std::string_view indent)
{
    // ">" opens a folded YAML scalar, so a reader joins the indented lines back into one with
    // spaces.
    std::string block = ">\n";
    block += indent;
    std::size_t column = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(start, end - start);
        // A word that would run past column 72 starts a new line, but a word longer than 72 is
        // never split; it stands alone on its line.
        if (column > 0 && column + word.size() > 72) {
            block += '\n';
            block += indent;
            column = 0;
        } else if (column > 0) {
            block += ' ';
            ++column;
        }
        block += word;
        column += word.size();
        // After the last word, end is text.size(), so start passes the end and the loop stops.
        start = end + 1;
    }
    return block + '\n';
}

void appendParameter(std::string& yaml, const ParameterInfo& row)
{
    // Rows with value names are written as strings listing those names, with the default as a name
    // rather than a number; other rows get a type by their kind.
    const auto values = valueNames(row);
    yaml += "  - identifier: " + std::string(row.name) + "\n";
    yaml += "    title: " + titleOf(row.name) + "\n";
    std::string description(row.description);
    // The note lets a user see which parameters can change without the saved states being dropped.
    if (!changesSimulation(row))
        description += ". Only colours the fire: changing it keeps the saved states of the simulation";
    yaml += "    description: " + folded(description, "      ");
    if (!values.empty()) {
        yaml += "    type: string\n    values:\n";
        for (std::string_view name : values)
            yaml += "      - " + std::string(name) + "\n";
        yaml += "    default: " + propertyText(row, row.defaultValue) + "\n";
    } else {
        switch (row.kind) {
        case ParameterKind::flag:
            yaml += "    type: boolean\n";
            break;
        case ParameterKind::colour:
            yaml += "    type: color\n";
            break;
        case ParameterKind::byte:
            yaml += "    type: integer\n";
            break;
        case ParameterKind::real:
            yaml += "    type: float\n";
            break;
        }
        if (row.kind == ParameterKind::colour) {
            // The colour is quoted because an unquoted "#" would start a YAML comment.
            yaml += "    default: \"" + propertyText(row, row.defaultValue) + "\"\n";
        } else {
            // The dial's angle counts whole turns and has no bounds.
            if (!isUnbounded(row)) {
                yaml += "    minimum: " + wholeOrReal(row.minimum) + "\n";
                yaml += "    maximum: " + wholeOrReal(row.maximum) + "\n";
            }
            yaml += "    default: " + propertyText(row, row.defaultValue) + "\n";
        }
        if (row.name == "rotationAngle")
            yaml += "    unit: degrees\n";
    }
    yaml += "    mutable: yes\n    animation: yes\n";
    yaml += row.kind == ParameterKind::colour ? "    widget: color\n" : "";
}

} // namespace

bool isUnbounded(const ParameterInfo& row)
{
    // A bound at or beyond float's largest value, at either end, makes the row unbounded.
    return row.minimum <= -std::numeric_limits<float>::max() || row.maximum >= std::numeric_limits<float>::max();
}

NumberRange describedRange(const ParameterInfo& row)
{
    // Unbounded rows are described as -360 to 360, so the editor still gets a finite range.
    if (isUnbounded(row))
        return {-360.0, 360.0};
    return {row.minimum, row.maximum};
}

bool changesSimulation(const ParameterInfo& row)
{
    // Any name not in this list counts as changing the simulation.
    static constexpr std::array<std::string_view, 14> colourOnly{
        "alpha",         "glowColor",     "paletteStop0",  "paletteStop1",  "paletteStop2",     "paletteStop3",
        "paletteColor0", "paletteColor1", "paletteColor2", "paletteColor3", "useCustomPalette", "useGlow",
        "glowSize",      "glowVolume"};
    return std::find(colourOnly.begin(), colourOnly.end(), row.name) == colourOnly.end();
}

std::string propertyText(const ParameterInfo& row, double value)
{
    const auto values = valueNames(row);
    // A value in [0, count) picks a name, with any fraction dropped (1.7 gives the second name);
    // other values fall through to numbers.
    if (!values.empty() && value >= 0 && value < double(values.size()))
        return std::string(values[std::size_t(value)]);
    if (row.kind == ParameterKind::colour) {
        const auto colour = Colour(value);
        // Eight bytes hold "#", six hex digits and the terminator.
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(redOf(colour)), unsigned(greenOf(colour)),
                      unsigned(blueOf(colour)));
        return text;
    }
    return wholeOrReal(value);
}

std::optional<double> listValue(const ParameterInfo& row, std::string_view text)
{
    const auto values = valueNames(row);
    // Names are tried first, ignoring case. Otherwise the whole text must be an integer within the
    // row's bounds, so "2x", "1.5" and out-of-range numbers give nullopt.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (sameName(values[i], text))
            return double(i);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < row.minimum || number > row.maximum)
        return std::nullopt;
    return double(number);
}

double rowValue(const ParameterInfo& row, double value)
{
    // NaN is caught before the clamp and gives the row's default.
    if (std::isnan(value))
        return row.defaultValue;
    const double held = std::clamp(value, row.minimum, row.maximum);
    switch (row.kind) {
    case ParameterKind::flag:
        // Flags round at one half, so 0.5 is on. Bytes round half up: 2.5 gives 3, and -0.5 gives
        // 0 when the range allows it.
        return held >= 0.5 ? 1.0 : 0.0;
    case ParameterKind::byte:
        return std::floor(held + 0.5);
    case ParameterKind::colour:
    case ParameterKind::real:
        break;
    }
    return held;
}

std::string metadataYaml(std::string_view version)
{
    std::string yaml = "schema_version: 7.0\ntype: filter\nidentifier: torvik\ntitle: Torvik Fire\n";
    yaml += "version: " + std::string(version) + "\n";
    yaml += "copyright: the KOR Torvik developers\ncreator: KOR Torvik\nlicense: see the KOR Torvik licence\n";
    yaml += "language: en\n";
    yaml += "description: " +
            folded("Animated fire: flames born on a mask taken from the picture rise through a heat field with "
                   "tongues, sparks and drops. Every frame is the one a render from the clip's start gives, "
                   "however it is reached: a jump, a zone render or parallel rendering runs the simulation up "
                   "from a saved state or the clip's start.",
                   "  ");
    yaml += "tags:\n  - Video\nparameters:\n";
    yaml += "  - identifier: " + std::string(paramsFileProperty) + "\n    title: Parameter File\n";
    yaml += "    description: " +
            folded("Path of a .tvk parameter file. When set, its key track drives every parameter of the effect "
                   "at every frame, and the properties of those parameters are not read (overPicture still "
                   "applies).",
                   "      ");
    yaml += "    type: string\n    mutable: yes\n";
    for (const ParameterInfo& row : parameterTable())
        appendParameter(yaml, row);
    yaml += "  - identifier: " + std::string(overPictureProperty) + "\n    title: Over the Picture\n";
    yaml += "    description: " +
            folded("On: the fire is laid over the picture, so the clip is seen burning. Off: the output is the "
                   "flame layer alone, transparent where nothing burns, to composite over a track below. A "
                   "transition gives the picture cut along its burning edge either way.",
                   "      ");
    yaml += "    type: boolean\n    default: 1\n    mutable: yes\n    animation: yes\n";
    yaml += "  - identifier: " + std::string(stateIntervalProperty) + "\n    title: State Interval\n";
    yaml += "    description: " +
            folded("Frames between two saved states of the simulation. A jump runs the simulation up from the "
                   "nearest saved state at or before the frame, so at most this many frames less one.",
                   "      ");
    // The minimum of 1 agrees with setStateInterval, which raises anything lower to 1.
    yaml += "    type: integer\n    minimum: 1\n    maximum: 100000\n    default: " +
            std::to_string(ClipSimulation::defaultStateInterval) +
            "\n    unit: frames\n"
            "    mutable: yes\n";
    yaml += "  - identifier: " + std::string(stateMemoryProperty) + "\n    title: State Memory\n";
    yaml += "    description: " +
            folded("Memory the saved states of the simulation and the last few frames drawn may hold; the "
                   "states used longest ago make room for new ones. 0 keeps none: every jump runs up from the "
                   "clip's start.",
                   "      ");
    // The property counts MiB, so the default in bytes is shifted down 20 bits: 256 << 20 bytes
    // gives 256.
    yaml += "    type: integer\n    minimum: 0\n    maximum: 65536\n    default: " +
            std::to_string(ClipSimulation::defaultStateMemory >> 20) +
            "\n    unit: MiB\n"
            "    mutable: yes\n";
    return yaml;
}

} // namespace torvik::mlt
