// How far one frame of a raw RGBA file lies from one frame of another, in
// the colour channels alone (an editor's saved picture may be opaque where
// the render's alpha is not): the mean absolute difference per channel, the
// largest, and how many pixels differ at all. For scripts/editors, to tell
// the frame an editor's monitor shows from its neighbours when the editor's
// preview has converted it on the way.
//
// Usage: torvik_frame_distance WIDTH HEIGHT FILE FRAME OTHER_FILE OTHER_FRAME

#include "RawFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using torvik::testing::readRawFrame;

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT FILE FRAME OTHER_FILE OTHER_FRAME\n", argv[0]);
        return 2;
    }
    const long width = std::atol(argv[1]);
    const long height = std::atol(argv[2]);
    const long frames[] = {std::atol(argv[4]), std::atol(argv[6])};
    if (width <= 0 || height <= 0 || frames[0] < 0 || frames[1] < 0) {
        std::fprintf(stderr, "%s: the size must be positive and the frames not negative\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    std::vector<unsigned char> pictures[2];
    for (int k = 0; k < 2; ++k) {
        const char* path = argv[3 + 2 * k];
        if (!readRawFrame(path, bytes, frames[k], pictures[k])) {
            std::fprintf(stderr, "%s: %s has no frame %ld of %ld x %ld\n", argv[0], path, frames[k], width, height);
            return 1;
        }
    }
    long long sum = 0;
    int largest = 0;
    long differing = 0;
    for (std::size_t i = 0; i < bytes; i += 4) {
        bool differs = false;
        for (std::size_t c = 0; c < 3; ++c) {
            const int difference = std::abs(int(pictures[0][i + c]) - int(pictures[1][i + c]));
            sum += difference;
            largest = std::max(largest, difference);
            differs = differs || difference != 0;
        }
        differing += differs ? 1 : 0;
    }
    std::printf("%.3f %d %ld\n", double(sum) / double(width * height * 3), largest, differing);
    return 0;
}
