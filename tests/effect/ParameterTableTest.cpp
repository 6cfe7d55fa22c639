/*
 * Tests the parameter table against defaults written out by hand. Those defaults are compared with
 * defaultParameters, with resetToDefaults applied to a scrambled struct, and with a track of
 * defaults evaluated at several frames. Each table row is checked for a unique, findable name, its
 * own field, a default inside its range, a byte-sized kind when clip-keyed, radio controls
 * matching its value count, and a byte span of the track that no other row shares.
 * setParameterValue followed by parameterValue shows what each kind can store.
 */
#include "effect/ParameterTable.h"
#include "effect/FilterParameters.h"
#include "effect/KeyTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace torvik {
namespace {

// The defaults, written out field by field rather than taken from the table.
FilterParameters expectedDefaults()
{
    FilterParameters p;
    p.velocity = 50;
    p.oxygen = 10;
    p.turbulence = 100;
    p.amplitude = 100;
    p.speckle = 14;
    p.density = 20;
    p.alpha = 250;
    p.glowColor = 0x00FFFF;
    p.paletteStops = {255, 171, 85, 0};
    p.paletteColors = {0x000000, 0x0000FF, 0x00FFFF, 0xFFFFFF};
    p.useCustomPalette = 0;
    p.maskType = 2;
    p.flameDirection = 0;
    p.invert = 0;
    p.useAlphaChannel = 1;
    p.birth = 0;
    p.rotationAngle = 0.0f;
    p.rotationTilt = 0.0f;
    p.useTransition = 0;
    p.effectType = 0;
    p.effectDirection = 0;
    p.phase = 50;
    p.useSpark = 0;
    p.sparkDensity = 20;
    p.sparkHeight = 200;
    p.sparkChaos = 50;
    p.useGlow = 0;
    p.glowSize = 30;
    p.glowVolume = 200;
    p.useDroplet = 0;
    p.dropSize = 50;
    p.dropDensity = 50;
    return p;
}

TEST(Defaults, EveryFieldHasItsDefault) { EXPECT_EQ(defaultParameters(), expectedDefaults()); }

TEST(Defaults, ResetOverwritesEveryField)
{
    FilterParameters p;
    // Filling every byte with 0xA5 makes any field that resetToDefaults skips keep a non-default
    // pattern, so the comparison fails.
    std::memset(static_cast<void*>(&p), 0xA5, sizeof p);
    resetToDefaults(p);
    EXPECT_EQ(p, expectedDefaults());
}

TEST(Defaults, TrackOfDefaultsEvaluatesToDefaultsAtAnyFrame)
{
    const KeyTrack track = makeTrack(defaultParameters());
    // Frame 100000 lies far past any key, so it checks that evaluation holds the last values.
    for (std::int32_t frame : {0, 1, 17, 100000}) {
        FilterParameters p;
        evaluateAt(frame, track, p);
        EXPECT_EQ(p, expectedDefaults()) << "frame " << frame;
    }
}

TEST(Table, NamesAreUniqueAndFindable)
{
    std::set<std::string_view> names;
    for (const ParameterInfo& row : parameterTable()) {
        // insert reports false for its second member on a repeated name, so a duplicate row fails
        // here.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(findParameter(row.name), &row);
    }
    EXPECT_EQ(findParameter("nonsense"), nullptr);
    // paletteStops is a field of FilterParameters but has no row, so looking it up by name finds
    // nothing.
    EXPECT_EQ(findParameter("paletteStops"), nullptr);
}

TEST(Table, EveryRowReachesItsOwnField)
{
    // Writing each row's field through the table changes exactly one value.
    std::set<void*> fields;
    FilterParameters p;
    // row.field(p) gives the address of that row's field inside p; two rows giving the same
    // address fail the insert.
    for (const ParameterInfo& row : parameterTable())
        EXPECT_TRUE(fields.insert(row.field(p)).second) << row.name;
}

TEST(Table, DefaultsLieInTheirRanges)
{
    for (const ParameterInfo& row : parameterTable()) {
        EXPECT_LE(row.minimum, row.defaultValue) << row.name;
        EXPECT_GE(row.maximum, row.defaultValue) << row.name;
        if (row.kind == ParameterKind::flag) {
            EXPECT_EQ(row.maximum, 1) << row.name;
        }
    }
}

TEST(Table, ClipValuesAreBytes)
{
    for (const ParameterInfo& row : parameterTable())
        if (row.keying == Keying::clip) {
            EXPECT_TRUE(row.kind == ParameterKind::byte || row.kind == ParameterKind::flag) << row.name;
        }
}

TEST(Table, RadioGroupsHaveOneRadioPerValue)
{
    for (const ParameterInfo& row : parameterTable()) {
        if (row.control != ControlKind::radios)
            continue;
        // For example, a row with minimum 0 and maximum 2 has 3 values, so controls[0] to
        // controls[2] must be nonzero and controls[3] to controls[7] zero.
        const int values = int(row.maximum - row.minimum) + 1;
        for (int v = 0; v < 8; ++v)
            EXPECT_EQ(row.controls[std::size_t(v)] != 0, v < values) << row.name << " value " << v;
    }
}

TEST(Table, TrackBytesBelongToOneFieldEach)
{
    // Every byte of the track is the header, a field's, or reserved; no two
    // fields share one.
    std::vector<std::string_view> owner(KeyTrack::size);
    const auto claim = [&](std::size_t offset, std::size_t count, std::string_view name) {
        for (std::size_t i = offset; i < offset + count; ++i) {
            ASSERT_LT(i, KeyTrack::size) << name;
            EXPECT_TRUE(owner[i].empty()) << name << " overlaps " << owner[i] << " at " << i;
            owner[i] = name;
        }
    };
    // The header holds 4 bytes of dialog frame, a 1-byte key count, and 1024 bytes of key frames
    // from offset 5 to 1028.
    claim(0, 4, "dialogFrame");
    claim(4, 1, "keyCount");
    claim(5, 1024, "keyFrames");
    for (const ParameterInfo& row : parameterTable()) {
        if (row.keying == Keying::clip) {
            claim(row.trackOffset[0], row.clipBytes, row.name);
            continue;
        }
        // A colour row keeps one slot run per channel, at three offsets; a real value takes 4
        // bytes per slot and every other kind takes 1.
        const int channels = row.kind == ParameterKind::colour ? 3 : 1;
        const std::size_t width = row.kind == ParameterKind::real ? 4 : 1;
        for (int c = 0; c < channels; ++c)
            claim(row.trackOffset[std::size_t(c)], KeyTrack::slots * width, row.name);
    }
    // These five bytes are the only ones that no row or header part may claim.
    const std::set<std::size_t> reserved{13064, 13068, 13069, 13070, 13071};
    for (std::size_t i = 0; i < KeyTrack::size; ++i)
        EXPECT_EQ(owner[i].empty(), reserved.count(i) == 1) << "byte " << i;
}

TEST(ParameterValue, SetKeepsWhatTheKindHolds)
{
    struct Case {
        std::string_view name;
        double value;
        double expected;
    };
    const Case cases[] = {
        {"velocity", 80, 80},
        {"velocity", 300, 44}, // the low byte of what is entered
        {"glowColor", 0x12345678, 0x345678},
        {"rotationAngle", 720.5, 720.5},
        {"rotationAngle", 1e300, 3.4028234663852886e38},
        {"rotationTilt", -1e300, -3.4028234663852886e38},
        {"density", std::nan(""), 0},
    };
    for (const Case& c : cases) {
        FilterParameters p;
        const ParameterInfo* row = findParameter(c.name);
        ASSERT_NE(row, nullptr);
        setParameterValue(p, *row, c.value);
        EXPECT_EQ(parameterValue(p, *row), c.expected) << c.name << " = " << c.value;
    }
}

} // namespace
} // namespace torvik
