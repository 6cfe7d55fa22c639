#pragma once

// Colours as every option that takes one reads them: #rrggbb or a name
// (orange), from one list of names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvik::cli {

// 0xRRGGBB for a colour name (in any case) or #rrggbb; nothing for any
// other text.
std::optional<std::uint32_t> parseColour(std::string_view text);

// The names parseColour knows, for messages and help: "black, white, ...".
std::string colourNames();

} // namespace torvik::cli
