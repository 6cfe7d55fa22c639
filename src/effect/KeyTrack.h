#pragma once

// The key-frame track: up to 255 keys, each a frame number with a full set
// of keyed parameter values, plus the values that hold for the whole clip.
// It is one fixed 13076-byte little-endian record, the same bytes in the
// host's settings handle and in parameter files, so it is kept as bytes and
// read through the parameter table's offsets.
//
// A track can arrive with any bytes (a damaged file, a foreign host), so
// every operation here stays inside the record and gives a defined result
// whatever it holds: a key count of 0 counts as the one key that slot 0
// always is, slot 0 is never removed, and keys out of order are searched
// exactly as ordered keys are (first key at or after the frame).

#include "FilterParameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace torvik {

struct ParameterInfo;

struct KeyTrack {
    static constexpr std::size_t size = 13076;
    static constexpr int maxKeys = 255;
    static constexpr std::size_t slots = 256; // every per-key array has 256 entries

    static constexpr std::size_t dialogFrameOffset = 0;
    static constexpr std::size_t keyCountOffset = 4;
    static constexpr std::size_t keyFramesOffset = 5;

    std::array<std::uint8_t, size> bytes{};

    // The frame the settings dialog shows; negated once the dialog is
    // closed with OK, so that rendering follows the host's frame.
    std::int32_t dialogFrame() const;
    void setDialogFrame(std::int32_t frame);

    // The stored count, as it is (0 to 255).
    int keyCount() const { return bytes[keyCountOffset]; }
    void setKeyCount(int count) { bytes[keyCountOffset] = std::uint8_t(count); }
    // The keys in use: the stored count, or 1 when it is 0.
    int usedKeys() const { return keyCount() == 0 ? 1 : keyCount(); }

    std::int32_t keyFrame(int slot) const;
    void setKeyFrame(int slot, std::int32_t frame);

    bool operator==(const KeyTrack&) const = default;
};

// Fill every parameter from the track at a frame: keyed values of the key at
// the frame, or interpolated between the keys around it, clip values as
// stored.
void evaluateAt(std::int32_t frame, const KeyTrack& track, FilterParameters& parameters);

// Write the keyed values of the parameters into a slot, and every clip value
// into its one place.
void storeKey(KeyTrack& track, int slot, const FilterParameters& parameters);

// The same for one parameter: its keyed value into a slot, or its clip value.
void storeValue(KeyTrack& track, int slot, const ParameterInfo& row, const FilterParameters& parameters);

// The values one slot holds as they are, with the clip values: what a key
// says, whatever the order of the keys around it.
void readKey(const KeyTrack& track, int slot, FilterParameters& parameters);

// Store the parameters as the key at a frame: overwrite the key there, or
// add one in frame order. A full track (255 keys) is left as it is; a frame
// before key 0's, which key 0 governs, overwrites key 0.
void setKey(KeyTrack& track, std::int32_t frame, const FilterParameters& parameters);

// Remove the key at a frame, if there is one; key 0 is permanent.
void removeKey(KeyTrack& track, std::int32_t frame);

// Whether a removable key sits at a frame (never at frame 0).
bool hasKey(const KeyTrack& track, std::int32_t frame);

// The dialog's frame moved to the nearest key before it (staying at key 0)
// or after it (the last key when there is none after, which can be a move
// backwards).
std::int32_t previousKey(const KeyTrack& track, std::int32_t current);
std::int32_t nextKey(const KeyTrack& track, std::int32_t current);

// Hand the frame back to the host, as the dialog's OK does: a positive
// dialogFrame (the frame a file was saved at) is negated, so that rendering
// evaluates each frame at its own number.
void releaseDialogFrame(KeyTrack& track);

// The frame the dialog showed last, whether or not OK has negated it since
// (the most negative int32 has no positive twin and gives the largest).
std::int32_t shownFrame(const KeyTrack& track);

// Keep key 0 only, with its values.
void removeAllKeys(KeyTrack& track);

// A new track: one key at frame 0 holding the parameters.
KeyTrack makeTrack(const FilterParameters& parameters);

// Whole-record copies in and out of a host's settings block, which must be
// exactly KeyTrack::size bytes.
void loadTrack(std::span<const std::uint8_t, KeyTrack::size> block, KeyTrack& track);
void saveTrack(const KeyTrack& track, std::span<std::uint8_t, KeyTrack::size> block);

} // namespace torvik
