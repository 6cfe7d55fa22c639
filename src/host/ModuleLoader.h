#pragma once

// A host's view of a filter module file: its description resources, read
// from the file before anything of it runs, and, once they say it is a video
// filter, the loaded library with its entry point.
//
// The dynamic loader keeps one copy of a library per file, so every
// LoadedModule of the same file shares the module's state (its renderer, its
// planes) and the host services last handed to it.

#include "host/DescriptionResources.h"
#include "host/FilterEntry.h"
#include "host/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torvik {

struct ModuleDescription {
    std::vector<Resource> resources;
    // The TEXT resource's title.
    std::string title;
};

// The description resources of a module file, checked: a TYPE of a video
// filter and a TEXT with the title. The message of a failure names the file
// and what is wrong with it.
Result<ModuleDescription> readModuleDescription(const std::filesystem::path& file);

class LoadedModule {
  public:
    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&& other) noexcept;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    std::int32_t xFilter(std::int16_t selector, HostFrameRecord** record) const { return entry(selector, record); }

    // Hand the module (new) host services; null returns it to its defaults.
    // Does nothing for a module that takes none.
    void setHostServices(const HostServices* services) const;

    const std::filesystem::path& path() const { return file; }
    const std::string& title() const { return description.title; }
    const std::vector<Resource>& resources() const { return description.resources; }

  private:
    friend Result<LoadedModule> loadModule(const std::filesystem::path&, const HostServices*);
    LoadedModule() = default;

    void* library = nullptr;
    XFilterFunction entry = nullptr;
    XSetHostServicesFunction setServices = nullptr;
    std::filesystem::path file;
    ModuleDescription description;
};

// Check a module file's description, load it, find its entry point and hand
// it the host's services (which must outlive the module's use of them).
Result<LoadedModule> loadModule(const std::filesystem::path& file, const HostServices* services = nullptr);

} // namespace torvik
