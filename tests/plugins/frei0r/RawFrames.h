#pragma once
// Frames of a raw file of equal frames, for the small checks scripts run on
// what programs rendered.

#include <cstddef>
#include <fstream>
#include <vector>

namespace torvik::testing {

// Frame number frame of bytes each; false when the file is shorter.
inline bool readRawFrame(const char* path, std::size_t bytes, long frame, std::vector<unsigned char>& pixels)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(bytes) * frame);
    pixels.resize(bytes);
    return bool(in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(bytes)));
}

} // namespace torvik::testing
