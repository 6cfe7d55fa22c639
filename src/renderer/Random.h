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

    // Advance by Draws draws at once, as if each had been made and thrown
    // away: n steps of the congruence are one step of multiplier a^n and
    // increment c × (a^(n−1) + … + 1).
    template <int Draws>
    void skip()
    {
        constexpr Step step = stepOf(Draws);
        state = state * step.multiplier + step.increment;
    }

    bool operator==(const Random&) const = default;

  private:
    struct Step {
        std::uint32_t multiplier = 1;
        std::uint32_t increment = 0;
    };
    static constexpr Step stepOf(int draws)
    {
        Step step;
        for (int n = 0; n < draws; ++n) {
            step.multiplier = step.multiplier * 214013u;
            step.increment = step.increment * 214013u + 2531011u;
        }
        return step;
    }

    std::uint32_t state = 0;
};

} // namespace torvik
