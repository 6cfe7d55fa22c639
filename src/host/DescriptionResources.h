#pragma once

// The description resources by which a host knows a filter module: what it
// is (TYPE), its title (TEXT) and its interface version (FLVS). A host must
// read them without running any of the module's code, so they live in a
// section of the module's ELF file of their own, ".torvik_resources", which
// the host finds by reading the file's section headers.
//
// The section is a little-endian directory:
//
//   offset 0   4 bytes  "TVKR"
//   offset 4   uint32   format version, 1
//   offset 8   uint32   number of resources
//   offset 12  the resources, one after the other, each:
//              4 bytes  type, four characters ("TYPE")
//              uint32   id
//              uint32   size of the content in bytes
//              the content, then zero bytes up to a multiple of 4
//
// Readers refuse a directory whose entries run past the section's end.

#include "host/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvik {

using ResourceType = std::array<char, 4>;

constexpr std::string_view resourceSectionName = ".torvik_resources";
constexpr std::array<std::uint8_t, 4> resourceMagic{'T', 'V', 'K', 'R'};
constexpr std::uint32_t resourceFormatVersion = 1;
constexpr std::size_t resourceHeaderSize = 12;
constexpr std::size_t resourceEntryHeaderSize = 12;

// The id under which a filter module keeps its three description resources.
constexpr std::uint32_t descriptionResourceId = 1000;
constexpr ResourceType typeResource{'T', 'Y', 'P', 'E'};
constexpr ResourceType textResource{'T', 'E', 'X', 'T'};
constexpr ResourceType versionResource{'F', 'L', 'V', 'S'};
// The content of TYPE in every video filter module.
constexpr std::array<std::uint8_t, 6> filterModuleType{0, 0, 't', 'l', 'F', 'V'};

struct ResourceView {
    ResourceType type{};
    std::uint32_t id = 0;
    std::span<const std::uint8_t> bytes;
};

struct Resource {
    ResourceType type{};
    std::uint32_t id = 0;
    std::vector<std::uint8_t> bytes;
};

constexpr std::size_t paddedToFour(std::size_t size) { return (size + 3) / 4 * 4; }

constexpr std::size_t encodedResourcesSize(std::span<const ResourceView> resources)
{
    std::size_t size = resourceHeaderSize;
    for (const ResourceView& resource : resources)
        size += resourceEntryHeaderSize + paddedToFour(resource.bytes.size());
    return size;
}

// The section's bytes for a set of resources; N is encodedResourcesSize, so
// a module can build its section at compile time.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> encodeResources(std::span<const ResourceView> resources)
{
    std::array<std::uint8_t, N> out{};
    std::size_t at = 0;
    const auto put32 = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            out[at++] = std::uint8_t(value >> shift);
    };
    for (std::uint8_t b : resourceMagic)
        out[at++] = b;
    put32(resourceFormatVersion);
    put32(std::uint32_t(resources.size()));
    for (const ResourceView& resource : resources) {
        for (char c : resource.type)
            out[at++] = std::uint8_t(c);
        put32(resource.id);
        put32(std::uint32_t(resource.bytes.size()));
        for (std::uint8_t b : resource.bytes)
            out[at++] = b;
        at = paddedToFour(at);
    }
    return out;
}

// The resources of a section's bytes, or why they cannot be read.
Result<std::vector<Resource>> decodeResources(std::span<const std::uint8_t> section);

// The resource of a type and id, or null.
const Resource* findResource(const std::vector<Resource>& resources, ResourceType type, std::uint32_t id);

// Bytes as text for messages, any unprintable character as '?'.
template <typename Bytes>
std::string printableText(const Bytes& bytes)
{
    std::string text;
    for (auto b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        text += c >= 0x20 && c < 0x7F ? char(c) : '?';
    }
    return text;
}

inline std::string printableType(ResourceType type) { return printableText(type); }

} // namespace torvik
