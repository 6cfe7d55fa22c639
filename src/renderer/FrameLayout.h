#pragma once

// Where the rows of a frame lie. The renderer's frames hold 4 bytes a pixel
// with row 0 at the bottom of the picture; a frame's memory starts at its
// first byte, and its rows are |rowStride| pixels apart: bottom-up for a
// positive rowStride, top-down (row 0 last) for a negative one, as hosts
// that store pictures from the top hold them. Kernels reach a row through
// rowOffset, never by multiplying the stride themselves.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace torvik {

// The order of a pixel's three colour bytes, before its alpha: the module's
// frames hold blue, green, red; frei0r hosts and PNG files red, green, blue.
enum class ChannelOrder { bgra, rgba };

// Bytes from one row to the next in memory.
inline std::size_t rowBytesOf(int rowStride) { return 4 * std::size_t(std::llabs(rowStride)); }

// Bytes a frame of height rows takes.
inline std::size_t frameBytesOf(int height, int rowStride) { return rowBytesOf(rowStride) * std::size_t(height); }

// Bytes from the frame's first byte to the start of row y.
inline std::size_t rowOffset(int y, int height, int rowStride)
{
    return std::size_t(rowStride >= 0 ? y : height - 1 - y) * rowBytesOf(rowStride);
}

// The rows first to end − 1 in the order they lie in memory: for i from
// first to end − 1, the row to visit i-th. Kernels whose rows do not depend
// on each other walk a top-down frame this way, so that the processor's
// prefetching sees one rising stream.
inline int inMemoryOrder(int i, int first, int end, int rowStride) { return rowStride >= 0 ? i : first + end - 1 - i; }

} // namespace torvik
