// frei0r's 0..1 doubles, bools and colours meeting the parameter table's
// ranges.

#include "Frei0rParameters.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace torvik::frei0r {
namespace {

const ParameterInfo& row(std::string_view name)
{
    const ParameterInfo* found = findParameter(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

TEST(Frei0rParameters, DoublesSpreadOverTheRange)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double in;
        double value;
    };
    const Case cases[] = {
        {"velocity", 0.5, 50},
        {"velocity", 0.0, 0},
        {"velocity", 1.0, 100},
        {"velocity", 1.7, 100}, // clamped
        {"velocity", -0.2, 0},  // clamped
        {"velocity", nan, 0},   // no number
        {"oxygen", 10 / 255.0, 10},
        {"oxygen", 0.5, 128},   // 127.5 rounds up
        {"oxygen", 0.498, 127}, // 126.99 to the nearest
        {"maskType", 0.4, 1},   // 1.2
        {"maskType", 0.5, 2},   // 1.5
        {"flameDirection", 3 / 7.0, 3},
        {"useGlow", 0.49, 0},
        {"useGlow", 0.5, 1},
        {"useGlow", nan, 0},
        {"rotationAngle", 0.25, 90}, // one turn over 0..1
        {"rotationAngle", 1.0, 360},
        {"rotationTilt", 0.5, 127.5}, // floats keep their fraction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.in));
        EXPECT_DOUBLE_EQ(rowValueFromDouble(row(c.name), c.in), c.value);
    }
}

TEST(Frei0rParameters, EveryDefaultSurvivesTheRoundTrip)
{
    for (const ParameterInfo& r : parameterTable()) {
        SCOPED_TRACE(std::string(r.name));
        FilterParameters p{};
        if (r.kind == ParameterKind::colour) {
            setFromRgb(p, r, rgbFromColour(Colour(r.defaultValue)));
        } else {
            const double in = doubleFromRowValue(r, r.defaultValue);
            EXPECT_GE(in, 0.0);
            EXPECT_LE(in, 1.0);
            setFromDouble(p, r, in);
        }
        EXPECT_DOUBLE_EQ(parameterValue(p, r), r.defaultValue);
    }
}

TEST(Frei0rParameters, ColoursTakeTheNearestByte)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Rgb in;
        Colour colour;
    };
    const Case cases[] = {
        {{1.0f, 0.5f, 0.0f}, makeColour(255, 128, 0)},
        {{0.2f, 0.4f, 0.6f}, makeColour(51, 102, 153)},
        {{2.0f, -1.0f, nan}, makeColour(255, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colourFromRgb(c.in), c.colour);
        FilterParameters p{};
        setFromRgb(p, row("glowColor"), c.in);
        EXPECT_EQ(p.glowColor, c.colour);
    }
    // A colour handed to a number, or a number to a colour, changes nothing.
    FilterParameters p{};
    setFromRgb(p, row("oxygen"), {1, 1, 1});
    setFromDouble(p, row("glowColor"), 1.0);
    EXPECT_EQ(p, FilterParameters{});
}

// The file and the rate first, the table's rows, and the plug-in's own
// switch, preset and following switch last, each added after the ones
// before it, so that positional lists written before them keep their
// meaning.
TEST(Frei0rParameters, ListStartsWithTheFileAndTheRateAndEndsWithThePluginsOwn)
{
    const auto list = parameterList();
    ASSERT_EQ(list.size(), parameterTable().size() + 5);
    EXPECT_EQ(list[std::size_t(overPictureIndex())].name, "overPicture");
    EXPECT_EQ(list[std::size_t(overPictureIndex())].type, ParamType::boolean);
    EXPECT_EQ(list[std::size_t(presetIndex())].name, "preset");
    EXPECT_EQ(list[std::size_t(presetIndex())].type, ParamType::string);
    EXPECT_EQ(presetIndex(), overPictureIndex() + 1);
    EXPECT_EQ(list[std::size_t(followSubjectIndex())].name, "followSubject");
    EXPECT_EQ(list[std::size_t(followSubjectIndex())].type, ParamType::boolean);
    EXPECT_EQ(std::size_t(followSubjectIndex()), list.size() - 1);
    EXPECT_EQ(list[std::size_t(overPictureIndex()) - 1].row, &parameterTable().back());
    EXPECT_EQ(list[paramsFileIndex].name, "paramsFile");
    EXPECT_EQ(list[fpsIndex].name, "fps");
    EXPECT_EQ(list[paramsFileIndex].type, ParamType::string);
    EXPECT_EQ(list[fpsIndex].type, ParamType::string);
    EXPECT_EQ(list[firstRowIndex].row, &parameterTable()[0]);
    for (const Frei0rParameter& parameter : list)
        if (parameter.name == "rotationAngle") {
            EXPECT_NE(parameter.explanation.find("0 to 360 degrees"), std::string::npos) << parameter.explanation;
        }
}

TEST(Frei0rParameters, EditorLabelsSpellOutTheName)
{
    struct Case {
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {"velocity", "Velocity"},
        {"turbulence", "Turbulence"},       // the dialog says "Turbulense"
        {"paletteStop0", "Palette Stop 0"}, // no label in the table
        {"paletteColor3", "Palette Color 3"},
        {"rotationAngle", "Rotation Angle"},
        {"useGlow", "Use Glow"}, // "Use" is shared by three rows
        {"useSpark", "Use Spark"},
        {"useAlphaChannel", "Use Alpha Channel"}, // the dialog says "Use Alpha Chanal"
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayLabel(row(c.name)), c.label);
}

} // namespace
} // namespace torvik::frei0r
