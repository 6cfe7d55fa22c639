#pragma once

// OBS's asynchronous frames (media files, cameras) in and out of the
// renderer's picture: 4 bytes a pixel (blue, green, red, alpha), row 0 at the
// bottom, rows exactly the width apart. A frame goes back in the format it
// came in, so the source's own pipeline after the filter is unchanged.
//
// Packed RGB formats convert without loss. YUV formats convert with the
// matrix and range the frame declares (what OBS itself uses to show it);
// 4:2:0 chroma is shared by each 2 × 2 block on the way in and averaged over
// it on the way out, so a picture that went through unchanged comes back
// within a level or two.

#include <obs.h>

#include <array>
#include <cstdint>
#include <span>

namespace torvik::obs {

// Whether frames of this format can be filtered: BGRA, BGRX, RGBA, NV12,
// I420 and I444.
bool isConvertibleFormat(video_format format);

// Whether frames of this format carry alpha (BGRA and RGBA of those).
bool hasAlpha(video_format format);

// The planes of a frame of a convertible format: how many rows each has and
// how many bytes of each row are picture (the rest of a row, up to its
// line size, is padding).
struct PlaneSize {
    std::uint32_t rows = 0;
    std::uint32_t bytes = 0;
};
std::array<PlaneSize, 3> planeSizes(video_format format, std::uint32_t width, std::uint32_t height);

// The picture of one frame into another of the same format and size, plane
// by plane; nothing else of the frame (its time, its flags) is copied.
void copyPlanes(const obs_source_frame& from, obs_source_frame& to);

// A frame's pixels as the renderer's picture; picture holds width × height × 4
// bytes. A format without alpha reads as opaque.
void readFrame(const obs_source_frame& frame, std::span<std::uint8_t> picture);

// The picture back into the frame, in the frame's format, size and row
// order; the frame's alpha (where it has one) takes the picture's.
void writeFrame(std::span<const std::uint8_t> picture, obs_source_frame& frame);

// The same for the top-down red, green, blue, alpha rows OBS's textures give
// and take, rowBytes apart.
void readRgbaRows(const std::uint8_t* rows, std::uint32_t rowBytes, int width, int height,
                  std::span<std::uint8_t> picture);
void writeRgbaRows(std::span<const std::uint8_t> picture, int width, int height, std::uint8_t* rows,
                   std::uint32_t rowBytes);

} // namespace torvik::obs
