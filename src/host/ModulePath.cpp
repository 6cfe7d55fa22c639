#include "host/ModulePath.h"

#include <dlfcn.h>

#include <system_error>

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

} // namespace torvik
