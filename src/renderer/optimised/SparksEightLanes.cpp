// The spark update eight lanes at a time. This file alone is built for AVX2
// where the build has the x86 kernels, and called only at the AVX2 level and
// above; elsewhere it holds nothing and the four lanes serve.

#include "renderer/optimised/KernelTargets.h"
#include "renderer/optimised/SparkLanes.h"

#if TORVIK_X86_KERNELS

// Built without AVX2, its eight lanes would not exist (SparkLanes.h).
#if !defined(__AVX2__)
#error "SparksEightLanes.cpp must be compiled with -mavx2 where the x86 kernels are built"
#endif

namespace torvik::optimised::sparks {

void moveEightLanes(const Climb& c, Particle* sparks, int count, const SineView& table, Moves& moves)
{
    moveGroups<8>(c, sparks, count, table, moves);
}

} // namespace torvik::optimised::sparks

#endif
