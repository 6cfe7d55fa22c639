#pragma once

// The renderer's pseudo-random generator. Its sequence is part of every
// rendered frame, so it is a fixed linear congruence of our own rather than
// the C library's rand: state × 214013 + 2531011 modulo 2^32, each draw the
// bits 16 to 30 of the new state (0 to 32767).

#include <cstdint>

namespace torvik {

class Random {
  public:
    void seed(std::uint32_t value) { state = value; }

    int draw()
    {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFFu);
    }

    bool operator==(const Random&) const = default;

  private:
    std::uint32_t state = 0;
};

} // namespace torvik
