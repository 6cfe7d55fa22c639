// NAME=VALUE on the command line: every kind of parameter, the values
// refused with their reasons, and one value set across a whole clip.

#include "ParameterSettings.h"
#include "Errors.h"

#include <gtest/gtest.h>

namespace torvik::cli {
namespace {

TEST(ParameterSettings, ParsesEveryKind)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"velocity=80", 80},
        {"velocity=0", 0},
        {"velocity=100", 100},
        {"maskType=contour", 3},
        {"maskType=3", 3},
        {"maskType=Both", 2},
        {"flameDirection=up-left", 1},
        {"effectType=hole", 3},
        {"effectDirection=right", 6},
        {"useGlow=1", 1},
        {"useGlow=off", 0},
        {"birth=yes", 1},
        {"glowColor=#ff8000", 0x0080FF},
        {"paletteColor3=#0000FF", 0xFF0000},
        {"rotationTilt=12.5", 12.5},
        {"rotationAngle=-720", -720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Assignment assignment = parseAssignment(c.text);
        ASSERT_NE(assignment.row, nullptr);
        EXPECT_EQ(assignment.value, c.value);
    }
}

TEST(ParameterSettings, RefusalsSayWhy)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"velocity=101", "velocity=101: out of range 0..100"},
        {"alpha=-1", "alpha=-1: out of range 0..255"},
        {"speed=3", "unknown parameter \"speed\""},
        {"velocity", "expected NAME=VALUE"},
        {"velocity=fast", "expected a whole number in 0..100"},
        {"maskType=sideways", "or one of in, out, both, contour"},
        {"useGlow=2", "expected 0 or 1"},
        {"glowColor=orange", "expected a colour as #rrggbb"},
        {"glowColor=#ff80", "expected a colour as #rrggbb"},
        {"rotationTilt=300", "out of range 0..255"},
        {"rotationAngle=nan", "expected a number"},
        {"rotationAngle=1e99", "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseAssignment(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(ParameterSettings, ApplyToClipSetsEveryKeyAndLeavesTheRest)
{
    FilterParameters first = defaultParameters();
    KeyTrack track = makeTrack(first);
    FilterParameters second = first;
    second.velocity = 90;
    second.oxygen = 30;
    setKey(track, 20, second);

    applyToClip(parseAssignment("velocity=10"), track);
    applyToClip(parseAssignment("maskType=contour"), track);

    FilterParameters at{};
    evaluateAt(0, track, at);
    EXPECT_EQ(at.velocity, 10);
    EXPECT_EQ(at.oxygen, first.oxygen);
    EXPECT_EQ(at.maskType, 3);
    evaluateAt(10, track, at);
    EXPECT_EQ(at.velocity, 10);
    EXPECT_EQ(at.oxygen, 20); // still interpolated between the keys
    evaluateAt(20, track, at);
    EXPECT_EQ(at.velocity, 10);
    EXPECT_EQ(at.oxygen, 30);
    EXPECT_EQ(track.usedKeys(), 2);
}

TEST(ParameterSettings, FormatsValuesAsTheyAreWritten)
{
    FilterParameters parameters = defaultParameters();
    parameters.maskType = 3;
    parameters.glowColor = 0x0080FF;
    parameters.rotationAngle = 22.5f;
    EXPECT_EQ(formatValue(*findParameter("maskType"), parameters), "3 (contour)");
    EXPECT_EQ(formatValue(*findParameter("glowColor"), parameters), "#ff8000");
    EXPECT_EQ(formatValue(*findParameter("rotationAngle"), parameters), "22.5");
    EXPECT_EQ(formatValue(*findParameter("velocity"), parameters), "50");
    // What is written is read back.
    for (const ParameterInfo& row : parameterTable()) {
        std::string text = formatValue(row, parameters);
        text = text.substr(0, text.find(' '));
        FilterParameters again = defaultParameters();
        apply(parseAssignment(std::string(row.name) + "=" + text), again);
        EXPECT_EQ(parameterValue(again, row), parameterValue(parameters, row)) << row.name;
    }
}

} // namespace
} // namespace torvik::cli
