#include "Compositing.h"

#include "Colours.h"
#include "Errors.h"
#include "host/LayerCompositing.h"

namespace torvik::cli {

Backdrop parseBackdrop(const std::string& text)
{
    Backdrop backdrop;
    if (text == "source") {
        backdrop.kind = Backdrop::Kind::source;
        return backdrop;
    }
    if (text == "none")
        return backdrop;
    if (const std::optional<std::uint32_t> rgb = parseColour(text)) {
        backdrop.kind = Backdrop::Kind::colour;
        backdrop.colour = {std::uint8_t(*rgb), std::uint8_t(*rgb >> 8), std::uint8_t(*rgb >> 16), 255};
        return backdrop;
    }
    // Meant as a colour rather than a file name.
    if (text.size() == 7 && text[0] == '#')
        throw UsageError("--over " + text + ": expected a colour as #rrggbb");
    backdrop.kind = Backdrop::Kind::clip;
    backdrop.clip = text;
    return backdrop;
}

void composite(Frame& frame, const Frame& background)
{
    if (background.deep.empty()) {
        layOver(frame.pixels, background.pixels);
        return;
    }
    // The fire is laid over the picture at its depth; the 8-bit result is
    // not needed beside it.
    frame.deep.resize(frame.pixels.size());
    layOver(frame.pixels, background.deep, frame.deep);
    frame.pixels.clear();
    frame.pixels.shrink_to_fit();
}

void composite(Frame& frame, const std::array<std::uint8_t, 4>& colour) { layOver(frame.pixels, colour); }

} // namespace torvik::cli
