#pragma once

// The progress line of a long render on standard error: frames done of the
// total, frames per second and the time left. Shown only on a terminal.

#include <chrono>
#include <cstdint>

namespace torvik::cli {

class Progress {
  public:
    Progress(std::int64_t total, bool enabled);
    void update(std::int64_t done);
    // Ends the line, if one was drawn.
    void finish();

  private:
    std::int64_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

} // namespace torvik::cli
