#pragma once

// Parameters that change on every frame, as a host animates them: each
// number of the plug-in's list moves on its own cycle through the middle of
// its range (the far ends of velocity and density make frames many times
// slower, which a long run does not need), and the switches turn over every
// few dozen frames.

#include "Frei0rHost.h"
#include "Frei0rParameters.h"

namespace torvik::testing {

inline void setChangingParameters(Frei0rInstance& instance, int frame, int seed)
{
    const auto list = frei0r::parameterList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int index = int(i);
        const int cycle = 17 + int(i * 7 + std::size_t(seed) * 3) % 41;
        const double position = double((frame + int(i) * 11 + seed) % cycle) / double(cycle);
        switch (list[i].type) {
        case frei0r::ParamType::number:
            instance.setDouble(index, 0.2 + 0.4 * position);
            break;
        case frei0r::ParamType::boolean:
            instance.setDouble(index, (frame / cycle + int(i) + seed) % 2 == 0 ? 1.0 : 0.0);
            break;
        case frei0r::ParamType::colour:
            instance.setColour(index, {float(position), float(1.0 - position), 0.5f});
            break;
        case frei0r::ParamType::string:
        case frei0r::ParamType::position:
            break;
        }
    }
}

} // namespace torvik::testing
