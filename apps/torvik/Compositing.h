#pragma once

// What the effect's output is laid over (--over): nothing, the source
// picture, one colour, or another clip.

#include "Frame.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace torvik::cli {

struct Backdrop {
    enum class Kind { none, source, colour, clip } kind = Kind::none;
    std::array<std::uint8_t, 4> colour{}; // blue, green, red, alpha
    std::filesystem::path clip;
};

// "source", a colour (#rrggbb, or a name such as orange) or the name of a
// clip.
Backdrop parseBackdrop(const std::string& text);

// Lay the frame, with its own (straight) alpha, over an opaque or
// translucent background of the same size. Over a background that carries
// its picture at 16 bits (Frame::deep), the frame becomes a 16-bit one too:
// its `deep` holds the result and its 8-bit pixels go.
void composite(Frame& frame, const Frame& background);
void composite(Frame& frame, const std::array<std::uint8_t, 4>& colour);

} // namespace torvik::cli
