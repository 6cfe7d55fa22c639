#include "host/ModulePath.h"

#include <dlfcn.h>

#include <system_error>

// The way from the installed module's folder to the installed data folder,
// such as "../../share/torvik".
#ifndef TORVIK_DATA_FROM_MODULE
#define TORVIK_DATA_FROM_MODULE "../../share/torvik"
#endif

namespace torvik {

std::filesystem::path moduleDirectory()
{
    // Any object of ours will do to ask which loaded file it came from.
    static const char anchor = 0;
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return {};
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        return {};
    return file.parent_path();
}

std::filesystem::path dataDirectoryFor(const std::filesystem::path& moduleFolder)
{
    if (moduleFolder.empty())
        return {};
    std::error_code error;
    const std::filesystem::path installed =
        std::filesystem::weakly_canonical(moduleFolder / TORVIK_DATA_FROM_MODULE, error);
    if (!error && std::filesystem::is_directory(installed, error))
        return installed;
    return moduleFolder;
}

std::filesystem::path moduleDataDirectory() { return dataDirectoryFor(moduleDirectory()); }

} // namespace torvik
