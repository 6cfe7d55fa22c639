// The fire sound the boxes loop, as the build synthesised it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::uint32_t littleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[at + std::size_t(i)];
    return value;
}

TEST(FireSound, IsAFewSecondsOfLoopablePcm)
{
    std::ifstream file(TORVIK_SOUND, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(littleEndian(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(littleEndian(bytes, 20, 2), 1u); // PCM
    const std::uint32_t channels = littleEndian(bytes, 22, 2);
    const std::uint32_t rate = littleEndian(bytes, 24, 4);
    EXPECT_EQ(littleEndian(bytes, 34, 2), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    const std::uint32_t dataBytes = littleEndian(bytes, 40, 4);
    ASSERT_EQ(dataBytes, bytes.size() - 44);

    std::vector<int> samples;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(std::int16_t(littleEndian(bytes, at, 2)));
    const double seconds = double(samples.size()) / channels / rate;
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 8.0);

    // Loud enough to hear, and never clipped.
    double power = 0;
    int peak = 0;
    int largestStep = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        power += double(samples[i]) * samples[i];
        peak = std::max(peak, std::abs(samples[i]));
        if (i > 0)
            largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
    }
    EXPECT_GT(std::sqrt(power / double(samples.size())), 1000.0);
    EXPECT_LT(peak, 32767);
    // Played in a loop, the jump from the last sample to the first is no
    // larger than the sound's own steps: no click at the seam.
    EXPECT_LE(std::abs(samples.back() - samples.front()), largestStep);
}

} // namespace
