// Writes "fire1.wav", the crackling fire the Open dialog's preview and the
// About box loop: a low roar of filtered noise with crackles and the odd pop
// on top, 16-bit mono PCM. The same sound on every build: the noise comes
// from a generator of our own with a fixed seed, and the end of the clip
// is blended into its beginning so the loop has no seam.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int sampleRate = 22050;
constexpr int loopSamples = sampleRate * 4;
constexpr int blendSamples = sampleRate / 4;

class Noise {
  public:
    // Uniform in [-1, 1).
    double next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return double(state_ >> 8) / double(1u << 23) - 1.0;
    }
    // Uniform in [0, 1).
    double unit() { return (next() + 1.0) / 2.0; }

  private:
    std::uint32_t state_ = 0x5EED1234u;
};

// The fire as floats in about [-1, 1], blendSamples longer than the loop.
std::vector<double> synthesise()
{
    Noise noise;
    const int total = loopSamples + blendSamples;
    std::vector<double> out(std::size_t(total), 0.0);

    // The roar: noise through two one-pole low passes, its loudness
    // breathing slowly.
    double low1 = 0.0;
    double low2 = 0.0;
    for (int i = 0; i < total; ++i) {
        low1 += 0.02 * (noise.next() - low1);
        low2 += 0.02 * (low1 - low2);
        const double t = double(i) / sampleRate;
        const double breath = 0.75 + 0.25 * std::sin(2.0 * 3.14159265358979 * 0.37 * t) *
                                         std::sin(2.0 * 3.14159265358979 * 0.11 * t + 1.0);
        out[std::size_t(i)] += low2 * 9.0 * breath;
    }

    // Crackles: short bursts of bright noise that die away within a few
    // milliseconds; now and then a louder, longer pop.
    int at = 0;
    while (at < total) {
        at += int(noise.unit() * sampleRate / 18.0) + 40;
        const bool pop = noise.unit() < 0.08;
        const double loudness = pop ? 0.7 + 0.3 * noise.unit() : 0.15 + 0.35 * noise.unit();
        const int length = pop ? int(sampleRate * (0.012 + 0.02 * noise.unit())) : int(sampleRate * 0.004);
        const double decay = std::exp(std::log(0.001) / length);
        double envelope = loudness;
        double previous = 0.0;
        for (int k = 0; k < length && at + k < total; ++k) {
            const double white = noise.next();
            // A first difference takes the low end out, which makes it snap.
            out[std::size_t(at + k)] += (white - previous) * 0.5 * envelope;
            previous = white;
            envelope *= decay;
        }
    }
    return out;
}

void putLittleEndian(std::ofstream& file, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        file.put(char((value >> (8 * i)) & 0xFF));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    std::vector<double> sound = synthesise();
    // The tail fades into the head, so the loop runs on without a click.
    for (int i = 0; i < blendSamples; ++i) {
        const double w = double(i) / blendSamples;
        sound[std::size_t(i)] = sound[std::size_t(i)] * w + sound[std::size_t(loopSamples + i)] * (1.0 - w);
    }
    sound.resize(std::size_t(loopSamples));
    double peak = 0.0;
    for (double value : sound)
        peak = std::max(peak, std::abs(value));
    const double gain = peak > 0.0 ? 0.8 / peak : 1.0;

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    const std::uint32_t dataBytes = std::uint32_t(loopSamples) * 2;
    file.write("RIFF", 4);
    putLittleEndian(file, 36 + dataBytes, 4);
    file.write("WAVEfmt ", 8);
    putLittleEndian(file, 16, 4);         // format chunk size
    putLittleEndian(file, 1, 2);          // PCM
    putLittleEndian(file, 1, 2);          // mono
    putLittleEndian(file, sampleRate, 4); // samples a second
    putLittleEndian(file, sampleRate * 2, 4);
    putLittleEndian(file, 2, 2);  // bytes a frame
    putLittleEndian(file, 16, 2); // bits a sample
    file.write("data", 4);
    putLittleEndian(file, dataBytes, 4);
    for (double value : sound) {
        const long sample = std::lround(std::clamp(value * gain, -1.0, 1.0) * 32767.0);
        putLittleEndian(file, std::uint32_t(std::int16_t(sample)) & 0xFFFFu, 2);
    }
    file.close();
    if (!file) {
        std::fprintf(stderr, "torvik-fire-sound: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
