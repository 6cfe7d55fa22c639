#pragma once

// The progress of a long render on standard error: frames done of the
// total, frames per second and the time left. As a line redrawn in place,
// shown only on a terminal; or, for scripts, as one JSON object a line,
// once a second and once more when the output is complete.

#include <chrono>
#include <cstdint>
#include <optional>

namespace torvik::cli {

enum class ProgressStyle { line, json, none };

class Progress {
  public:
    Progress(std::int64_t total, ProgressStyle style);
    void update(std::int64_t done);
    // Ends the line, if one was drawn.
    void finish();
    // The output is in place, this many frames done: the last JSON line,
    // with the seconds the run-up took if there was one.
    void completed(std::int64_t written, std::optional<double> runUpSeconds = std::nullopt);

  private:
    std::int64_t total_;
    ProgressStyle style_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

} // namespace torvik::cli
