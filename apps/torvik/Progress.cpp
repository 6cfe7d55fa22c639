#include "Progress.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace torvik::cli {
namespace {

double seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Two decimals are all a reader of the rate needs.
double rounded(double value) { return std::round(value * 100) / 100; }

// In the order a reader looks for them, not sorted.
void printJson(const nlohmann::ordered_json& line)
{
    std::fprintf(stderr, "%s\n", line.dump().c_str());
    std::fflush(stderr);
}

} // namespace

Progress::Progress(std::int64_t total, ProgressStyle style)
    : total_(total), style_(style == ProgressStyle::line && ::isatty(STDERR_FILENO) != 1 ? ProgressStyle::none : style),
      start_(std::chrono::steady_clock::now()), lastDrawn_(start_)
{
}

void Progress::update(std::int64_t done)
{
    if (style_ == ProgressStyle::none)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A few redraws a second are plenty on a terminal, and the last frame
    // is always shown; a script gets a line a second, and the last from
    // completed().
    if (style_ == ProgressStyle::json ? now - lastDrawn_ < std::chrono::seconds(1) || done == total_
                                      : done != total_ && now - lastDrawn_ < std::chrono::milliseconds(250))
        return;
    lastDrawn_ = now;
    const double elapsed = seconds(now - start_);
    const double fps = elapsed > 0 ? double(done) / elapsed : 0;
    const long long left = fps > 0 && total_ > done ? (long long)(double(total_ - done) / fps + 0.5) : 0;
    if (style_ == ProgressStyle::json) {
        printJson({{"frame", done}, {"total", total_}, {"fps", rounded(fps)}, {"secondsLeft", left}});
        return;
    }
    std::fprintf(stderr, "\rframe %lld/%lld  %.1f fps  %lld:%02lld left ", (long long)done, (long long)total_, fps,
                 left / 60, left % 60);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish()
{
    if (drawn_)
        std::fputc('\n', stderr);
    drawn_ = false;
}

void Progress::completed(std::int64_t written, std::optional<double> runUpSeconds)
{
    if (style_ != ProgressStyle::json)
        return;
    const double elapsed = seconds(std::chrono::steady_clock::now() - start_);
    nlohmann::ordered_json line = {{"frame", written},
                                   {"total", total_},
                                   {"fps", rounded(elapsed > 0 ? double(written) / elapsed : 0)},
                                   {"secondsLeft", 0},
                                   {"seconds", rounded(elapsed)}};
    if (runUpSeconds)
        line["runUpSeconds"] = rounded(*runUpSeconds);
    line["done"] = true;
    printJson(line);
}

} // namespace torvik::cli
