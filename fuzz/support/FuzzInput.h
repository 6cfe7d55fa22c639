#pragma once

// What the fuzz targets make of their input bytes: floats that favour the
// values that break arithmetic, parameter sets with any value in every
// field, and a parameter file that lives in memory.

#include "effect/ParameterTable.h"
#include "support/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace torvik::fuzz {

// Any float: half the time one of those that overflow, vanish or wrap.
inline float anyFloat(FuzzedDataProvider& input)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr std::array<float, 12> special{std::numeric_limits<float>::quiet_NaN(),
                                            infinity,
                                            -infinity,
                                            std::numeric_limits<float>::max(),
                                            std::numeric_limits<float>::lowest(),
                                            std::numeric_limits<float>::denorm_min(),
                                            2147483648.0f,
                                            -2147483648.0f,
                                            1.0e20f,
                                            360.0f,
                                            -90.0f,
                                            255.0f};
    if (input.ConsumeBool())
        return special[input.ConsumeIntegralInRange<std::size_t>(0, special.size() - 1)];
    return std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>());
}

// Parameters with any value in every field, floats included.
inline FilterParameters anyParameters(FuzzedDataProvider& input)
{
    FilterParameters parameters = defaultParameters();
    for (const ParameterInfo& row : parameterTable()) {
        switch (row.kind) {
        case ParameterKind::byte:
        case ParameterKind::flag:
            fieldOf<std::uint8_t>(parameters, row) = input.ConsumeIntegral<std::uint8_t>();
            break;
        case ParameterKind::colour:
            fieldOf<Colour>(parameters, row) = input.ConsumeIntegral<Colour>();
            break;
        case ParameterKind::real:
            fieldOf<float>(parameters, row) = anyFloat(input);
            break;
        }
    }
    return parameters;
}

// A file in memory with a path, rewritten for every use, so that a run
// leaves nothing on disk.
class MemoryFile {
  public:
    MemoryFile() : descriptor(::memfd_create("torvik-fuzz.tvk", MFD_CLOEXEC))
    {
        require(descriptor >= 0, "a file in memory can be made");
        path = "/proc/self/fd/" + std::to_string(descriptor);
    }

    void hold(std::span<const std::uint8_t> bytes) const
    {
        require(::ftruncate(descriptor, 0) == 0 &&
                    ::pwrite(descriptor, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()),
                "the file in memory takes the bytes");
    }

    int descriptor;
    std::string path;
};

} // namespace torvik::fuzz
