#pragma once

// The records a host hands the filter module on every call. They keep the
// classic filter interface's field names and meanings, with native types: a
// handle is a pointer to a pointer to the block, and a field that holds a
// pointer is a pointer. Neither record is ever persisted, so they are plain
// C-compatible structs shared by the module and its C++ hosts; the only
// persisted block is the settings handle's key track, kept as raw bytes.
//
// A handle is followed through both levels on every access; its inner
// pointer may move between calls and is never kept.

#include <cstdint>
#include <type_traits>

namespace torvik {

struct PixelMap {
    // Bounds of the frame; its size is right − left by bottom − top.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    // Bytes from one row of the picture to the one above it. Rendering
    // consults only its sign: rows are exactly the width apart, from pixels
    // up in memory, or with a negative rowBytes down from it (a frame stored
    // top-down, whose row 0 is the last in memory).
    std::int32_t rowBytes = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t reserved = 0;
    // The first pixel of row 0, the bottom of the picture: 4 bytes each
    // (blue, green, red, alpha, or the order the renderer was set to).
    std::uint8_t* pixels = nullptr;
};

// Delivers the source frame at a frame number into a map, in the size of the
// rectangle bounds (left, top, right, bottom), and leaves in bounds the size
// it delivered. data is the record's callbackData.
using GetSourceFrame = void (*)(std::int32_t frame, PixelMap** map, std::int32_t* bounds, void* data);

// Bits of HostFrameRecord::fieldFlags. Any of the field bits asks for field
// rendering (a frame of twice the map's height, at half the frame number);
// bit 0x0400 cancels them.
constexpr std::int16_t fieldBits = 0x0100 | 0x0200 | 0x0800;
constexpr std::int16_t fieldsOff = 0x0400;

struct HostFrameRecord {
    // The 13076-byte key track the host keeps with the clip, or null while the
    // effect has no settings. The settings dialog creates and fills it.
    std::uint8_t** settingsHandle = nullptr;
    PixelMap** sourceMap = nullptr;
    // The map rendered into; its bounds give the frame size.
    PixelMap** destinationMap = nullptr;
    // The host's number of the frame being rendered.
    std::int32_t frameIndex = 0;
    // The clip's frame count: the upper limit of frame numbers.
    std::int32_t frameCount = 0;
    // Cleared by the settings dialog before each preview render; never read.
    std::uint8_t previewByte = 0;
    // Handed back as the last argument of getSourceFrame.
    void* callbackData = nullptr;
    // Delivers source frames to the settings dialog's preview, or null.
    GetSourceFrame getSourceFrame = nullptr;
    std::int16_t fieldFlags = 0;
};

static_assert(std::is_standard_layout_v<PixelMap> && std::is_trivially_copyable_v<PixelMap>);
static_assert(std::is_standard_layout_v<HostFrameRecord> && std::is_trivially_copyable_v<HostFrameRecord>);

} // namespace torvik
