#pragma once

// The transition inputs that the mask, the particles and the cut-out share:
// they all put their work on the same moving edge.

#include "effect/FilterParameters.h"

namespace torvik {

struct Transition {
    bool active = false;     // useTransition
    int effectType = 0;      // Blend, Page, Gate, Hole
    int effectDirection = 0; // 0 to 7, the compass of the flame direction
    float phase = 0.0f;      // the parameter value, 0 to 255

    static Transition of(const FilterParameters& parameters)
    {
        return {parameters.useTransition != 0, parameters.effectType, parameters.effectDirection,
                float(parameters.phase)};
    }
};

} // namespace torvik
