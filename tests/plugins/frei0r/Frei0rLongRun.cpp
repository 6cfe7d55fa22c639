// A long run through torvik.so, too long for the test suite (scripts/
// robustness runs it): 10,000 frames at 640 × 360 with the parameters
// changing on every frame. Resident memory at the end must be within 5 % of
// what it was after the first tenth of the run: by then every buffer has been
// made, and the caches that follow the parameters, both bounded (the disc
// stamps of the radii met and the sparks' sine tables), have grown to what
// the cycling parameters reach, which takes a few hundred frames.
//
// Usage: Frei0rLongRun PLUGIN [FRAMES]

#include "ChangingParameters.h"
#include "Frei0rHost.h"

#include "support/FrameRows.h"
#include "support/TestPicture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

double residentMegabytes()
{
    std::size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: Frei0rLongRun PLUGIN [FRAMES]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int settledFrame = std::max(100, frames / 10);
    constexpr int width = 640;
    constexpr int height = 360;
    torvik::testing::Frei0rPlugin plugin(argv[1]);
    if (!plugin.loaded() || plugin.init() != 1) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], plugin.error.c_str());
        return 1;
    }
    double settled = 0;
    double end = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        torvik::testing::Frei0rInstance instance(plugin, width, height);
        const std::vector<std::uint8_t> source =
            torvik::testing::flipAndSwap(torvik::testing::paintTestPicture(width, height), width, height);
        for (int frame = 0; frame < frames; ++frame) {
            torvik::testing::setChangingParameters(instance, frame, 0);
            instance.render(frame / 25.0, source);
            if (frame == settledFrame)
                settled = residentMegabytes();
            if (frame % 1000 == 0)
                std::printf("frame %d: %.1f MB resident\n", frame, residentMegabytes());
        }
        end = residentMegabytes();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    plugin.deinit();
    const bool flat = end <= settled * 1.05;
    std::printf("%d frames at %d x %d in %.0f s (%.1f fps); resident after frame %d %.1f MB, at the end %.1f MB: %s\n",
                frames, width, height, seconds, frames / seconds, settledFrame, settled, end, flat ? "flat" : "GROWN");
    return flat ? 0 : 1;
}
