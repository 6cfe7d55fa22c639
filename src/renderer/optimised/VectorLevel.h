#pragma once

// The instruction set the per-pixel kernels run with, chosen once at
// start-up: SSE2, which every x86-64 has, or AVX-512 with byte permutes
// (VBMI) where the processor offers it. Both give the same bytes. Setting
// TORVIK_VECTOR_LEVEL=sse2 in the environment keeps the baseline, and the
// tests switch between the levels to compare them.

namespace torvik::optimised {

enum class VectorLevel { sse2, avx512vbmi };

// The level the kernels use now.
VectorLevel vectorLevel();

// Whether this processor (and build) can run a level.
bool vectorLevelSupported(VectorLevel level);

// Use a level from now on; false, changing nothing, where it is not
// supported.
bool setVectorLevel(VectorLevel level);

} // namespace torvik::optimised
