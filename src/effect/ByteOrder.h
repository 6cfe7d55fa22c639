#pragma once

// Persisted records (the key track, parameter files) are little-endian byte
// arrays with fields at fixed offsets. They are read and written through
// these helpers, never by casting a struct over the bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace torvik {

inline std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

inline std::uint64_t readU64(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint64_t(readU32(bytes, offset)) | std::uint64_t(readU32(bytes, offset + 4)) << 32;
}

inline void writeU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    bytes[offset] = std::uint8_t(value);
    bytes[offset + 1] = std::uint8_t(value >> 8);
    bytes[offset + 2] = std::uint8_t(value >> 16);
    bytes[offset + 3] = std::uint8_t(value >> 24);
}

inline std::int32_t readI32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<std::int32_t>(readU32(bytes, offset));
}

inline void writeI32(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value)
{
    writeU32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}

inline float readF32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<float>(readU32(bytes, offset));
}

inline void writeF32(std::span<std::uint8_t> bytes, std::size_t offset, float value)
{
    writeU32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}

} // namespace torvik
