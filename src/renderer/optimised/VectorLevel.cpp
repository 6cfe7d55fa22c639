#include "renderer/optimised/VectorLevel.h"
#include "renderer/optimised/KernelTargets.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

// AddressSanitizer's stand-in stack frames (detect_stack_use_after_return)
// are aligned to 32 bytes, too little for the 64-byte vectors the AVX-512
// kernels keep on the stack, so sanitizer builds leave that level out.
#if defined(__SANITIZE_ADDRESS__)
#define TORVIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVIK_ADDRESS_SANITIZER 1
#endif
#endif

namespace torvik::optimised {

namespace {

struct LevelName {
    VectorLevel level;
    std::string_view name;
};
constexpr LevelName levelNames[] = {
    {VectorLevel::sse2, "sse2"},
    {VectorLevel::avx2, "avx2"},
    {VectorLevel::avx512vbmi, "avx512"},
};

VectorLevel bestLevel()
{
    VectorLevel ceiling = VectorLevel::avx512vbmi;
    if (const char* wanted = std::getenv("TORVIK_VECTOR_LEVEL")) {
        // A library cannot refuse its host: a name it does not know is
        // said once and the processor's best level runs.
        if (const std::optional<VectorLevel> named = vectorLevelNamed(wanted))
            ceiling = *named;
        else
            std::fprintf(stderr, "torvik: TORVIK_VECTOR_LEVEL=%s is not a vector level (%s); it is ignored\n", wanted,
                         vectorLevelNames().c_str());
    }
    for (auto level = vectorLevels.rbegin(); level != vectorLevels.rend(); ++level)
        if (*level <= ceiling && vectorLevelSupported(*level))
            return *level;
    return VectorLevel::sse2;
}

VectorLevel& currentLevel()
{
    static VectorLevel level = bestLevel();
    return level;
}

} // namespace

std::optional<VectorLevel> vectorLevelNamed(std::string_view name)
{
    for (const LevelName& known : levelNames)
        if (known.name == name)
            return known.level;
    return std::nullopt;
}

std::string vectorLevelNames()
{
    std::string names;
    for (std::size_t i = 0; i < std::size(levelNames); ++i) {
        if (i > 0)
            names += i + 1 == std::size(levelNames) ? " or " : ", ";
        names += levelNames[i].name;
    }
    return names;
}

VectorLevel vectorLevel() { return currentLevel(); }

bool vectorLevelSupported(VectorLevel level)
{
    if (level == VectorLevel::sse2)
        return true;
#if TORVIK_X86_KERNELS
    // The features of the level's target attribute in KernelTargets.h.
    __builtin_cpu_init();
    if (level == VectorLevel::avx2)
        return __builtin_cpu_supports("avx2");
#if defined(TORVIK_ADDRESS_SANITIZER)
    return false;
#endif
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

bool setVectorLevel(VectorLevel level)
{
    if (!vectorLevelSupported(level))
        return false;
    currentLevel() = level;
    return true;
}

} // namespace torvik::optimised
