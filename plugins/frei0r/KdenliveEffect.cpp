// frei0r_torvik.xml, the effect description by which Kdenlive presents the
// plug-in: its own parameters first (the parameter file, the presets by
// name, Over the Picture, Follow the Subject), then the table's in the plug-in's order, each
// shown in its real range and unit and scaled back to frei0r's 0..1 by the
// description's factor, enumerations as lists of their names.

#include "EditorDescriptions.h"
#include "Frei0rParameters.h"
#include "effect/DescriptionText.h"

#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

namespace torvik::frei0r {
namespace {

// A list's value as Kdenlive writes it back into a project, with six
// significant digits: Kdenlive shows the entry whose text equals the value
// it holds, so an entry written any other way ("0.6666666666666666" for
// "0.666667") is never shown as chosen.
std::string listValue(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string colourText(Colour colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x%02x%02xff", redOf(colour), greenOf(colour), blueOf(colour));
    return text;
}

// The names of an enumeration's values as Kdenlive shows them in its list.
std::string displayNames(std::span<const std::string_view> names)
{
    std::string text;
    for (const std::string_view name : names) {
        if (!text.empty())
            text += ',';
        text += displayValueName(name);
    }
    return text;
}

// Kdenlive hands the plug-in exactly what the description gives as a
// value: `default` and a list's values are the plug-in's own 0..1 doubles,
// and only `min` and `max` are in the units shown, the value times `factor`.
void writeParameter(std::ostream& out, const Frei0rParameter& parameter, std::span<const std::string> presetNames)
{
    std::string label;
    std::string extra;
    std::string_view comment = parameter.row != nullptr ? parameter.row->description : parameter.explanation;
    if (parameter.row == nullptr) {
        // The frame rate is left to the plug-in, which reads it from the
        // frame times the editor hands over.
        if (parameter.name == "paramsFile") {
            out << "  <parameter name=\"" << xmlEscaped(parameter.name) << "\" ";
            // Kdenlive adds the pattern to the filter's description itself.
            out << "type=\"url\" default=\"\" optional=\"1\" filter=\"*.tvk|Torvik parameter files\"";
            label = "Parameter File";
            comment = "A .tvk parameter file, such as a preset of the Velmora folder. When one is chosen, its key "
                      "track drives every parameter of the effect at every frame, and the values set here and the "
                      "Preset are ignored, apart from Over the Picture and Follow the Subject.";
        } else if (parameter.name == presetName) {
            // A list of the presets' names, None (empty) first; Kdenlive
            // hands the plug-in the name chosen.
            std::string values;
            std::string names = "None";
            for (const std::string& name : presetNames) {
                values += ';' + name;
                names += ',' + name;
            }
            out << "  <parameter name=\"" << xmlEscaped(parameter.name) << "\" type=\"list\" default=\"\" paramlist=\""
                << xmlEscaped(values) << "\"";
            extra = "    <paramlistdisplay>" + xmlEscaped(names) + "</paramlistdisplay>\n";
            label = "Preset";
            comment = "A preset of the Velmora folder installed with the effect: its key track drives every "
                      "parameter of the effect at every frame, apart from Over the Picture and Follow the "
                      "Subject, unless a Parameter File is chosen.";
        } else if (parameter.name == overPictureName) {
            out << "  <parameter name=\"" << xmlEscaped(parameter.name) << "\" type=\"bool\" default=\"1\"";
            label = overPictureLabel;
            comment = "On, the clip is seen burning: the fire is laid over its picture. Off, the effect gives the "
                      "flame layer alone, transparent where nothing burns, for a copy of the clip on the track "
                      "above. A transition gives the picture cut along its burning edge either way.";
        } else if (parameter.name == followSubjectName) {
            out << "  <parameter name=\"" << xmlEscaped(parameter.name) << "\" type=\"bool\" default=\"0\"";
            label = followSubjectLabel;
            comment = "On, the fire moves with a moving subject or matte: flames whose birth place has left the "
                      "mask die out and are born again where the mask now is. Turn it on for shots where what "
                      "burns moves; off, flames burn on where they were born, as suits still shots and titles.";
        } else {
            return;
        }
    } else {
        const ParameterInfo& row = *parameter.row;
        out << "  <parameter name=\"" << xmlEscaped(parameter.name) << "\" ";
        label = displayLabel(row);
        const double defaultValue = doubleFromRowValue(row, row.defaultValue);
        const auto names = valueNames(row);
        switch (row.kind) {
        case ParameterKind::flag:
            out << "type=\"bool\" default=\"" << shortestNumber(row.defaultValue) << "\"";
            break;
        case ParameterKind::colour:
            out << "type=\"color\" default=\"" << colourText(Colour(row.defaultValue)) << "\"";
            break;
        case ParameterKind::byte:
        case ParameterKind::real: {
            if (!names.empty()) {
                std::string values;
                for (std::size_t value = 0; value < names.size(); ++value) {
                    if (value > 0)
                        values += ';';
                    values += listValue(doubleFromRowValue(row, double(value)));
                }
                out << "type=\"list\" default=\"" << listValue(defaultValue) << "\" paramlist=\"" << values << "\"";
                extra = "    <paramlistdisplay>" + xmlEscaped(displayNames(names)) + "</paramlistdisplay>\n";
                break;
            }
            const NumberRange range = numberRange(row);
            out << "type=\"animated\" default=\"" << shortestNumber(defaultValue) << "\" min=\""
                << shortestNumber(range.minimum) << "\" max=\"" << shortestNumber(range.maximum) << "\" factor=\""
                << shortestNumber(range.maximum - range.minimum) << "\"";
            if (range.minimum != 0.0)
                out << " offset=\"" << shortestNumber(range.minimum) << "\"";
            if (row.kind == ParameterKind::real)
                out << " decimals=\"1\"";
            if (row.name == "rotationAngle")
                out << " suffix=\"°\"";
            else if (row.name == "rotationTilt")
                out << " suffix=\" px\"";
            break;
        }
        }
    }
    // The editor shows the row's own range, so its comment is the table's
    // description, not the plug-in's account of the 0..1 scale.
    out << ">\n"
        << extra << "    <name>" << xmlEscaped(label) << "</name>\n    <comment>" << xmlEscaped(comment)
        << "</comment>\n  </parameter>\n";
}

} // namespace
} // namespace torvik::frei0r

namespace torvik::frei0r {

std::string kdenliveEffect(std::span<const std::string> presetNames)
{
    std::ostringstream text;
    text << "<!DOCTYPE kpartgui>\n"
            "<!-- Generated by the build from the plug-in's parameter list; do not edit. -->\n"
            "<effect tag=\"frei0r.torvik\" id=\"frei0r.torvik\">\n"
            "  <name>Torvik Fire</name>\n"
            "  <description>Animated fire: flames rise from a mask taken from the picture, or burn along the edge "
            "of a transition. "
         << xmlEscaped(frameToFrameNote)
         << "</description>\n"
            "  <author>KOR Torvik</author>\n";
    // The plug-in's own parameters, which say where the values come from and
    // what lies under the fire, before the table's: Kdenlive hands every
    // value over by name, so the order is the stack's alone.
    for (const bool own : {true, false})
        for (const auto& parameter : parameterList())
            if ((parameter.row == nullptr) == own)
                writeParameter(text, parameter, presetNames);
    text << "</effect>\n";
    return text.str();
}

} // namespace torvik::frei0r
