#pragma once

// The instruction set the per-pixel kernels run with, chosen once at
// start-up: SSE2, which every x86-64 has, AVX2 (x86-64-v3) or AVX-512 with
// byte permutes (VBMI), the best the processor offers. Every level gives the
// same bytes; a kernel without a form of its own for a level uses the one
// below. Setting TORVIK_VECTOR_LEVEL to sse2, avx2 or avx512 in the
// environment keeps the kernels at or below that level (any other value is
// reported once on standard error and ignored), and the tests switch
// between the levels to compare them. Processors other than x86-64 run the
// portable forms, which count as sse2.

#include <optional>
#include <string>
#include <string_view>

namespace torvik::optimised {

enum class VectorLevel { sse2, avx2, avx512vbmi };

// The level TORVIK_VECTOR_LEVEL names ("sse2", "avx2" or "avx512"), if any.
std::optional<VectorLevel> vectorLevelNamed(std::string_view name);

// The names it takes, for messages: "sse2, avx2 or avx512".
std::string vectorLevelNames();

// The level the kernels use now.
VectorLevel vectorLevel();

// Whether this processor (and build) can run a level.
bool vectorLevelSupported(VectorLevel level);

// Use a level from now on; false, changing nothing, where it is not
// supported.
bool setVectorLevel(VectorLevel level);

} // namespace torvik::optimised
