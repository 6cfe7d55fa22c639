#pragma once

// What a fuzz target asserts beyond the sanitizers: a broken promise stops
// the run with the reason, and libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace torvik::fuzz {

inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace torvik::fuzz
