#include "Compositing.h"

#include "Errors.h"
#include "host/LayerCompositing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace torvik::cli {
namespace {

constexpr std::pair<const char*, std::uint32_t> colours[] = {
    {"black", 0x000000},  {"white", 0xffffff}, {"grey", 0x808080},    {"gray", 0x808080},
    {"red", 0xff0000},    {"green", 0x00ff00}, {"blue", 0x0000ff},    {"orange", 0xffa500},
    {"yellow", 0xffff00}, {"cyan", 0x00ffff},  {"magenta", 0xff00ff}, {"purple", 0x800080},
};

} // namespace

std::string colourNames()
{
    std::string names;
    for (const auto& [name, value] : colours)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

Backdrop parseBackdrop(const std::string& text)
{
    Backdrop backdrop;
    if (text == "source") {
        backdrop.kind = Backdrop::Kind::source;
        return backdrop;
    }
    if (text == "none")
        return backdrop;
    std::uint32_t rgb = 0;
    bool isColour = false;
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& [name, value] : colours) {
        if (lower == name) {
            rgb = value;
            isColour = true;
        }
    }
    if (!isColour && text.size() == 7 && text[0] == '#') {
        const bool hex = std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); });
        if (!hex)
            throw UsageError("--over " + text + ": expected a colour as #rrggbb");
        std::from_chars(text.data() + 1, text.data() + 7, rgb, 16);
        isColour = true;
    }
    if (isColour) {
        backdrop.kind = Backdrop::Kind::colour;
        backdrop.colour = {std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 255};
        return backdrop;
    }
    backdrop.kind = Backdrop::Kind::clip;
    backdrop.clip = text;
    return backdrop;
}

void composite(Frame& frame, const Frame& background) { layOver(frame.pixels, background.pixels); }

void composite(Frame& frame, const std::array<std::uint8_t, 4>& colour) { layOver(frame.pixels, colour); }

} // namespace torvik::cli
