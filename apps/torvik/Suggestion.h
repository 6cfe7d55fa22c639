#pragma once

// "Did you mean": the known name nearest to a mistyped one, for the
// messages of unknown options, commands and parameter names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvik::cli {

// The name closest to `typed` (ignoring case) by edits of one character
// (a letter added, dropped, changed, or two swapped), if it is close enough
// to be a slip of the keyboard; else the one name that `typed` begins, for
// a name cut short. Nothing when no name is near.
std::optional<std::string> nearestName(std::string_view typed, const std::vector<std::string>& names);

// "; did you mean NAME?" for the nearest name, or nothing.
std::string didYouMean(std::string_view typed, const std::vector<std::string>& names);

} // namespace torvik::cli
