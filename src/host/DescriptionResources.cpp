/*
 * The directory laid out in the header is decoded by checking its magic and version, then walking
 * the entries in order. Each entry's bounds are checked before its content is copied into an owned
 * `Resource`, and lookup is a linear search by type and id.
 */
#include "host/DescriptionResources.h"
#include "effect/ByteOrder.h"

#include <algorithm>

namespace torvik {

Result<std::vector<Resource>> decodeResources(std::span<const std::uint8_t> section)
{
    using Out = Result<std::vector<Resource>>;
    if (section.size() < resourceHeaderSize)
        return Out::failure("the resource directory is shorter than its header");
    if (!std::equal(resourceMagic.begin(), resourceMagic.end(), section.begin()))
        return Out::failure("the resource directory does not start with \"TVKR\"");
    const std::uint32_t version = readU32(section, 4);
    if (version != resourceFormatVersion)
        return Out::failure("the resource directory has format version " + std::to_string(version) + ", not " +
                            std::to_string(resourceFormatVersion));
    // The `count` comes from the file and nothing is reserved for it, so a huge count fails at the
    // first entry past the end.
    const std::uint32_t count = readU32(section, 8);

    std::vector<Resource> resources;
    std::size_t at = resourceHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string which = "resource " + std::to_string(i + 1) + " of " + std::to_string(count);
        // `at` never exceeds `section.size()`, because the `std::min` below keeps it there, so
        // this subtraction cannot wrap the way `at + 12` could overflow.
        if (section.size() - at < resourceEntryHeaderSize)
            return Out::failure(which + " runs past the end of the section");
        Resource resource;
        std::copy_n(section.begin() + std::ptrdiff_t(at), 4, resource.type.begin());
        resource.id = readU32(section, at + 4);
        const std::uint32_t size = readU32(section, at + 8);
        at += resourceEntryHeaderSize;
        // Example: with 20 bytes left and a size of 24, the entry is refused rather than copied
        // short.
        if (section.size() - at < size)
            return Out::failure(which + " (" + printableType(resource.type) + ") runs past the end of the section");
        resource.bytes.assign(section.begin() + std::ptrdiff_t(at), section.begin() + std::ptrdiff_t(at + size));
        resources.push_back(std::move(resource));
        // The padding of the last entry may be cut off; nothing follows it.
        at = std::min(section.size(), at + paddedToFour(size));
    }
    return resources;
}

const Resource* findResource(const std::vector<Resource>& resources, ResourceType type, std::uint32_t id)
{
    // When a type and id appear twice, the first of them is returned.
    for (const Resource& resource : resources) {
        if (resource.type == type && resource.id == id)
            return &resource;
    }
    return nullptr;
}

} // namespace torvik
