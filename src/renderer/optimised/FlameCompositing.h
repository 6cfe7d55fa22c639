#pragma once

// The compositing of renderer/FlameCompositing.h over both lanes, a band
// of rows each. Over a cleared frame a shown flame pixel depends on its heat
// alone, so it is one of 256 ready-made pixels, and the clearing itself is
// done in the same sweep.

#include "renderer/FlameCompositing.h"
#include "renderer/optimised/Lanes.h"

namespace torvik::optimised {

// The same bytes as torvik::composeFlames. With destinationCleared the
// destination is taken to be all zero, whatever it holds, and every byte of
// its height × rowStride pixels is written, as clearing and then composing
// would leave it.
void composeFlames(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                   std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
                   const ColorTable& colorTable, const CompositeInputs& inputs, bool destinationCleared, Lanes& lanes);

} // namespace torvik::optimised
