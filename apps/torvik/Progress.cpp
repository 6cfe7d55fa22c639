#include "Progress.h"

#include <cstdio>

#include <unistd.h>

namespace torvik::cli {

Progress::Progress(std::int64_t total, bool enabled)
    : total_(total), enabled_(enabled && ::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_)
{
}

void Progress::update(std::int64_t done)
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A few redraws a second are plenty, and the last frame is always shown.
    if (done != total_ && now - lastDrawn_ < std::chrono::milliseconds(250))
        return;
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0 ? double(done) / seconds : 0;
    const long long left = fps > 0 && total_ > done ? (long long)(double(total_ - done) / fps + 0.5) : 0;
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

} // namespace torvik::cli
