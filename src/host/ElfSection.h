#pragma once

// Reads one named section out of an ELF shared object without loading it:
// loading would run the library's constructors, and a host must be able to
// look at a module before trusting it. Only 64-bit little-endian files are
// read. Every offset and size in the file is checked against the file's
// length before it is used, so a truncated or damaged file is refused with a
// message, never read beyond.

#include "host/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace torvik {

// The content of the section, nothing when the file has no section of that
// name, or a failure whose message completes a sentence that starts with the
// file's name ("is not an ELF file").
Result<std::optional<std::vector<std::uint8_t>>> readElfSection(const std::filesystem::path& file,
                                                                std::string_view sectionName);

} // namespace torvik
