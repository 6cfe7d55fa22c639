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
//
// Each family of kernels keeps its forms in a struct of function pointers,
// filled for each level in the family's own file by taking, kernel by
// kernel, the widest form at or below the level that the build holds
// (KernelTargets.h); its public functions call through the set of the
// current level, once a row or more, never once a pixel. A new level is
// added to the list here, with its name and processor check in
// VectorLevel.cpp and its target attribute in KernelTargets.h, and to the
// families that have a form for it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace torvik::optimised {

enum class VectorLevel { sse2, avx2, avx512vbmi };

// Every level, lowest first.
inline constexpr std::array<VectorLevel, 3> vectorLevels{VectorLevel::sse2, VectorLevel::avx2, VectorLevel::avx512vbmi};
static_assert([] {
    for (std::size_t i = 0; i < vectorLevels.size(); ++i)
        if (std::size_t(vectorLevels[i]) != i)
            return false;
    return true;
}());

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

// The kernel set of the current level: kernelsFor fills a family's set for a
// level, here once for every level when the program is built.
template <class Kernels, Kernels (*kernelsFor)(VectorLevel)>
const Kernels& kernelsOfCurrentLevel()
{
    static constexpr std::array<Kernels, vectorLevels.size()> sets = [] {
        std::array<Kernels, vectorLevels.size()> made{};
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = kernelsFor(vectorLevels[i]);
        return made;
    }();
    return sets[std::size_t(vectorLevel())];
}

} // namespace torvik::optimised
