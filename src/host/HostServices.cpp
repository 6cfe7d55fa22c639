#include "host/HostServices.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace torvik {

void HostLibrary::install(const HostServices* supplied)
{
    services = HostServices{};
    if (supplied == nullptr || supplied->structSize < hostServicesFirstSize)
        return;
    // Only as much as the host's version of the struct holds; the rest stays
    // null.
    std::memcpy(&services, supplied, std::min<std::size_t>(supplied->structSize, sizeof(HostServices)));
    services.structSize = sizeof(HostServices);
}

void* HostLibrary::mainWindow() const
{
    return services.hostMainWindow != nullptr ? services.hostMainWindow(services.context) : nullptr;
}

std::uint8_t** HostLibrary::newHandle(std::int32_t size)
{
    if (size < 0)
        return nullptr;
    if (services.hostNewHandle != nullptr)
        return services.hostNewHandle(services.context, size);
    try {
        OwnedHandle& owned = ownedHandles.emplace_back();
        // At least one byte, so that even an empty block has an address.
        owned.block = std::make_unique<std::uint8_t[]>(size > 0 ? std::size_t(size) : 1);
        owned.master = owned.block.get();
        return &owned.master;
    } catch (const std::bad_alloc&) {
        if (!ownedHandles.empty() && ownedHandles.back().block == nullptr)
            ownedHandles.pop_back();
        return nullptr;
    }
}

void HostLibrary::adoptHandle(std::uint8_t** handle) const
{
    if (services.hostAdoptHandle != nullptr && handle != nullptr)
        services.hostAdoptHandle(services.context, handle);
}

void HostLibrary::setupEnded(std::int32_t endCode) const
{
    if (services.setupEnded != nullptr)
        services.setupEnded(services.context, endCode);
}

void HostLibrary::frameEnded(std::int32_t outcome) const
{
    if (services.frameEnded != nullptr)
        services.frameEnded(services.context, outcome);
}

} // namespace torvik
