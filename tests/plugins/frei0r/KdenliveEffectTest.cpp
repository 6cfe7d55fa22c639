// The generated effect description checked against the plug-in's own
// parameter list: MLT hands the editors' values to the plug-in by parameter,
// so names, order, types and the scaling back to 0..1 must all agree.

#include "Frei0rHost.h"
#include "Frei0rParameters.h"

#include <gtest/gtest.h>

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
    const std::regex element(R"(<parameter ([^>]*)>\s*<name>([^<]*)</name>)");
    const std::regex attribute(R"re((\w+)="([^"]*)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
        XmlParameter parameter;
        const std::string tag = (*it)[1];
        for (auto a = std::sregex_iterator(tag.begin(), tag.end(), attribute); a != std::sregex_iterator(); ++a)
            parameter.attributes[(*a)[1]] = (*a)[2];
        parameter.label = (*it)[2];
        parameters.push_back(parameter);
    }
    return parameters;
}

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
    ASSERT_EQ(int(parameters.size()), info.num_params);

    {
        testing::Frei0rInstance instance(plugin, 8, 8);
        for (int index = 0; index < info.num_params; ++index) {
            f0r_param_info_t param{};
            plugin.getParamInfo(&param, index);
            const XmlParameter& described = parameters[std::size_t(index)];
            auto attribute = [&](const char* name) {
                const auto found = described.attributes.find(name);
                return found == described.attributes.end() ? std::string() : found->second;
            };
            SCOPED_TRACE(param.name);
            EXPECT_EQ(attribute("name"), param.name);
            EXPECT_FALSE(described.label.empty());
            const std::string type = attribute("type");
            switch (param.type) {
            case F0R_PARAM_STRING:
                EXPECT_TRUE(type == "url" || type == "fixed") << type;
                break;
            case F0R_PARAM_BOOL: {
                EXPECT_EQ(type, "bool");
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
                EXPECT_EQ(type, "animated");
                // The editor shows value × factor + offset and hands back
                // (shown − offset) / factor; its range must be 0..1 to the
                // plug-in, and its default the plug-in's own.
                const double factor = std::stod(attribute("factor"));
                const double offset = attribute("offset").empty() ? 0.0 : std::stod(attribute("offset"));
                EXPECT_DOUBLE_EQ((std::stod(attribute("min")) - offset) / factor, 0.0);
                EXPECT_DOUBLE_EQ((std::stod(attribute("max")) - offset) / factor, 1.0);
                double value = -1;
                plugin.getParamValue(instance.handle, &value, index);
                EXPECT_NEAR((std::stod(attribute("default")) - offset) / factor, value, 1e-12);
                break;
            }
            default:
                ADD_FAILURE() << "unexpected type " << param.type;
            }
            if (index >= frei0r::firstRowIndex) {
                EXPECT_EQ(described.label, frei0r::displayLabel(*frei0r::parameterList()[std::size_t(index)].row));
            }
        }
    }
    plugin.deinit();

    // The real ranges and units, and the file as a file chooser.
    EXPECT_EQ(parameters[0].attributes.at("type"), "url");
    EXPECT_NE(parameters[0].attributes.at("filter").find("*.tvk"), std::string::npos);
    for (const XmlParameter& p : parameters) {
        const std::string& name = p.attributes.at("name");
        if (name == "velocity") {
            EXPECT_EQ(p.attributes.at("max"), "100");
        }
        if (name == "oxygen") {
            EXPECT_EQ(p.attributes.at("max"), "255");
        }
        if (name == "rotationAngle") {
            EXPECT_EQ(p.attributes.at("max"), "360");
            EXPECT_EQ(p.attributes.at("suffix"), "°");
        }
        if (name == "turbulence") {
            EXPECT_EQ(p.label, "Turbulense");
        }
    }
}

} // namespace
} // namespace torvik
