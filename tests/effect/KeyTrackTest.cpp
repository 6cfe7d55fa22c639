/*
 * Checks the key track, a fixed byte record with a header (dialog frame, key count, key frames),
 * per-key value planes and clip-wide values, against the functions that evaluate, edit, store and
 * copy it. Evaluation tests build two-key tracks with `twoKeys` and read one frame with `at`.
 * Layout tests compare whole records against records filled by hand at the offsets in
 * `placements`. Editing tests use the fixtures `trackWithKeys` and `keyFrames`. The damaged-track
 * tests feed records with zero counts, misplaced or unordered frames, extreme values and random
 * bytes, and require every call to give a result.
 */
#include "effect/KeyTrack.h"
#include "effect/ByteOrder.h"
#include "effect/ParameterTable.h"

#include "TrackFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace torvik {
namespace {

using testing::keyFrames;
using testing::trackWithKeys;

// Evaluates a track at one frame into a fresh parameter set; evaluateAt takes the frame first and
// the output last.
FilterParameters at(const KeyTrack& track, std::int32_t frame)
{
    FilterParameters p;
    evaluateAt(frame, track, p);
    return p;
}

// Two keys, at frames 0 and 10, that differ only by what `edit` sets.
KeyTrack twoKeys(const std::function<void(FilterParameters&, int key)>& edit, std::int32_t secondFrame = 10)
{
    // Both keys start from the defaults, and the same `p` is edited again for key 1, so the two
    // keys differ only in what `edit` changes.
    FilterParameters p = defaultParameters();
    edit(p, 0);
    // makeTrack puts the first key at frame 0, so the second key lands after it at `secondFrame`.
    KeyTrack track = makeTrack(p);
    edit(p, 1);
    setKey(track, secondFrame, p);
    return track;
}

TEST(Evaluate, InterpolationByKeying)
{
    // Each case names a keyed field, a frame to evaluate between the keys at 0 and 10, and a check
    // on the result.
    struct Case {
        const char* what;
        std::function<void(FilterParameters&, int)> edit;
        std::int32_t frame;
        std::function<bool(const FilterParameters&)> holds;
    };
    // Byte fields blend linearly and round half up. At frame 5 density is 0 + 255 × 5/10 = 127.5,
    // which becomes 128. At frame 3 it is 76.5, and 76.5 + 0.5 truncates to 77.
    const auto density = [](FilterParameters& p, int key) { p.density = key == 0 ? 0 : 255; };
    // The lowest byte of a colour is its red channel, as the layout test shows, so halfway from 0
    // to 0xFF gives 0x80 there and leaves the other channels at 0.
    const auto red = [](FilterParameters& p, int key) { p.glowColor = key == 0 ? 0x000000 : 0x0000FF; };
    // flameDirection does not blend: it keeps the earlier key's value through the frame before the
    // next key and switches on that key's own frame.
    const auto direction = [](FilterParameters& p, int key) { p.flameDirection = key == 0 ? 0 : 4; };
    const auto angle = [](FilterParameters& p, int key) { p.rotationAngle = key == 0 ? 0.0f : 90.0f; };
    const Case cases[] = {
        {"linear, half up", density, 5, [](auto& p) { return p.density == 128; }},
        {"linear, trunc(76.5 + 0.5)", density, 3, [](auto& p) { return p.density == 77; }},
        {"linear, on the key", density, 10, [](auto& p) { return p.density == 255; }},
        {"linear, past the last key", density, 11, [](auto& p) { return p.density == 255; }},
        {"colour, by channel", red, 5, [](auto& p) { return p.glowColor == 0x000080; }},
        {"stepped, before the key", direction, 9, [](auto& p) { return p.flameDirection == 0; }},
        {"stepped, on the key", direction, 10, [](auto& p) { return p.flameDirection == 4; }},
        {"stepped, after", direction, 30, [](auto& p) { return p.flameDirection == 4; }},
    };
    // Frames past the last key take the last key's values, as the frame 11 and frame 30 cases
    // check.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(at(twoKeys(c.edit), c.frame))) << c.what << " at frame " << c.frame;

    // Floats are compared exactly. With keys at 0 and 4, 90 × 1/4 = 22.5 and 90 × 3/4 = 67.5 are
    // both exact in float.
    const KeyTrack angles = twoKeys(angle, 4);
    EXPECT_EQ(at(angles, 1).rotationAngle, 22.5f);
    EXPECT_EQ(at(angles, 3).rotationAngle, 67.5f);
}

TEST(Evaluate, FloatsAreNotRounded)
{
    const KeyTrack track = twoKeys([](FilterParameters& p, int key) { p.rotationTilt = key == 0 ? 0.0f : 1.0f; }, 3);
    // The expected value repeats the blend a + (b − a) × t with t = 1/3, so the float result can
    // be compared exactly, and it shows that nothing rounds it to a whole number.
    EXPECT_EQ(at(track, 1).rotationTilt, 0.0f + (1.0f - 0.0f) * float(1.0 / 3.0));
}

TEST(Evaluate, EveryColourChannelRoundsOnItsOwn)
{
    const KeyTrack track = twoKeys([](FilterParameters& p, int key) {
        // Red goes from 0 to 255, green from 255 to 0 and blue from 10 to 11. At frame 5 each
        // channel lands on a half, and each must round within its own byte without carrying into
        // the next.
        p.paletteColors[2] = key == 0 ? makeColour(0, 255, 10) : makeColour(255, 0, 11);
    });
    EXPECT_EQ(at(track, 5).paletteColors[2], makeColour(128, 128, 11)); // 127.5, 127.5, 10.5 all round up
}

TEST(Evaluate, ClipValuesHoldForTheWholeClip)
{
    // maskType and invert are set only on the key stored at frame 10, yet they must read back at
    // frames before, on and after it.
    FilterParameters p = defaultParameters();
    KeyTrack track = makeTrack(p);
    p.maskType = 3;
    p.invert = 1;
    setKey(track, 10, p); // storing any key also stores the clip values
    for (std::int32_t frame : {0, 5, 20}) {
        EXPECT_EQ(at(track, frame).maskType, 3);
        EXPECT_EQ(at(track, frame).invert, 1);
    }
    // invert is a four-byte field at 13072, read here straight from the record.
    EXPECT_EQ(readI32(track.bytes, 13072), 1); // invert is written as an int32
}

// Where each field lands in the track, from the record's layout, so that a
// field written through the table is found at its documented offset.
struct Placement {
    // The name as the parameter table knows it, looked up with findParameter.
    const char* name;
    std::size_t offset; // red's for colours; green and blue follow at +256, +512
    // Keyed kinds have one entry per key slot; clip kinds are stored once for the whole clip.
    enum Kind { keyedByte, keyedColour, keyedFloat, clipByte, clipInt } kind;
};

// Keyed byte planes are 256 bytes apart, one byte per slot. A colour takes three such planes (768
// bytes, e.g. 2565 to 3333), and a float plane takes 256 × 4 = 1024 bytes (7685 to 8709). The
// first plane starts at 1029 = 5 + 256 × 4, right after the header's key frames. Offsets 13064 and
// 13068 to 13071 belong to no field.
const Placement placements[] = {
    {"density", 1029, Placement::keyedByte},          {"velocity", 1285, Placement::keyedByte},
    {"oxygen", 1541, Placement::keyedByte},           {"turbulence", 1797, Placement::keyedByte},
    {"amplitude", 2053, Placement::keyedByte},        {"speckle", 2309, Placement::keyedByte},
    {"paletteColor3", 2565, Placement::keyedColour},  {"paletteColor2", 3333, Placement::keyedColour},
    {"paletteColor1", 4101, Placement::keyedColour},  {"paletteColor0", 4869, Placement::keyedColour},
    {"glowColor", 5637, Placement::keyedColour},      {"paletteStop3", 6405, Placement::keyedByte},
    {"paletteStop2", 6661, Placement::keyedByte},     {"paletteStop1", 6917, Placement::keyedByte},
    {"paletteStop0", 7173, Placement::keyedByte},     {"alpha", 7429, Placement::keyedByte},
    {"rotationTilt", 7685, Placement::keyedFloat},    {"rotationAngle", 8709, Placement::keyedFloat},
    {"flameDirection", 9733, Placement::keyedByte},   {"phase", 9989, Placement::keyedByte},
    {"effectDirection", 10245, Placement::keyedByte}, {"useSpark", 10501, Placement::keyedByte},
    {"useGlow", 10757, Placement::keyedByte},         {"useDroplet", 11013, Placement::keyedByte},
    {"sparkDensity", 11269, Placement::keyedByte},    {"sparkHeight", 11525, Placement::keyedByte},
    {"sparkChaos", 11781, Placement::keyedByte},      {"glowSize", 12037, Placement::keyedByte},
    {"glowVolume", 12293, Placement::keyedByte},      {"dropSize", 12549, Placement::keyedByte},
    {"dropDensity", 12805, Placement::keyedByte},     {"useCustomPalette", 13061, Placement::clipByte},
    {"maskType", 13062, Placement::clipByte},         {"birth", 13063, Placement::clipByte},
    {"useTransition", 13065, Placement::clipByte},    {"effectType", 13066, Placement::clipByte},
    {"useAlphaChannel", 13067, Placement::clipByte},  {"invert", 13072, Placement::clipInt},
};

TEST(Layout, EveryFieldLandsAtItsOffset)
{
    // Every table row must appear here, so no parameter goes unchecked.
    ASSERT_EQ(std::size(placements), parameterTable().size());
    // Slot 7 is away from slot 0, so a write that ignored the slot index would land in the wrong
    // place and fail the comparison.
    constexpr int slot = 7;
    for (const Placement& place : placements) {
        const ParameterInfo* row = findParameter(place.name);
        ASSERT_NE(row, nullptr) << place.name;
        // Every other field is zero. The stored record and the hand-built one both start from a
        // default track, so they can differ only where this one field is written.
        FilterParameters p{};
        // 0x332211 has three different channel bytes, so swapped planes show. −12.25 is exact in
        // float, and 1 is a nonzero byte or int.
        const double value = place.kind == Placement::keyedColour  ? 0x332211
                             : place.kind == Placement::keyedFloat ? -12.25
                                                                   : 1;
        setParameterValue(p, *row, value);
        KeyTrack track;
        storeKey(track, slot, p);

        KeyTrack expected;
        switch (place.kind) {
        case Placement::keyedByte:
            expected.bytes[place.offset + slot] = 1;
            break;
        case Placement::keyedColour:
            expected.bytes[place.offset + slot] = 0x11;
            expected.bytes[place.offset + 256 + slot] = 0x22;
            expected.bytes[place.offset + 512 + slot] = 0x33;
            break;
        case Placement::keyedFloat:
            writeF32(expected.bytes, place.offset + 4 * slot, -12.25f);
            break;
        case Placement::clipByte:
            expected.bytes[place.offset] = 1;
            break;
        case Placement::clipInt:
            writeI32(expected.bytes, place.offset, 1);
            break;
        }
        // Comparing whole records also catches any write outside the field's own bytes.
        EXPECT_EQ(track, expected) << place.name;
    }
}

// Header layout: the dialog frame is an int32 at 0, the key count is one byte at 4, and key k's
// frame is an int32 at 5 + 4k.
TEST(Layout, HeaderFields)
{
    KeyTrack track;
    track.setDialogFrame(-0x01020304);
    track.setKeyCount(3);
    track.setKeyFrame(2, 0x0A0B0C0D);
    EXPECT_EQ(readI32(track.bytes, 0), -0x01020304);
    EXPECT_EQ(track.bytes[4], 3);
    // Key 2's frame starts at 5 + 4 × 2 = 13 and is stored lowest byte first: 0x0D at 13 and 0x0A
    // at 16.
    EXPECT_EQ(track.bytes[5 + 8], 0x0D);
    EXPECT_EQ(track.bytes[5 + 11], 0x0A);
}

// Seeds the bytes that no field owns with 0xEE. Storing with invert set writes the int32 at 13072,
// right after 13068 to 13071, so an overlong clip write would show.
TEST(Layout, StoringNeverWritesReservedBytes)
{
    KeyTrack track;
    for (std::size_t i : {13064, 13068, 13069, 13070, 13071})
        track.bytes[i] = 0xEE;
    FilterParameters p = defaultParameters();
    p.invert = 1;
    storeKey(track, 0, p);
    setKey(track, 5, p);
    for (std::size_t i : {13064, 13068, 13069, 13070, 13071})
        EXPECT_EQ(track.bytes[i], 0xEE) << i;
}

// Storing at a frame that already has a key replaces that key's values and leaves the count and
// frames unchanged.
TEST(KeyEditing, SetKeyOverwritesAnExistingKey)
{
    KeyTrack track = trackWithKeys({0, 10});
    FilterParameters p = defaultParameters();
    p.density = 99;
    setKey(track, 10, p);
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{0, 10}));
    EXPECT_EQ(at(track, 10).density, 99);
}

TEST(KeyEditing, SetKeyInsertsInFrameOrder)
{
    // The fixture gives each key's density its slot index, so key 10 holds density 1 before the
    // insert.
    KeyTrack track = trackWithKeys({0, 10});
    // The float plane steps by 4 per slot, so this byte must go from 8709 + 4 to 8709 + 8 when its
    // key shifts from slot 1 to slot 2.
    track.bytes[8709 + 4 * 1] = 0x7F; // a float of the old key 10 moves with it
    FilterParameters p = defaultParameters();
    p.density = 50;
    setKey(track, 5, p);
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{0, 5, 10}));
    EXPECT_EQ(track.bytes[1029 + 1], 50);
    EXPECT_EQ(track.bytes[1029 + 2], 1); // the old key 10's values, now in slot 2
    EXPECT_EQ(track.bytes[8709 + 4 * 2], 0x7F);
    // Evaluating at frame 10 finds the shifted key's own value, not the value of the key inserted
    // before it.
    EXPECT_EQ(at(track, 10).density, 1);
}

TEST(KeyEditing, SetKeyAppendsAfterTheLastKey)
{
    KeyTrack track = trackWithKeys({0, 10});
    setKey(track, 30, defaultParameters());
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{0, 10, 30}));
}

TEST(KeyEditing, AFullTrackIgnoresSetKey)
{
    // Key 0 plus frames 2, 4, …, 508 gives 1 + 254 = 255 keys, the most a track holds.
    KeyTrack track = makeTrack(defaultParameters());
    for (std::int32_t frame = 1; frame < 255; ++frame)
        setKey(track, frame * 2, defaultParameters());
    ASSERT_EQ(track.keyCount(), 255);
    const KeyTrack full = track;
    // Neither an insert at frame 1 nor an append at 1000 may change a single byte of the full
    // record.
    setKey(track, 1, defaultParameters());
    setKey(track, 1000, defaultParameters());
    EXPECT_EQ(track, full);
}

TEST(KeyEditing, RemoveKey)
{
    struct Case {
        std::int32_t frame;
        std::vector<std::int32_t> left;
    };
    // A removal shifts later keys down. A frame with no key, frame 0, or a frame past the end
    // leaves the track as it was.
    const Case cases[] = {
        {5, {0, 10, 20}},     {20, {0, 5, 10}}, {7, {0, 5, 10, 20}}, // no key there
        {0, {0, 5, 10, 20}},                                         // key 0 is permanent
        {99, {0, 5, 10, 20}},                                        // beyond the last key
    };
    for (const Case& c : cases) {
        KeyTrack track = trackWithKeys({0, 5, 10, 20});
        removeKey(track, c.frame);
        EXPECT_EQ(keyFrames(track), c.left) << "remove " << c.frame;
    }
    KeyTrack track = trackWithKeys({0, 5, 10, 20});
    removeKey(track, 5);
    // After frame 5 is removed, keys 10 and 20 still carry the densities 2 and 3 they had in slots
    // 2 and 3.
    EXPECT_EQ(at(track, 10).density, 2); // the keys keep their own values
    EXPECT_EQ(at(track, 20).density, 3);
}

TEST(KeyEditing, RemoveAllKeepsKeyZero)
{
    KeyTrack track = trackWithKeys({0, 5, 10});
    removeAllKeys(track);
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{0}));
    // Key 0's own values survive, so a late frame reads its density 0.
    EXPECT_EQ(at(track, 50).density, 0);
}

TEST(KeyEditing, HasKey)
{
    const KeyTrack track = trackWithKeys({0, 10, 20});
    EXPECT_FALSE(hasKey(track, 0)); // key 0 exists but is never offered for removal
    EXPECT_TRUE(hasKey(track, 10));
    EXPECT_TRUE(hasKey(track, 20));
    EXPECT_FALSE(hasKey(track, 15));
    EXPECT_FALSE(hasKey(track, 25));
}

TEST(KeyEditing, PreviousAndNextKey)
{
    struct Case {
        std::int32_t current, previous, next;
    };
    // previousKey gives the last key strictly before the frame, or key 0's frame at the start.
    // nextKey gives the first key strictly after the frame, or the last key once the frame is at
    // or past it, as {20, 10, 20} and {25, 20, 20} show.
    const Case cases[] = {
        {0, 0, 10}, {5, 0, 10}, {10, 0, 20}, {15, 10, 20}, {20, 10, 20}, {25, 20, 20},
    };
    const KeyTrack track = trackWithKeys({0, 10, 20});
    for (const Case& c : cases) {
        EXPECT_EQ(previousKey(track, c.current), c.previous) << "from " << c.current;
        EXPECT_EQ(nextKey(track, c.current), c.next) << "from " << c.current;
    }
}

TEST(KeyEditing, OneValueIntoEveryKey)
{
    // storeValue writes one parameter into a slot, or its clip value once;
    // readKey gives back a slot's own values, whatever frame it sits at.
    FilterParameters first = defaultParameters();
    KeyTrack track = makeTrack(first);
    FilterParameters second = first;
    // Key 1 at frame 40 differs from key 0 only in velocity and glowColor.
    second.velocity = 90;
    second.glowColor = 0x123456;
    setKey(track, 40, second);

    FilterParameters changed = second;
    changed.glowColor = 0xABCDEF;
    changed.velocity = 7;
    changed.maskType = 3;
    // Only glowColor and maskType are written from `changed`, into slot 1; its velocity of 7 never
    // reaches the track.
    storeValue(track, 1, *findParameter("glowColor"), changed);
    storeValue(track, 1, *findParameter("maskType"), changed);

    FilterParameters read{};
    readKey(track, 1, read);
    EXPECT_EQ(read.glowColor, 0xABCDEFu);
    EXPECT_EQ(read.velocity, 90); // not stored
    EXPECT_EQ(read.maskType, 3);
    // Slot 0 keeps its own colour but sees the clip-wide maskType.
    readKey(track, 0, read);
    EXPECT_EQ(read.glowColor, first.glowColor);
    EXPECT_EQ(read.maskType, 3); // a clip value holds for every key
}

TEST(KeyEditing, ReleasingTheDialogFrame)
{
    KeyTrack track{};
    // A positive dialog frame is turned negative, while 0 and negative values are left as they
    // are.
    for (const auto& [stored, released] : {std::pair{40, -40}, {0, 0}, {-7, -7}}) {
        track.setDialogFrame(stored);
        releaseDialogFrame(track);
        EXPECT_EQ(track.dialogFrame(), released) << stored;
    }
}

TEST(SettingsBlock, CopiesTheWholeRecord)
{
    // Keys at 0 and 3, plus a byte set in a reserved position that the copy must keep too.
    KeyTrack track = trackWithKeys({0, 3});
    track.bytes[13064] = 0x42;
    // The block starts as 0xFF everywhere, so any byte that saveTrack does not write stays 0xFF
    // and breaks the equality.
    std::vector<std::uint8_t> block(KeyTrack::size, 0xFF);
    saveTrack(track, std::span<std::uint8_t, KeyTrack::size>(block));
    KeyTrack copy;
    loadTrack(std::span<const std::uint8_t, KeyTrack::size>(block), copy);
    EXPECT_EQ(copy, track);
}

// Tracks from files or foreign hosts can hold any bytes.
TEST(DamagedTrack, KeyCountZeroActsAsOneKey)
{
    // With a count of 0 the track behaves as key 0 alone. Frame 50 takes its density 0, the key at
    // 10 is not found, nextKey falls back to frame 0, and setKey appends into slot 1.
    KeyTrack track = trackWithKeys({0, 10});
    track.setKeyCount(0);
    EXPECT_EQ(at(track, 50).density, 0);
    EXPECT_FALSE(hasKey(track, 10));
    EXPECT_EQ(nextKey(track, 3), 0);
    setKey(track, 4, defaultParameters());
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{0, 4}));
}

TEST(DamagedTrack, KeyZeroAwayFromFrameZero)
{
    // Key 0 is moved to frame 5, away from its usual frame 0.
    KeyTrack track = trackWithKeys({0, 10});
    track.setKeyFrame(0, 5);
    EXPECT_EQ(at(track, 2).density, 0); // before the first key: its values
    EXPECT_EQ(at(track, 5).density, 0);
    EXPECT_EQ(at(track, 10).density, 1);
    removeKey(track, 5); // slot 0 is never removed
    EXPECT_EQ(track.keyCount(), 2);
    EXPECT_FALSE(hasKey(track, 5));
    FilterParameters p = defaultParameters();
    p.density = 77;
    setKey(track, 2, p); // before key 0: key 0 takes the values and stays first
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{5, 10}));
    // Key 0 took density 77, and frame 2 lies before it, so frame 2 reads those values.
    EXPECT_EQ(at(track, 2).density, 77);
}

TEST(DamagedTrack, KeysOutOfOrderStillInterpolateForwards)
{
    KeyTrack track = trackWithKeys({0, 10, 20});
    track.setKeyFrame(1, 30); // frames 0, 30, 20
    // The first key at or after 15 is the key at 30, interpolated from 0.
    EXPECT_EQ(at(track, 15).density, 1);
    EXPECT_EQ(at(track, 25).density, 2); // past the last key (20): the last key
}

TEST(DamagedTrack, FarApartFramesDoNotOverflow)
{
    KeyTrack track = trackWithKeys({0, 10});
    // Key frames at the two int32 extremes span 2^32 − 1 frames, more than an int32 difference can
    // hold.
    track.setKeyFrame(0, std::numeric_limits<std::int32_t>::min());
    track.setKeyFrame(1, std::numeric_limits<std::int32_t>::max());
    FilterParameters p = at(track, 0);
    EXPECT_EQ(p.density, 1); // halfway between 0 and 1, rounded up
    // A new key at frame 0 must go between the two extremes, so ordering the frames must not
    // overflow either.
    setKey(track, 0, defaultParameters());
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(), 0,
                                                           std::numeric_limits<std::int32_t>::max()}));
}

TEST(DamagedTrack, NonFiniteFloatsPassThrough)
{
    KeyTrack track = trackWithKeys({0, 10});
    // Slot 0's rotationAngle becomes NaN and slot 1's becomes infinity, written raw at 8709 and
    // 8709 + 4.
    writeF32(track.bytes, 8709, std::numeric_limits<float>::quiet_NaN());
    writeF32(track.bytes, 8709 + 4, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(at(track, 0).rotationAngle));
    // Blending with a NaN end gives NaN at frame 5; on key 1's frame the infinity comes back as
    // stored.
    EXPECT_TRUE(std::isnan(at(track, 5).rotationAngle));
    EXPECT_TRUE(std::isinf(at(track, 10).rotationAngle));
}

TEST(DamagedTrack, RandomBytesAndEditsStayInTheRecord)
{
    // Any 13076 bytes: every operation gives a result and keeps at most 255
    // keys. Run under the sanitizers, this also proves every access in range.
    std::mt19937 random(1234);
    // 50 rounds of random records, seeded with 1234 so that every run sees the same bytes.
    for (int round = 0; round < 50; ++round) {
        KeyTrack track;
        for (std::uint8_t& b : track.bytes)
            b = std::uint8_t(random());
        // Even rounds overwrite all 256 key frames with values from −100 to 299, so keys repeat,
        // run backwards and fall below zero.
        if (round % 2 == 0)
            for (int k = 0; k < 256; ++k)
                track.setKeyFrame(k, std::int32_t(random() % 400) - 100);
        for (int step = 0; step < 200; ++step) {
            // Frames run from −50 to 449, so they reach before, among and after the keys.
            const std::int32_t frame = std::int32_t(random() % 500) - 50;
            FilterParameters p;
            evaluateAt(frame, track, p);
            // One step in four sets a key, one removes a key, and the other two only query.
            switch (random() % 4) {
            case 0:
                setKey(track, frame, p);
                break;
            case 1:
                removeKey(track, frame);
                break;
            default:
                previousKey(track, frame);
                nextKey(track, frame);
                hasKey(track, frame);
            }
            // usedKeys is checked rather than the raw count byte, which random data can leave at
            // 0.
            ASSERT_GE(track.usedKeys(), 1);
            ASSERT_LE(track.usedKeys(), 255);
        }
    }
}

} // namespace
} // namespace torvik
