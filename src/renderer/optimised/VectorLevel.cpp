#include "renderer/optimised/VectorLevel.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

VectorLevel bestLevel()
{
    VectorLevel ceiling = VectorLevel::avx512vbmi;
    const char* wanted = std::getenv("TORVIK_VECTOR_LEVEL");
    if (wanted != nullptr && std::strcmp(wanted, "sse2") == 0)
        ceiling = VectorLevel::sse2;
    else if (wanted != nullptr && std::strcmp(wanted, "avx2") == 0)
        ceiling = VectorLevel::avx2;
    for (const VectorLevel level : {VectorLevel::avx512vbmi, VectorLevel::avx2})
        if (level <= ceiling && vectorLevelSupported(level))
            return level;
    return VectorLevel::sse2;
}

VectorLevel& currentLevel()
{
    static VectorLevel level = bestLevel();
    return level;
}

} // namespace

VectorLevel vectorLevel() { return currentLevel(); }

bool vectorLevelSupported(VectorLevel level)
{
    if (level == VectorLevel::sse2)
        return true;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (level == VectorLevel::avx2)
        return __builtin_cpu_supports("avx2");
#if defined(TORVIK_ADDRESS_SANITIZER)
    return false;
#endif
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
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
