/*
 * Reads a filter module's description resources from its ELF section, checks that they declare the
 * filter type and hold a title, and only then loads the shared library and looks up its entry
 * points. Because readModuleDescription runs before dlopen, a file that is no filter module is
 * refused without being loaded. LoadedModule owns the dlopen handle: a move hands it over and
 * leaves the other object empty, and the destructor closes it. Handing the host's services to the
 * module is the last step of a successful load.
 */
#include "host/ModuleLoader.h"
#include "host/ElfSection.h"

#include <dlfcn.h>

#include <algorithm>
#include <span>
#include <system_error>
#include <utility>

namespace torvik {

namespace {

std::string named(const std::filesystem::path& file) { return "Module \"" + file.string() + "\" "; }

// The type's four characters follow two zero bytes.
std::string typeText(std::span<const std::uint8_t> bytes)
{
    // For fewer than two bytes the subspan starts at the end, so the text is empty rather than out
    // of range.
    return printableText(bytes.subspan(std::min<std::size_t>(2, bytes.size())));
}

} // namespace

Result<ModuleDescription> readModuleDescription(const std::filesystem::path& file)
{
    using Out = Result<ModuleDescription>;
    auto section = readElfSection(file, resourceSectionName);
    // The result holds an optional: an error means reading the file failed, and an empty value
    // means the section is absent.
    if (!section)
        return Out::failure(named(file) + section.error());
    if (!section.value())
        return Out::failure(named(file) + "has no description resources (no section \"" +
                            std::string(resourceSectionName) + "\"), so it is no filter module");
    auto resources = decodeResources(*section.value());
    if (!resources)
        return Out::failure(named(file) + "has damaged description resources: " + resources.error());

    const std::string id = " resource " + std::to_string(descriptionResourceId);
    const Resource* type = findResource(resources.value(), typeResource, descriptionResourceId);
    if (type == nullptr)
        return Out::failure(named(file) + "has no TYPE" + id + ", so it is no filter module");
    // The bytes are compared over the whole resource, so a type of another length fails as well.
    if (!std::equal(type->bytes.begin(), type->bytes.end(), filterModuleType.begin(), filterModuleType.end()))
        return Out::failure(named(file) + "is not a video filter: its type is \"" + typeText(type->bytes) +
                            "\", not \"" + typeText(filterModuleType) + "\"");
    const Resource* text = findResource(resources.value(), textResource, descriptionResourceId);
    if (text == nullptr)
        return Out::failure(named(file) + "has no TEXT" + id + " with its title");

    ModuleDescription description;
    // Two zero bytes, then the title up to its terminating zero.
    const auto begin = text->bytes.begin() + std::ptrdiff_t(std::min<std::size_t>(2, text->bytes.size()));
    description.title.assign(begin, std::find(begin, text->bytes.end(), std::uint8_t(0)));
    // The resources are moved only after the title has been read, because text points into them.
    description.resources = std::move(resources.value());
    return description;
}

Result<LoadedModule> loadModule(const std::filesystem::path& file, const HostServices* services)
{
    using Out = Result<LoadedModule>;
    auto description = readModuleDescription(file);
    if (!description)
        return Out::failure(description.error());

    LoadedModule module;
    // The library remembers the name it was loaded by and finds its own
    // directory through it, so hand it one that stays valid wherever the
    // host moves later.
    std::error_code error;
    // canonical resolves symbolic links and relative parts, and fails if the file does not exist.
    module.file = std::filesystem::canonical(file, error);
    if (error)
        return Out::failure(named(file) + "cannot be resolved: " + error.message());
    module.description = std::move(description.value());

    // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than during
    // a render; RTLD_LOCAL keeps the module's symbols away from other libraries.
    module.library = dlopen(module.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.library == nullptr) {
        const char* why = dlerror();
        return Out::failure(named(file) + "cannot be loaded: " + (why != nullptr ? why : "unknown error"));
    }
    module.entry = reinterpret_cast<XFilterFunction>(dlsym(module.library, xFilterName));
    // The early return destroys module, and its destructor closes the library that was just
    // opened.
    if (module.entry == nullptr)
        return Out::failure(named(file) + "has no entry point " + xFilterName);
    // xSetHostServices is optional: without it setServices stays null and setHostServices does
    // nothing.
    module.setServices = reinterpret_cast<XSetHostServicesFunction>(dlsym(module.library, xSetHostServicesName));
    module.setHostServices(services);
    return module;
}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : library(std::exchange(other.library, nullptr)), entry(std::exchange(other.entry, nullptr)),
      setServices(std::exchange(other.setServices, nullptr)), file(std::move(other.file)),
      description(std::move(other.description))
{
}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept
{
    if (this != &other) {
        // The handle being replaced is closed first; self-assignment is skipped because it would
        // close the very handle being kept.
        if (library != nullptr)
            dlclose(library);
        library = std::exchange(other.library, nullptr);
        entry = std::exchange(other.entry, nullptr);
        setServices = std::exchange(other.setServices, nullptr);
        file = std::move(other.file);
        description = std::move(other.description);
    }
    return *this;
}

LoadedModule::~LoadedModule()
{
    if (library != nullptr)
        dlclose(library);
}

void LoadedModule::setHostServices(const HostServices* services) const
{
    if (setServices != nullptr)
        setServices(services);
}

} // namespace torvik
