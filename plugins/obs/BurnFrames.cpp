/*
 * Renders one frame of a burn from one scene to the next. It chooses which scene the fire effect
 * burns from the transition's shape and direction, copies that scene into the fire's next picture,
 * and renders it with the progress as phase. It then lays the other scene under the result.
 * Progress at or below 0, or at or above 1, returns a scene directly.
 */
#include "BurnFrames.h"

#include "host/LayerCompositing.h"

#include <algorithm>
#include <cmath>

namespace torvik::obs {

bool burnsAway(const FilterParameters& parameters)
{
    switch (parameters.effectType) {
    case effectPage:
        return parameters.effectDirection >= 3 && parameters.effectDirection <= 6;
    case effectHole:
        return false;
    default:
        return true;
    }
}

std::uint8_t phaseOf(float progress)
{
    // A NaN or infinite progress gives 0, which is then clamped to 1; for example, 0.5 gives
    // floor(128.0) = 128.
    const double phase = std::isfinite(progress) ? std::floor(double(progress) * 255.0 + 0.5) : 0.0;
    return std::uint8_t(std::clamp(phase, 1.0, 254.0));
}

std::span<const std::uint8_t> BurnFrames::render(std::span<const std::uint8_t> outgoing,
                                                 std::span<const std::uint8_t> incoming, int width, int height,
                                                 float progress, const FilterParameters& parameters)
{
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (outgoing.size() < bytes || incoming.size() < bytes)
        return {};
    // Written negated so that a NaN progress also returns the outgoing scene.
    if (!(progress > 0.0f))
        return outgoing.first(bytes);
    if (progress >= 1.0f)
        return incoming.first(bytes);

    FireSettings settings;
    settings.values = parameters;
    settings.values.useTransition = 1;
    settings.values.phase = phaseOf(progress);
    const bool away = burnsAway(parameters);
    const auto burnt = away ? outgoing : incoming;
    const auto under = away ? incoming : outgoing;
    const auto picture = fire.nextPicture(width, height);
    // The burnt scene fills the fire's picture before fire.render reads it.
    std::copy_n(burnt.begin(), bytes, picture.begin());
    const auto frame = fire.render(settings);
    output.assign(frame.begin(), frame.end());
    layOver(output, under.first(bytes));
    // The span points into the output member, so it stays valid only until the next render.
    return output;
}

} // namespace torvik::obs
