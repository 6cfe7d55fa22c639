#pragma once

// Which vector forms of the kernels this build holds, and the attribute that
// builds a function for each vector level. Every kernel file takes its
// guards and attributes from here, and its intrinsics with them.
//
// The x86 forms need x86-64 and GCC's or clang's target attributes; any
// other processor or compiler builds the portable forms alone, which serve
// as the sse2 level. The library itself is built for the x86-64 baseline
// (SSE2), so those forms need no attribute; a function built for a wider
// level (with the attribute here, or for the eight-lane sparks a file built
// with -mavx2) is called only where vectorLevelSupported says the processor
// runs that level, which checks exactly the features named here.

#if defined(__x86_64__) && defined(__GNUC__)
#define TORVIK_X86_KERNELS 1
#else
#define TORVIK_X86_KERNELS 0
#endif

#if TORVIK_X86_KERNELS
#include <immintrin.h>

// VectorLevel::avx2.
#define TORVIK_TARGET_AVX2 __attribute__((target("avx2")))
// VectorLevel::avx512vbmi: the byte masks and byte permutes, and popcnt for
// counting mask bits (every processor with AVX-512 has it).
#define TORVIK_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt")))
#endif
