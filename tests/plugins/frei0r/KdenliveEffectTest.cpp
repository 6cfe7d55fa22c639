// The editors' descriptions checked against the plug-in's own parameter
// list: MLT hands the editors' values to the plug-in by parameter, so names,
// order, types and the scaling back to 0..1 must all agree, in Kdenlive's
// effect description and in Shotcut's filter panel.

#include "Frei0rHost.h"
#include "Frei0rParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace torvik {
namespace {

struct XmlParameter {
    std::map<std::string, std::string> attributes;
    std::string label;
    std::string listNames; // a list's paramlistdisplay
};

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<XmlParameter> parametersOf(const std::string& xml)
{
    std::vector<XmlParameter> parameters;
    const std::regex element(
        R"(<parameter ([^>]*)>\s*(?:<paramlistdisplay>([^<]*)</paramlistdisplay>\s*)?<name>([^<]*)</name>)");
    const std::regex attribute(R"re((\w+)="([^"]*)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
        XmlParameter parameter;
        const std::string tag = (*it)[1];
        for (auto a = std::sregex_iterator(tag.begin(), tag.end(), attribute); a != std::sregex_iterator(); ++a)
            parameter.attributes[(*a)[1]] = (*a)[2];
        parameter.listNames = (*it)[2];
        parameter.label = (*it)[3];
        parameters.push_back(parameter);
    }
    return parameters;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// A value as Kdenlive writes it into a project: six significant digits.
std::string asKdenliveSaves(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Kdenlive hands the plug-in exactly the values the description gives
// (`default`, a list's values) and shows a number times its `factor`, so the
// defaults must be the plug-in's own 0..1 doubles and min..max must be 0..1
// once divided by the factor.
TEST(KdenliveEffect, DescribesThePluginsParametersInItsOrder)
{
    testing::Frei0rPlugin plugin(TORVIK_FREI0R_PLUGIN);
    ASSERT_TRUE(plugin.loaded()) << plugin.error;
    ASSERT_EQ(plugin.init(), 1);
    f0r_plugin_info_t info{};
    plugin.getPluginInfo(&info);

    const std::string xml = readFile(TORVIK_KDENLIVE_EFFECT);
    EXPECT_EQ(xml.rfind("<!DOCTYPE kpartgui>", 0), 0u);
    EXPECT_NE(xml.find("<effect tag=\"frei0r.torvik\" id=\"frei0r.torvik\">"), std::string::npos);
    EXPECT_NE(xml.find("</effect>"), std::string::npos);
    const auto parameters = parametersOf(xml);
    // Everything but the frame rate, which the plug-in reads from the frame
    // times; Kdenlive would write 0 for it.
    ASSERT_EQ(int(parameters.size()), info.num_params - 1);
    EXPECT_EQ(xml.find("name=\"fps\""), std::string::npos);

    // The plug-in's own parameters first, then the table's in the plug-in's
    // order: Kdenlive hands values over by name, so only the names must
    // agree, but the stack shows them in this order.
    std::vector<int> order;
    for (const bool own : {true, false})
        for (int index = 0; index < info.num_params; ++index)
            if ((frei0r::parameterList()[std::size_t(index)].row == nullptr) == own && index != frei0r::fpsIndex)
                order.push_back(index);

    {
        testing::Frei0rInstance instance(plugin, 8, 8);
        std::size_t described = 0;
        for (const int index : order) {
            f0r_param_info_t param{};
            plugin.getParamInfo(&param, index);
            const XmlParameter& parameter = parameters.at(described++);
            auto attribute = [&](const char* name) {
                const auto found = parameter.attributes.find(name);
                return found == parameter.attributes.end() ? std::string() : found->second;
            };
            SCOPED_TRACE(param.name);
            EXPECT_EQ(attribute("name"), param.name);
            const std::string type = attribute("type");
            const ParameterInfo* row = frei0r::parameterList()[std::size_t(index)].row;
            if (row != nullptr) {
                EXPECT_EQ(parameter.label, frei0r::displayLabel(*row));
            } else {
                EXPECT_FALSE(parameter.label.empty());
            }
            switch (param.type) {
            case F0R_PARAM_STRING:
                if (index == frei0r::paramsFileIndex) {
                    EXPECT_EQ(type, "url");
                } else {
                    // The presets the build made, by name, and None.
                    EXPECT_EQ(type, "list");
                    EXPECT_EQ(attribute("default"), "");
                    EXPECT_EQ(attribute("paramlist"),
                              ";Blue Contour;Burning Title;Gate Transition;Page Burn;Rising Embers;Sparks and Glow");
                    EXPECT_EQ(
                        parameter.listNames,
                        "None,Blue Contour,Burning Title,Gate Transition,Page Burn,Rising Embers,Sparks and Glow");
                }
                break;
            case F0R_PARAM_BOOL: {
                EXPECT_EQ(type, "bool");
                if (index == frei0r::overPictureIndex()) {
                    EXPECT_EQ(parameter.label, "Over the Picture");
                } else if (index == frei0r::followSubjectIndex()) {
                    EXPECT_EQ(parameter.label, "Follow the Subject");
                }
                double value = -1;
                plugin.getParamValue(instance.handle, &value, index);
                EXPECT_EQ(std::stod(attribute("default")), value);
                break;
            }
            case F0R_PARAM_COLOR: {
                EXPECT_EQ(type, "color");
                f0r_param_color_t colour{};
                plugin.getParamValue(instance.handle, &colour, index);
                char expected[16];
                std::snprintf(expected, sizeof expected, "0x%02lx%02lx%02lxff", std::lround(colour.r * 255),
                              std::lround(colour.g * 255), std::lround(colour.b * 255));
                EXPECT_EQ(attribute("default"), expected);
                break;
            }
            case F0R_PARAM_DOUBLE: {
                double value = -1;
                plugin.getParamValue(instance.handle, &value, index);
                if (!valueNames(*row).empty()) {
                    // Kdenlive saves a list's value with six significant
                    // digits and shows the entry whose text equals it: each
                    // entry reads back as itself, and handed to the plug-in
                    // as a project saved by Kdenlive hands it, gives that
                    // value of the row, under the row's name for it.
                    EXPECT_EQ(type, "list");
                    const auto values = split(attribute("paramlist"), ';');
                    const auto names = split(parameter.listNames, ',');
                    ASSERT_EQ(values.size(), valueNames(*row).size());
                    ASSERT_EQ(names.size(), values.size());
                    for (std::size_t v = 0; v < values.size(); ++v) {
                        SCOPED_TRACE(values[v]);
                        EXPECT_EQ(asKdenliveSaves(std::stod(values[v])), values[v]);
                        EXPECT_EQ(names[v], frei0r::displayValueName(valueNames(*row)[v]));
                        // What Kdenlive saves, and a value a little off
                        // either way, all land on the entry.
                        const double step = 1.0 / double(values.size() - 1);
                        for (const double saved :
                             {std::stod(values[v]), double(v) * step - 0.4 * step, double(v) * step + 0.4 * step}) {
                            instance.setDouble(index, saved);
                            double mapped = -1;
                            plugin.getParamValue(instance.handle, &mapped, index);
                            EXPECT_EQ(mapped, frei0r::doubleFromRowValue(*row, double(v))) << saved;
                        }
                    }
                    // The default is one of the entries, textually, and is
                    // the plug-in's own.
                    EXPECT_NE(std::find(values.begin(), values.end(), attribute("default")), values.end())
                        << attribute("default");
                    instance.setDouble(index, std::stod(attribute("default")));
                    double mapped = -1;
                    plugin.getParamValue(instance.handle, &mapped, index);
                    EXPECT_EQ(mapped, value);
                    break;
                }
                EXPECT_EQ(type, "animated");
                const double factor = std::stod(attribute("factor"));
                const double offset = attribute("offset").empty() ? 0.0 : std::stod(attribute("offset"));
                EXPECT_DOUBLE_EQ((std::stod(attribute("min")) - offset) / factor, 0.0);
                EXPECT_DOUBLE_EQ((std::stod(attribute("max")) - offset) / factor, 1.0);
                EXPECT_NEAR(std::stod(attribute("default")), value, 1e-12);
                break;
            }
            default:
                ADD_FAILURE() << "unexpected type " << param.type;
            }
        }
    }
    plugin.deinit();
}

// What the user sees: the real ranges and units, the defaults shown as the
// table has them, the file as a file chooser with one description.
TEST(KdenliveEffect, ShowsTheRealRangesAndDefaults)
{
    const auto parameters = parametersOf(readFile(TORVIK_KDENLIVE_EFFECT));
    std::map<std::string, XmlParameter> byName;
    for (const XmlParameter& p : parameters)
        byName[p.attributes.at("name")] = p;

    const XmlParameter& file = byName.at("paramsFile");
    EXPECT_EQ(file.attributes.at("type"), "url");
    EXPECT_EQ(file.attributes.at("filter"), "*.tvk|Torvik parameter files");

    // Shown as default × factor: what the settings dialog starts at.
    const struct {
        const char* name;
        double shown;
        const char* maximum;
    } numbers[] = {{"velocity", 50, "100"}, {"oxygen", 10, "255"}, {"alpha", 250, "255"},      {"density", 20, "255"},
                   {"speckle", 14, "100"},  {"phase", 50, "255"},  {"rotationAngle", 0, "360"}};
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.name);
        const XmlParameter& p = byName.at(n.name);
        EXPECT_EQ(p.attributes.at("max"), n.maximum);
        EXPECT_NEAR(std::stod(p.attributes.at("default")) * std::stod(p.attributes.at("factor")), n.shown, 1e-9);
    }
    EXPECT_EQ(byName.at("rotationAngle").attributes.at("suffix"), "°");
    EXPECT_EQ(byName.at("turbulence").label, "Turbulence");

    const XmlParameter& mask = byName.at("maskType");
    EXPECT_EQ(mask.attributes.at("type"), "list");
    EXPECT_EQ(mask.listNames, "In,Out,Both,Contour");
    EXPECT_EQ(mask.attributes.at("default"), split(mask.attributes.at("paramlist"), ';').at(2)); // both
}

// What Kdenlive itself saved for every entry of every list, chosen in its
// effect stack (scripts/kdenlive-lists). Kdenlive reads a project back by
// showing the entry whose text equals the value saved, so each saved value
// must be its entry's text in the description, and handed to the plug-in
// it must give that entry.
TEST(KdenliveEffect, EveryListEntryKdenliveSavedReadsBackAsChosen)
{
    std::map<std::string, XmlParameter> byName;
    for (const XmlParameter& p : parametersOf(readFile(TORVIK_KDENLIVE_EFFECT)))
        byName[p.attributes.at("name")] = p;
    testing::Frei0rPlugin plugin(TORVIK_FREI0R_PLUGIN);
    ASSERT_TRUE(plugin.loaded()) << plugin.error;
    ASSERT_EQ(plugin.init(), 1);
    f0r_plugin_info_t info{};
    plugin.getPluginInfo(&info);
    std::map<std::string, int> indexOf;
    for (int index = 0; index < info.num_params; ++index) {
        f0r_param_info_t param{};
        plugin.getParamInfo(&param, index);
        indexOf[param.name] = index;
    }

    std::ifstream saved(TORVIK_KDENLIVE_SAVED_LISTS);
    ASSERT_TRUE(saved) << TORVIK_KDENLIVE_SAVED_LISTS;
    std::map<std::string, std::size_t> chosen;
    {
        testing::Frei0rInstance instance(plugin, 8, 8);
        for (std::string line; std::getline(saved, line);) {
            if (line.empty() || line.front() == '#')
                continue;
            // "name entry value", the value being the rest of the line (a
            // preset's name has spaces; None is empty).
            std::istringstream fields(line);
            std::string name;
            std::size_t entry = 0;
            ASSERT_TRUE(fields >> name >> entry) << line;
            std::string value;
            std::getline(fields, value);
            if (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            SCOPED_TRACE(line);
            ASSERT_TRUE(byName.count(name));
            const auto entries = split(byName.at(name).attributes.at("paramlist"), ';');
            ASSERT_LT(entry, entries.size());
            EXPECT_EQ(entry, chosen[name]++) << "entries in order, each once";
            EXPECT_EQ(value, entries[entry]);

            // The presets' names are handed over as they are.
            const int index = indexOf.at(name);
            if (name == "preset")
                continue;
            const ParameterInfo& row = *frei0r::parameterList()[std::size_t(index)].row;
            instance.setDouble(index, std::stod(value));
            double mapped = -1;
            plugin.getParamValue(instance.handle, &mapped, index);
            EXPECT_EQ(mapped, frei0r::doubleFromRowValue(row, double(entry)));
        }
    }
    plugin.deinit();
    // Every entry of every list.
    for (const auto& [name, parameter] : byName) {
        if (parameter.attributes.at("type") != "list")
            continue;
        const std::size_t count = split(parameter.attributes.at("paramlist"), ';').size();
        EXPECT_EQ(chosen[name], count) << name;
    }
}

// Shotcut's panel names its controls' parameters in ui.qml and takes their
// labels, ranges and defaults from the generated torvik.js: every name must
// be a parameter of the plug-in, with the data the table gives it.
TEST(ShotcutPanel, ControlsParametersOfThePluginWithTheTablesData)
{
    const std::string ui = readFile(TORVIK_SHOTCUT_UI);
    const std::string data = readFile(TORVIK_SHOTCUT_PARAMETERS);
    std::vector<std::string> names;
    const std::regex list(R"(property var (sliders|lists|switches): \[([^\]]*)\])");
    const std::regex quoted(R"('([A-Za-z0-9]+)')");
    for (auto it = std::sregex_iterator(ui.begin(), ui.end(), list); it != std::sregex_iterator(); ++it) {
        const std::string items = (*it)[2];
        for (auto q = std::sregex_iterator(items.begin(), items.end(), quoted); q != std::sregex_iterator(); ++q)
            names.push_back((*q)[1]);
    }
    ASSERT_EQ(names.size(), 12u) << "velocity to alpha, the two lists, the three switches";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ParameterInfo* row = findParameter(name);
        ASSERT_NE(row, nullptr);
        std::smatch match;
        const std::regex entry("\"" + name +
                               R"re(": \{"label": "([^"]*)", "minimum": ([^,]*), "maximum": ([^,]*), )re" +
                               R"re("defaultValue": ([^,]*), "names": \[([^\]]*)\]\})re");
        ASSERT_TRUE(std::regex_search(data, match, entry));
        EXPECT_EQ(match[1], frei0r::displayLabel(*row));
        EXPECT_EQ(std::stod(match[3]), frei0r::numberRange(*row).maximum);
        EXPECT_DOUBLE_EQ(std::stod(match[4]), frei0r::doubleFromRowValue(*row, row->defaultValue));
        EXPECT_EQ(split(match[5], ',').size(), valueNames(*row).size());
    }
}

// Shotcut's Keyframes panel lists what meta.qml's keyframes block names:
// every slider of the panel, under its label, with the plug-in's 0..1 range.
TEST(ShotcutPanel, EverySliderKeyFrames)
{
    const std::string ui = readFile(TORVIK_SHOTCUT_UI);
    const std::string meta = readFile(TORVIK_SHOTCUT_META);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(ui, match, std::regex(R"(property var sliders: \[([^\]]*)\])")));
    std::vector<std::string> sliders;
    const std::string items = match[1];
    const std::regex quoted(R"('([A-Za-z0-9]+)')");
    for (auto q = std::sregex_iterator(items.begin(), items.end(), quoted); q != std::sregex_iterator(); ++q)
        sliders.push_back((*q)[1]);
    ASSERT_EQ(sliders.size(), 7u);

    std::vector<std::string> keyed;
    const std::regex parameter(
        R"re(Parameter \{\s*name: "([^"]*)"\s*property: "([^"]*)"\s*isCurve: true\s*minimum: 0\s*maximum: 1\s*\})re");
    for (auto it = std::sregex_iterator(meta.begin(), meta.end(), parameter); it != std::sregex_iterator(); ++it) {
        const ParameterInfo* row = findParameter((*it)[2].str());
        ASSERT_NE(row, nullptr) << (*it)[2];
        EXPECT_EQ((*it)[1].str(), frei0r::displayLabel(*row));
        keyed.push_back((*it)[2]);
    }
    EXPECT_EQ(keyed, sliders);
}

} // namespace
} // namespace torvik
