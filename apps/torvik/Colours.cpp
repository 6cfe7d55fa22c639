/*
 * Reads a colour from a fixed table of names or from #rrggbb text into 0xRRGGBB, and joins the
 * table's names for messages.
 */
#include "Colours.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace torvik::cli {
namespace {

constexpr std::pair<std::string_view, std::uint32_t> colours[] = {
    {"black", 0x000000},  {"white", 0xffffff}, {"grey", 0x808080},    {"gray", 0x808080},
    {"red", 0xff0000},    {"green", 0x00ff00}, {"blue", 0x0000ff},    {"orange", 0xffa500},
    {"yellow", 0xffff00}, {"cyan", 0x00ffff},  {"magenta", 0xff00ff}, {"purple", 0x800080},
};

} // namespace

std::optional<std::uint32_t> parseColour(std::string_view text)
{
    // Only the text is lowered, so the table names must be lower case; lengths must match too, so
    // "Orange" matches but "oran" does not.
    for (const auto& [name, value] : colours)
        if (std::equal(text.begin(), text.end(), name.begin(), name.end(),
                       [](unsigned char a, unsigned char b) { return std::tolower(a) == b; }))
            return value;
    std::uint32_t rgb = 0;
    // Requiring exactly six hex digits first keeps from_chars from accepting a valid prefix such
    // as the "12" of "#12x456"; "#FFA500" gives 0xffa500.
    const bool hex = text.size() == 7 && text[0] == '#' &&
                     std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); });
    if (!hex || std::from_chars(text.data() + 1, text.data() + 7, rgb, 16).ec != std::errc())
        return std::nullopt;
    return rgb;
}

std::string colourNames()
{
    std::string names;
    for (const auto& [name, value] : colours)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

} // namespace torvik::cli
