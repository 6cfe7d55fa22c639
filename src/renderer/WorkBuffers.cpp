/*
 * Rebuilds the fire planes for a frame size and reports whether they match a frame. reallocate
 * always releases first, so a failed or non-positive request leaves width and height at 0; fit
 * then refuses every frame until a reallocate succeeds.
 */
#include "renderer/WorkBuffers.h"
#include "renderer/PlaneGeometry.h"

#include <cstddef>
#include <new>
#include <stdexcept>

namespace torvik {

void WorkBuffers::release()
{
    maskPlane = Plane();
    heatPlane = Plane();
    dropletPlane = Plane();
    contourPlane = Plane();
    width = 0;
    height = 0;
}

bool WorkBuffers::reallocate(int newWidth, int newHeight)
{
    release();
    velocityAccumulator = 0;
    warmUpPending = true;
    if (newWidth <= 0 || newHeight <= 0)
        return false;
    const std::size_t cells = PlaneGeometry::ofFrame(newWidth, newHeight).cells();
    try {
        // Only three planes are made; contourPlane stays empty.
        maskPlane.assign(cells, 0);
        heatPlane.assign(cells, 0);
        dropletPlane.assign(cells, 0);
    } catch (const std::bad_alloc&) {
        // Planes already assigned are dropped, so no partial set survives.
        release();
        return false;
    } catch (const std::length_error&) {
        release();
        return false;
    }
    width = newWidth;
    height = newHeight;
    return true;
}

bool WorkBuffers::fit(int frameWidth, int frameHeight) const
{
    return width > 0 && height > 0 && frameWidth == width && frameHeight == height;
}

} // namespace torvik
