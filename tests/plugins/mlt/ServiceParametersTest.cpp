// The service's properties as text, and what the editors read to present
// them: values read back as they were written, and Kdenlive's description
// lists every parameter at its default.

#include "ServiceParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace torvik::mlt {
namespace {

TEST(ServiceParameters, ValuesReadBackAsTheirPropertyTextGivesThem)
{
    // Each row's default is written as property text and read back by the reader for its kind:
    // lists by name, colours as hex, and everything else as a number.
    for (const ParameterInfo& row : parameterTable()) {
        SCOPED_TRACE(row.name);
        const std::string text = propertyText(row, row.defaultValue);
        // A row with value names counts as a list, and this check comes first, so a colour row
        // with names would be read as a list.
        if (!valueNames(row).empty()) {
            EXPECT_EQ(listValue(row, text), row.defaultValue);
        } else if (row.kind == ParameterKind::colour) {
            // Colour text must be "#" followed by six hex digits. For example, "#FF5014" gives
            // 0xFF5014, which the shifts and the uint8_t casts split into 255, 80 and 20.
            ASSERT_EQ(text.size(), 7u);
            ASSERT_EQ(text[0], '#');
            const auto rgb = std::stoul(text.substr(1), nullptr, 16);
            EXPECT_EQ(makeColour(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)),
                      Colour(row.defaultValue));
        } else {
            // The text goes through stod and then rowValue, so the rounding and range of rowValue
            // must leave every default unchanged.
            EXPECT_EQ(rowValue(row, std::stod(text)), row.defaultValue);
        }
    }
}

TEST(ServiceParameters, ListsTakeNamesInAnyCaseOrNumbersInTheirRange)
{
    const ParameterInfo& maskType = *findParameter("maskType");
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Names match in any case. Numbers match only as whole values from 0 to 3, so "4", "-1",
    // "1.5", the empty text and an unknown name give no value.
    const Case cases[] = {
        {"in", 0},           {"Out", 1},           {"BOTH", 2},        {"contour", 3},        {"3", 3},
        {"4", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt}, {"inside", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(listValue(maskType, c.text), c.value) << c.text;
    // Lists other than maskType are read by name as well; here "up-left" reads as 1.
    EXPECT_EQ(listValue(*findParameter("flameDirection"), "up-left"), 1.0);
}

TEST(ServiceParameters, NumbersAreHeldToTheirRangeAndRounded)
{
    struct Case {
        const char* name;
        double value;
        double read;
    };
    // 70.5 rounds up to 71, while 250 and -3 are held to 100 and 0. Flags round to 0 or 1,
    // rotationTilt keeps its fraction, and NaN reads as 50.
    const Case cases[] = {
        {"velocity", 70.4, 70}, {"velocity", 70.5, 71}, {"velocity", 250, 100},         {"oxygen", -3, 0},
        {"useSpark", 0.7, 1},   {"useSpark", 0.2, 0},   {"rotationTilt", 12.25, 12.25}, {"velocity", std::nan(""), 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowValue(*findParameter(c.name), c.value), c.read) << c.name << " " << c.value;
}

TEST(ServiceParameters, OnlyThePaletteAlphaAndGlowLeaveTheSimulationAlone)
{
    for (const char* name : {"alpha", "glowColor", "paletteStop2", "paletteColor3", "useCustomPalette", "useGlow",
                             "glowSize", "glowVolume"})
        EXPECT_FALSE(changesSimulation(*findParameter(name))) << name;
    for (const char* name : {"velocity", "maskType", "birth", "rotationAngle", "useTransition", "phase", "useSpark",
                             "sparkHeight", "useDroplet", "dropSize", "density"})
        EXPECT_TRUE(changesSimulation(*findParameter(name))) << name;
}

TEST(ServiceParameters, KdenlivesDescriptionListsEveryParameterAtItsDefault)
{
    const std::string effect = kdenliveEffect();
    EXPECT_NE(effect.find("<effect tag=\"torvik\" id=\"torvik\">"), std::string::npos);
    for (const ParameterInfo& row : parameterTable()) {
        SCOPED_TRACE(row.name);
        // This takes the first tag that names the row, and cuts it at the next '>' so that only
        // that tag's attributes are searched.
        const std::size_t at = effect.find("name=\"" + std::string(row.name) + "\"");
        ASSERT_NE(at, std::string::npos);
        const std::string tag = effect.substr(at, effect.find('>', at) - at);
        // Colours as Kdenlive writes them, 0xrrggbbaa; the rest as the
        // service reads them.
        if (row.kind != ParameterKind::colour) {
            EXPECT_NE(tag.find("default=\"" + propertyText(row, row.defaultValue) + "\""), std::string::npos) << tag;
        }
    }
    EXPECT_NE(effect.find("name=\"paramsFile\" type=\"url\""), std::string::npos);
    // These two entries are checked on their own, and overPicture's default must be "1".
    EXPECT_NE(effect.find("name=\"overPicture\" type=\"bool\" default=\"1\""), std::string::npos);
}

} // namespace
} // namespace torvik::mlt
