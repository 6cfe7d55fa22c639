/*
 * Reads and edits the key track record through the parameter table's rows. A keyed row owns one
 * 256-entry array per channel, and a clip row has one place for the whole clip. evaluateAt finds
 * the keys around a frame and holds or interpolates each row. setKey and removeKey keep the slots
 * in frame order by moving whole slots with copySlot.
 */
#include "KeyTrack.h"

#include "ByteOrder.h"
#include "ParameterTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace torvik {
namespace {

// Slots are always inside the 256-entry arrays, whatever the caller asks.
std::size_t slotIndex(int slot) { return std::size_t(std::clamp(slot, 0, int(KeyTrack::slots) - 1)); }

// A colour row keeps red, green and blue in three arrays at trackOffset[0], [1] and [2]; a real
// row stores four-byte floats, every other row one byte.
int channelCount(const ParameterInfo& row) { return row.kind == ParameterKind::colour ? 3 : 1; }
int entryBytes(const ParameterInfo& row) { return row.kind == ParameterKind::real ? 4 : 1; }

// For example a real row at offset 1000, slot 3, gives 1000 + 4 * 3 = 1012.
std::size_t entryOffset(const ParameterInfo& row, int channel, int slot)
{
    return row.trackOffset[std::size_t(channel)] + std::size_t(entryBytes(row)) * slotIndex(slot);
}

// A keyed value taken unchanged from one slot.
void holdKey(const KeyTrack& track, const ParameterInfo& row, int slot, FilterParameters& p)
{
    switch (row.kind) {
    case ParameterKind::byte:
    case ParameterKind::flag:
        fieldOf<std::uint8_t>(p, row) = track.bytes[entryOffset(row, 0, slot)];
        break;
    case ParameterKind::colour:
        fieldOf<Colour>(p, row) =
            makeColour(track.bytes[entryOffset(row, 0, slot)], track.bytes[entryOffset(row, 1, slot)],
                       track.bytes[entryOffset(row, 2, slot)]);
        break;
    case ParameterKind::real:
        fieldOf<float>(p, row) = readF32(track.bytes, entryOffset(row, 0, slot));
        break;
    }
}

// Bytes (and each channel of a colour) are interpolated in double and
// rounded half up; t lies in [0, 1], so the result stays a byte.
std::uint8_t blendByte(std::uint8_t from, std::uint8_t to, float t)
{
    // For example from 10 to 20 at t = 0.25: 10 + 2.5 + 0.5 = 13.0, truncated to 13.
    return std::uint8_t(double(from) + (double(to) - double(from)) * double(t) + 0.5);
}

void interpolateKey(const KeyTrack& track, const ParameterInfo& row, int before, float t, FilterParameters& p)
{
    const int after = before + 1;
    // A stepped row keeps the earlier key's value until the later key's frame is reached.
    if (row.keying == Keying::stepped) {
        holdKey(track, row, before, p);
        return;
    }
    switch (row.kind) {
    case ParameterKind::byte:
    case ParameterKind::flag:
        fieldOf<std::uint8_t>(p, row) =
            blendByte(track.bytes[entryOffset(row, 0, before)], track.bytes[entryOffset(row, 0, after)], t);
        break;
    case ParameterKind::colour: {
        std::array<std::uint8_t, 3> channel{};
        for (int c = 0; c < 3; ++c)
            channel[std::size_t(c)] =
                blendByte(track.bytes[entryOffset(row, c, before)], track.bytes[entryOffset(row, c, after)], t);
        fieldOf<Colour>(p, row) = makeColour(channel[0], channel[1], channel[2]);
        break;
    }
    case ParameterKind::real: {
        const float from = readF32(track.bytes, entryOffset(row, 0, before));
        const float to = readF32(track.bytes, entryOffset(row, 0, after));
        fieldOf<float>(p, row) = from + (to - from) * t;
        break;
    }
    }
}

void copySlot(KeyTrack& track, int from, int to)
{
    const auto move = [&](std::size_t fromOffset, std::size_t toOffset, std::size_t count) {
        std::memmove(&track.bytes[toOffset], &track.bytes[fromOffset], count);
    };
    move(KeyTrack::keyFramesOffset + 4 * slotIndex(from), KeyTrack::keyFramesOffset + 4 * slotIndex(to), 4);
    for (const ParameterInfo& row : parameterTable()) {
        // Clip rows hold one value for the whole clip, not one per slot, so only keyed entries and
        // the slot's frame number move.
        if (row.keying == Keying::clip)
            continue;
        for (int c = 0; c < channelCount(row); ++c)
            move(entryOffset(row, c, from), entryOffset(row, c, to), std::size_t(entryBytes(row)));
    }
}

// The first key at or after a frame, among the keys in use; the number of
// keys in use when there is none.
int firstKeyFrom(const KeyTrack& track, std::int32_t frame)
{
    // A linear scan in slot order: with keys out of order the first matching slot wins, not the
    // nearest frame.
    const int used = track.usedKeys();
    for (int i = 0; i < used; ++i)
        if (track.keyFrame(i) >= frame)
            return i;
    return used;
}

} // namespace

std::int32_t KeyTrack::dialogFrame() const { return readI32(bytes, dialogFrameOffset); }
void KeyTrack::setDialogFrame(std::int32_t frame) { writeI32(bytes, dialogFrameOffset, frame); }

std::int32_t KeyTrack::keyFrame(int slot) const { return readI32(bytes, keyFramesOffset + 4 * slotIndex(slot)); }
void KeyTrack::setKeyFrame(int slot, std::int32_t frame)
{
    writeI32(bytes, keyFramesOffset + 4 * slotIndex(slot), frame);
}

void evaluateAt(std::int32_t frame, const KeyTrack& track, FilterParameters& parameters)
{
    // usedKeys is at least 1, so last is a valid slot even when the stored count is 0.
    const int last = track.usedKeys() - 1;
    int before = -1; // interpolate between keys before and before + 1
    int held = last; // or take one key's values unchanged
    float t = 1.0f;
    if (frame <= track.keyFrame(last)) {
        const int i = firstKeyFrom(track, frame);
        // held covers a frame exactly on key i and, when i is 0, a frame before key 0.
        held = i;
        // A frame before key 0 (possible only in a damaged track) holds key 0.
        if (i > 0 && track.keyFrame(i) != frame) {
            before = i - 1;
            // The first key at or after the frame makes the earlier key
            // strictly before it, so the span is positive; it is taken in
            // 64 bits, since damaged frames can lie far apart.
            const std::int64_t from = track.keyFrame(before);
            const std::int64_t to = track.keyFrame(i);
            // For keys at frames 10 and 30 and frame 15: i = 1, before = 0, t = (15 - 10) / (30 -
            // 10) = 0.25.
            t = to == from ? 1.0f : float(double(frame - from) / double(to - from));
        }
    }

    for (const ParameterInfo& row : parameterTable()) {
        // A clip value is read from the single byte at its offset; for a four-byte clip row that
        // is the low byte storeValue wrote.
        if (row.keying == Keying::clip)
            fieldOf<std::uint8_t>(parameters, row) = track.bytes[row.trackOffset[0]];
        else if (before >= 0)
            interpolateKey(track, row, before, t, parameters);
        else
            holdKey(track, row, held, parameters);
    }
}

void storeValue(KeyTrack& track, int slot, const ParameterInfo& row, const FilterParameters& parameters)
{
    if (row.keying == Keying::clip) {
        const std::uint8_t value = fieldOf<std::uint8_t>(parameters, row);
        // A four-byte clip value is written as an int32, which also zeroes its three upper bytes.
        if (row.clipBytes == 4)
            writeI32(track.bytes, row.trackOffset[0], value);
        else
            track.bytes[row.trackOffset[0]] = value;
        return;
    }
    switch (row.kind) {
    case ParameterKind::byte:
    case ParameterKind::flag:
        track.bytes[entryOffset(row, 0, slot)] = fieldOf<std::uint8_t>(parameters, row);
        break;
    case ParameterKind::colour: {
        const Colour colour = fieldOf<Colour>(parameters, row);
        track.bytes[entryOffset(row, 0, slot)] = redOf(colour);
        track.bytes[entryOffset(row, 1, slot)] = greenOf(colour);
        track.bytes[entryOffset(row, 2, slot)] = blueOf(colour);
        break;
    }
    case ParameterKind::real:
        writeF32(track.bytes, entryOffset(row, 0, slot), fieldOf<float>(parameters, row));
        break;
    }
}

void storeKey(KeyTrack& track, int slot, const FilterParameters& parameters)
{
    for (const ParameterInfo& row : parameterTable())
        storeValue(track, slot, row, parameters);
}

void readKey(const KeyTrack& track, int slot, FilterParameters& parameters)
{
    // Unlike evaluateAt there is no frame search: the slot's own values are taken even if its
    // frame is out of order.
    for (const ParameterInfo& row : parameterTable()) {
        if (row.keying == Keying::clip)
            fieldOf<std::uint8_t>(parameters, row) = track.bytes[row.trackOffset[0]];
        else
            holdKey(track, row, slot, parameters);
    }
}

void setKey(KeyTrack& track, std::int32_t frame, const FilterParameters& parameters)
{
    const int used = track.usedKeys();
    // A track already holding 255 keys is left unchanged, even when the frame already has a key.
    if (used >= KeyTrack::maxKeys)
        return;
    // A frame past the last key is appended; with a stored count of 0 the new key goes to slot 1
    // and the count becomes 2.
    if (frame > track.keyFrame(used - 1)) {
        track.setKeyCount(used + 1);
        track.setKeyFrame(used, frame);
        storeKey(track, used, parameters);
        return;
    }
    // The frame is now at most the last key's, so i is a slot in use.
    const int i = firstKeyFrom(track, frame);
    // Key 0 stays first: a frame before it (only in a damaged track, or for
    // a negative frame) is one that key 0 already governs.
    if (track.keyFrame(i) == frame || i == 0) {
        storeKey(track, i, parameters);
        return;
    }
    track.setKeyCount(used + 1);
    // Slots are shifted back to front so each is copied before it is overwritten; with 3 keys and
    // i = 1, slot 2 goes to 3, then 1 to 2.
    for (int j = used; j > i; --j)
        copySlot(track, j - 1, j);
    track.setKeyFrame(i, frame);
    storeKey(track, i, parameters);
}

void removeKey(KeyTrack& track, std::int32_t frame)
{
    if (frame == 0)
        return;
    const int used = track.usedKeys();
    const int c = firstKeyFrom(track, frame);
    // Slot 0 stays even when a damaged track has moved it off frame 0.
    if (c == 0 || c >= used || track.keyFrame(c) != frame)
        return;
    // Each later slot moves up by one over slot c; the last slot's old bytes stay beyond the new
    // count.
    for (int i = c; i < used - 1; ++i)
        copySlot(track, i + 1, i);
    track.setKeyCount(used - 1);
}

bool hasKey(const KeyTrack& track, std::int32_t frame)
{
    if (frame == 0)
        return false;
    const int c = firstKeyFrom(track, frame);
    // The same test removeKey applies, so this is true exactly when removeKey would remove a key.
    return c > 0 && c < track.usedKeys() && track.keyFrame(c) == frame;
}

std::int32_t previousKey(const KeyTrack& track, std::int32_t current)
{
    int i = track.usedKeys() - 1;
    // With keys at 0, 10, 20: current 15 stops at slot 1 and gives 10; current 5 stops at slot 0
    // and gives 0.
    while (i > 0 && track.keyFrame(i) >= current)
        --i;
    return track.keyFrame(i) == current ? current : track.keyFrame(i);
}

std::int32_t nextKey(const KeyTrack& track, std::int32_t current)
{
    const int last = track.usedKeys() - 1;
    int i = 0;
    // With keys at 0, 10, 20 and current 25 the walk stops at the last slot and gives 20.
    while (i < last && track.keyFrame(i) <= current)
        ++i;
    return track.keyFrame(i);
}

void removeAllKeys(KeyTrack& track) { track.setKeyCount(1); }

std::int32_t shownFrame(const KeyTrack& track)
{
    const std::int32_t frame = track.dialogFrame();
    // std::abs of the most negative int32 overflows, so that value is mapped to the largest
    // instead.
    return frame == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                             : std::abs(frame);
}

void releaseDialogFrame(KeyTrack& track)
{
    // Only a positive frame is negated, so a second call, or a frame of 0, leaves it as it is.
    if (track.dialogFrame() > 0)
        track.setDialogFrame(-track.dialogFrame());
}

KeyTrack makeTrack(const FilterParameters& parameters)
{
    KeyTrack track;
    // The track starts zero-filled, so the dialog frame and key 0's frame are both 0.
    track.setKeyCount(1);
    storeKey(track, 0, parameters);
    return track;
}

void loadTrack(std::span<const std::uint8_t, KeyTrack::size> block, KeyTrack& track)
{
    std::copy(block.begin(), block.end(), track.bytes.begin());
}

void saveTrack(const KeyTrack& track, std::span<std::uint8_t, KeyTrack::size> block)
{
    std::copy(track.bytes.begin(), track.bytes.end(), block.begin());
}

} // namespace torvik
