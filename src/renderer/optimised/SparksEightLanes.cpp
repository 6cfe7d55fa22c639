// The spark update eight lanes at a time. This file alone is built for AVX2
// on x86 processors, and called only where the processor has it; elsewhere
// it holds no eight-lane code and the four lanes serve.

#include "renderer/optimised/SparkLanes.h"

namespace torvik::optimised::sparks {

#if defined(__AVX2__)

bool eightLanesBuilt() { return true; }

void moveEightLanes(const Climb& c, Particle* sparks, int count, const SineView& table, Moves& moves)
{
    moveGroups<8>(c, sparks, count, table, moves);
}

#else

bool eightLanesBuilt() { return false; }

void moveEightLanes(const Climb& c, Particle* sparks, int count, const SineView& table, Moves& moves)
{
    moveGroups<4>(c, sparks, count, table, moves);
}

#endif

} // namespace torvik::optimised::sparks
