// Whether an editor's render shows the picture burning: in one frame of raw
// RGBA files, every pixel where the flame layer (the plug-in's own output
// with Over the Picture off) is transparent must be the source picture's,
// and some pixels where it is not must show fire over it. For
// scripts/editors, on what the editors render from a single clip with the
// effect.
//
// Usage: torvik_burning_check WIDTH HEIGHT FRAME SOURCE LAYER RENDERED

#include "RawFrames.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using torvik::testing::readRawFrame;

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT FRAME SOURCE LAYER RENDERED\n", argv[0]);
        return 2;
    }
    const long width = std::atol(argv[1]);
    const long height = std::atol(argv[2]);
    const long frame = std::atol(argv[3]);
    if (width <= 0 || height <= 0 || frame < 0) {
        std::fprintf(stderr, "%s: the size must be positive and the frame not negative\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    std::vector<unsigned char> source, layer, rendered;
    for (const auto& [path, pixels] : {std::pair{argv[4], &source}, {argv[5], &layer}, {argv[6], &rendered}})
        if (!readRawFrame(path, bytes, frame, *pixels)) {
            std::fprintf(stderr, "%s: %s has no frame %ld of %ld x %ld\n", argv[0], path, frame, width, height);
            return 1;
        }
    long burning = 0;
    long lost = 0;
    for (std::size_t i = 0; i < bytes; i += 4) {
        const bool same =
            rendered[i] == source[i] && rendered[i + 1] == source[i + 1] && rendered[i + 2] == source[i + 2];
        if (layer[i + 3] == 0)
            lost += same ? 0 : 1;
        else
            burning += same ? 0 : 1;
    }
    std::printf("frame %ld: %ld pixels burn over the picture, %ld pixels without fire differ from it\n", frame, burning,
                lost);
    return burning > 0 && lost == 0 ? 0 : 1;
}
