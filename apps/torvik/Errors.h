#pragma once

// The two ways a command fails: the user asked for something impossible
// (exit 2, like any bad argument), or the work itself failed (exit 1). Each
// carries the whole message, naming the file, option or value at fault.

#include <stdexcept>
#include <string>

namespace torvik::cli {

inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace torvik::cli
