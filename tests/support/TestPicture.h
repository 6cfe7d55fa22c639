#pragma once

// A picture to burn: a town at night under a moon, with lit windows, a
// glowing sign, stars, a river that mirrors it all and a transparent corner.
// Its night is true black, so flames rise only from the lit parts, and it
// has gradients, texture and small bright details like a real shot. Painted
// with integers only: the same picture on every machine at every size.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace torvik::testing {

namespace picture {

inline std::uint32_t hash(std::uint32_t a, std::uint32_t b = 0)
{
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    return h;
}

struct Colour {
    int red, green, blue;
};

inline Colour mix(Colour a, Colour b, int weight, int scale)
{
    return {a.red + (b.red - a.red) * weight / scale, a.green + (b.green - a.green) * weight / scale,
            a.blue + (b.blue - a.blue) * weight / scale};
}

// The scene at (x, y) of a width × height picture, y counted from the top.
inline Colour sceneAt(int x, int y, int width, int height)
{
    const int horizon = height * 62 / 100;
    if (y >= horizon + height / 40) {
        // The river mirrors the town, darker and broken into ripples.
        const int mirrored = 2 * horizon - y + int(hash(std::uint32_t(y)) % 3) - 1;
        const Colour above = sceneAt(std::clamp(x + int(hash(std::uint32_t(y), 7) % 5) - 2, 0, width - 1),
                                     std::clamp(mirrored, 0, horizon - 1), width, height);
        return {above.red * 45 / 100, above.green * 50 / 100, above.blue * 60 / 100 + 10};
    }
    if (y >= horizon)
        return {0, 0, 0}; // the embankment

    // Buildings: columns of varying width and height along the horizon.
    int left = 0;
    for (std::uint32_t b = 0; left < width; ++b) {
        // At least a pixel, so that the row of buildings ends on narrow pictures.
        const int buildingWidth = std::max(1, width / 16 + int(hash(b, 1) % std::uint32_t(width / 10 + 1)));
        const int top = horizon - height / 10 - int(hash(b, 2) % std::uint32_t(height * 3 / 10 + 1));
        if (x < left + buildingWidth) {
            if (y < top)
                break;
            // One building in five carries a sign that glows from its middle.
            const int signTop = top + height / 30, signBottom = signTop + height / 16;
            if (b % 5 == 3 && y >= signTop && y < signBottom && x - left > 2 && x - left < buildingWidth - 3) {
                const int fromMiddle = std::abs(2 * (y - signTop) - (signBottom - signTop));
                return mix({255, 60, 140}, {90, 10, 60}, fromMiddle, signBottom - signTop + 1);
            }
            const int wx = (x - left) % 7, wy = (y - top) % 9;
            const bool window = x - left > 1 && x - left < buildingWidth - 2 && wx >= 2 && wx <= 4 && wy >= 3 &&
                                wy <= 6 &&
                                hash(std::uint32_t((x - left) / 7) * 131 + b, std::uint32_t((y - top) / 9)) % 3 == 0;
            if (window)
                return mix({255, 214, 120}, {255, 246, 210}, int(hash(b, std::uint32_t(y)) % 4), 4);
            return {0, 0, 0};
        }
        left += buildingWidth;
    }

    // A black sky with a moon in its halo, and stars.
    const Colour sky = {0, 0, 0};
    const int moonX = width * 3 / 4, moonY = height / 5, moonR = std::max(2, height / 11);
    const int dx = x - moonX, dy = y - moonY, d2 = dx * dx + dy * dy;
    if (d2 <= moonR * moonR) {
        const int crater = hash(std::uint32_t(x / 3), std::uint32_t(y / 3)) % 5 == 0 ? 20 : 0;
        return {246 - crater, 240 - crater, 222 - crater};
    }
    if (d2 <= 4 * moonR * moonR) // a halo
        return mix(sky, {150, 150, 170}, 4 * moonR * moonR - d2, 6 * moonR * moonR);
    if (y < horizon / 2 && hash(std::uint32_t(x), std::uint32_t(y) + 99) % 97 == 0)
        return {230, 232, 255};
    return sky;
}

} // namespace picture

// Blue, green, red, alpha; row 0 at the bottom, rows width pixels apart.
inline std::vector<std::uint8_t> paintTestPicture(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const picture::Colour c = picture::sceneAt(x, y, width, height);
            std::uint8_t* p = &pixels[4 * (std::size_t(row) * std::size_t(width) + std::size_t(x))];
            p[0] = std::uint8_t(std::clamp(c.blue, 0, 255));
            p[1] = std::uint8_t(std::clamp(c.green, 0, 255));
            p[2] = std::uint8_t(std::clamp(c.red, 0, 255));
            // The top-left corner is cut out of the shot.
            p[3] = x + y < std::min(width, height) / 6 ? 0 : 255;
        }
    }
    return pixels;
}

} // namespace torvik::testing
