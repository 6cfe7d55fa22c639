/*
 * Keeps the host's service table behind a mutex and forwards each call to the host, standing in
 * with a default wherever the host left a call null. Each forwarding method first copies the table
 * under the lock through current(), then calls out without holding it, so a host call that
 * installs new services does not block on the lock.
 */
#include "host/HostServices.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace torvik {

void HostLibrary::install(const HostServices* supplied)
{
    HostServices taken{};
    // Null, or a struct shorter than the first version, leaves taken all null, which puts the
    // defaults back.
    if (supplied != nullptr && supplied->structSize >= hostServicesFirstSize) {
        // Only as much as the host's version of the struct holds; the rest
        // stays null.
        std::memcpy(&taken, supplied, std::min<std::size_t>(supplied->structSize, sizeof(HostServices)));
        // The copy now has the module's layout, with any later calls the host did not cover left
        // null, so its size is recorded as the module's own.
        taken.structSize = sizeof(HostServices);
    }
    std::lock_guard lock(mutex);
    services = taken;
}

HostServices HostLibrary::current() const
{
    std::lock_guard lock(mutex);
    return services;
}

void* HostLibrary::mainWindow() const
{
    const HostServices s = current();
    return s.hostMainWindow != nullptr ? s.hostMainWindow(s.context) : nullptr;
}

std::uint8_t** HostLibrary::newHandle(std::int32_t size)
{
    if (size < 0)
        return nullptr;
    const HostServices s = current();
    if (s.hostNewHandle != nullptr)
        return s.hostNewHandle(s.context, size);
    // The lock guards only the list; the host's call above runs without it.
    std::lock_guard lock(mutex);
    try {
        OwnedHandle& owned = ownedHandles.emplace_back();
        // At least one byte, so that even an empty block has an address.
        owned.block = std::make_unique<std::uint8_t[]>(size > 0 ? std::size_t(size) : 1);
        owned.master = owned.block.get();
        return &owned.master;
    } catch (const std::bad_alloc&) {
        // If make_unique threw, the entry just added has no block and is removed. If emplace_back
        // itself threw, nothing was added, and back() is an older, filled entry that stays.
        if (!ownedHandles.empty() && ownedHandles.back().block == nullptr)
            ownedHandles.pop_back();
        return nullptr;
    }
}

void HostLibrary::adoptHandle(std::uint8_t** handle) const
{
    const HostServices s = current();
    if (s.hostAdoptHandle != nullptr && handle != nullptr)
        s.hostAdoptHandle(s.context, handle);
}

void HostLibrary::setupEnded(std::int32_t endCode) const
{
    const HostServices s = current();
    if (s.setupEnded != nullptr)
        s.setupEnded(s.context, endCode);
}

void HostLibrary::frameEnded(std::int32_t outcome) const
{
    const HostServices s = current();
    if (s.frameEnded != nullptr)
        s.frameEnded(s.context, outcome);
}

std::uint32_t HostLibrary::renderOptions() const
{
    const HostServices s = current();
    return s.renderOptions != nullptr ? s.renderOptions(s.context) : 0;
}

} // namespace torvik
