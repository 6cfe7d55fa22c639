/*
 * Builds the pixel maps and frame records that hosts pass to an execute call, and converts frames
 * between the top-down red-first layout and the module's bottom-up blue-first one. frameMap fills
 * a bottom-up map, and topDownFrameMap starts from it, negates rowBytes and points pixels at the
 * last row in memory. OwningFrameRecord allocates its frames first and then points its maps at
 * their data, so those vectors must not be resized afterwards.
 */
#include "host/FrameRecord.h"

#include "host/ExecutePath.h"

#include <algorithm>
#include <limits>

namespace torvik {

PixelMap frameMap(int width, int height, std::uint8_t* pixels)
{
    PixelMap map;
    map.right = width;
    map.bottom = height;
    // A width too large for its row's bytes to fit is refused by every
    // renderer; the map must not overflow on the way there.
    map.rowBytes = width > 0 && width <= std::numeric_limits<std::int32_t>::max() / 4 ? width * 4 : 0;
    map.bitsPerPixel = 32;
    map.pixels = pixels;
    return map;
}

PixelMap topDownFrameMap(int width, int height, std::uint8_t* firstByte)
{
    PixelMap map = frameMap(width, height, firstByte);
    map.rowBytes = -map.rowBytes;
    if (firstByte != nullptr && height > 0)
        map.pixels = firstByte + frameBytes(width, height - 1);
    return map;
}

std::size_t frameBytes(int width, int height)
{
    // Negative sizes count as zero, and the product is formed in size_t so that large frames do
    // not overflow int.
    return std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4;
}

void flipRowsSwapRedBlue(const std::uint8_t* from, std::uint8_t* to, int width, int height)
{
    const std::size_t rowBytes = frameBytes(width, 1);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = from + std::size_t(y) * rowBytes;
        // Row y lands at row height − 1 − y, so the row order reverses, while bytes 0 and 2 of
        // each pixel swap and green and alpha keep their places.
        std::uint8_t* mirrored = to + std::size_t(height - 1 - y) * rowBytes;
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            mirrored[x] = row[x + 2];
            mirrored[x + 1] = row[x + 1];
            mirrored[x + 2] = row[x];
            mirrored[x + 3] = row[x + 3];
        }
    }
}

FrameRecord::FrameRecord()
{
    record.sourceMap = &sourceHandle;
    record.destinationMap = &destinationHandle;
}

OwningFrameRecord::OwningFrameRecord(int width, int height, std::int16_t fieldFlags)
    : source(frameBytes(width, height) * std::size_t(fieldFactorOf(fieldFlags))), destination(source.size())
{
    setSource(width, height, source.data());
    setDestination(width, height, destination.data());
    record.fieldFlags = fieldFlags;
}

void OwningFrameRecord::useSettings(std::span<const std::uint8_t, KeyTrack::size> track)
{
    std::copy(track.begin(), track.end(), settings.begin());
    // The handle points at settingsBlock, which lives inside this object, so the record's handle
    // is valid only while this object lives.
    settingsBlock = settings.data();
    record.settingsHandle = &settingsBlock;
}

} // namespace torvik
