// NAME=VALUE on the command line: every kind of parameter, the values
// refused with their reasons (a mistyped name with the one it missed),
// colours by the names --over takes, and one value set across a whole clip.

#include "ParameterSettings.h"
#include "Colours.h"
#include "Compositing.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        {"glowColor=orange", 0x00A5FF},
        {"paletteColor2=Purple", 0x800080},
        {"paletteColor0=WHITE", 0xFFFFFF},
        {"rotationTilt=12.5", 12.5},
        {"rotationAngle=-720", -720},
    };
    // Each case parses alone, and the trace puts its text on any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Assignment assignment = parseAssignment(c.text);
        // A missing table row means the name was not found. The assert stops the case before the
        // value is compared.
        ASSERT_NE(assignment.row, nullptr);
        EXPECT_EQ(assignment.value, c.value);
    }
}

TEST(ParameterSettings, RefusalsSayWhy)
{
    // Each message is a substring of the whole refusal, matched with find. A case pins only the
    // part it cares about, such as the suggested name.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"velocity=101", "velocity=101: out of range 0..100"},
        {"alpha=-1", "alpha=-1: out of range 0..255"},
        {"speed=3", "unknown parameter \"speed\"; the parameters are velocity, oxygen"},
        // A slip of the keyboard gets the name it missed.
        {"velocty=3", "unknown parameter \"velocty\"; did you mean velocity?"},
        {"glowcolor=#ff8000", "unknown parameter \"glowcolor\"; did you mean glowColor?"},
        {"maksType=in", "unknown parameter \"maksType\"; did you mean maskType?"},
        {"sparkDensty=4", "did you mean sparkDensity?"},
        {"velocity", "expected NAME=VALUE"},
        {"velocity=fast", "expected a whole number in 0..100"},
        {"maskType=sideways", "or one of in, out, both, contour"},
        {"useGlow=2", "expected 0 or 1"},
        {"glowColor=orang", "glowColor=orang: expected a colour as #rrggbb or a name (black, white,"},
        {"glowColor=#ff80", "expected a colour as #rrggbb"},
        {"paletteColor1=#ff800g", "expected a colour as #rrggbb"},
        {"rotationTilt=300", "out of range 0..255"},
        {"rotationAngle=nan", "expected a number"},
        {"rotationAngle=1e99", "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A case fails if the text is accepted. Any exception other than UsageError is not caught
        // here and fails the test.
        try {
            parseAssignment(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A colour has one name wherever it is taken: every name --over knows is a
// parameter's colour too, and the same one.
TEST(ParameterSettings, ColourNamesAreThoseOfOver)
{
    // The names are separated by ", ". In "black, white", the first find ends "black" at 5, so the
    // next start is 7. The last find returns npos, which is clamped to the size, so the next start
    // passes the size and the loop ends.
    const std::string names = colourNames();
    int seen = 0;
    for (std::size_t start = 0; start < names.size(); ++seen) {
        const std::size_t end = std::min(names.find(", ", start), names.size());
        const std::string name = names.substr(start, end - start);
        start = end + 2;
        SCOPED_TRACE(name);
        const Backdrop backdrop = parseBackdrop(name);
        ASSERT_EQ(backdrop.kind, Backdrop::Kind::colour);
        // The backdrop colour binds blue first and alpha last. The next line repacks the channels
        // with red lowest to match the parameter's form, and alpha is not used.
        const auto [blue, green, red, alpha] = backdrop.colour;
        EXPECT_EQ(parseAssignment("glowColor=" + name).value, double(red | green << 8 | blue << 16));
    }
    // At least ten names were split out, so an empty or unsplit list cannot pass.
    EXPECT_GE(seen, 10);
    EXPECT_NE(parameterHelp().find("orange"), std::string::npos);
}

TEST(ParameterSettings, ApplyToClipSetsEveryKeyAndLeavesTheRest)
{
    // The track gets two keys, at frames 0 and 20, which differ in velocity and oxygen.
    FilterParameters first = defaultParameters();
    KeyTrack track = makeTrack(first);
    FilterParameters second = first;
    second.velocity = 90;
    second.oxygen = 30;
    setKey(track, 20, second);

    // Each assignment sets its field on every key of the track. Fields it does not name keep their
    // per-key values.
    applyToClip(parseAssignment("velocity=10"), track);
    applyToClip(parseAssignment("maskType=contour"), track);

    FilterParameters at{};
    evaluateAt(0, track, at);
    EXPECT_EQ(at.velocity, 10);
    EXPECT_EQ(at.oxygen, first.oxygen);
    EXPECT_EQ(at.maskType, 3);
    evaluateAt(10, track, at);
    EXPECT_EQ(at.velocity, 10);
    // Oxygen still differs between the keys, so frame 10 takes an interpolated value.
    EXPECT_EQ(at.oxygen, 20); // still interpolated between the keys
    evaluateAt(20, track, at);
    EXPECT_EQ(at.velocity, 10);
    EXPECT_EQ(at.oxygen, 30);
    // Applying to the clip changes existing keys and adds none.
    EXPECT_EQ(track.usedKeys(), 2);
}

TEST(ParameterSettings, FormatsValuesAsTheyAreWritten)
{
    FilterParameters parameters = defaultParameters();
    parameters.maskType = 3;
    parameters.glowColor = 0x0080FF;
    parameters.rotationAngle = 22.5f;
    // A named choice is written as its number followed by the name in parentheses. A colour is
    // written as #rrggbb.
    EXPECT_EQ(formatValue(*findParameter("maskType"), parameters), "3 (contour)");
    EXPECT_EQ(formatValue(*findParameter("glowColor"), parameters), "#ff8000");
    EXPECT_EQ(formatValue(*findParameter("rotationAngle"), parameters), "22.5");
    EXPECT_EQ(formatValue(*findParameter("velocity"), parameters), "50");
    // What is written is read back.
    for (const ParameterInfo& row : parameterTable()) {
        std::string text = formatValue(row, parameters);
        // Everything from the first space onward is cut, so "3 (contour)" reads back as "3". Text
        // without a space is kept whole.
        text = text.substr(0, text.find(' '));
        FilterParameters again = defaultParameters();
        apply(parseAssignment(std::string(row.name) + "=" + text), again);
        // The value is compared through parameterValue, so each row's formatted text must parse
        // back to the value it came from.
        EXPECT_EQ(parameterValue(again, row), parameterValue(parameters, row)) << row.name;
    }
}

} // namespace
} // namespace torvik::cli
