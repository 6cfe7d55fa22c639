// Writes the MLT service's metadata YAML and the editors' descriptions of
// it: torvik_mlt_metadata YAML KDENLIVE SHOTCUT_META SHOTCUT_ROWS VERSION,
// Kdenlive's torvik.xml and Shotcut's meta.qml and torvik.js. Each file is written beside its
// place and renamed into it, so that a failed build leaves no half-written
// file behind.

#include "ServiceParameters.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

bool writeWhole(const std::filesystem::path& file, const std::string& text)
{
    const std::filesystem::path temporary = file.string() + ".tmp";
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "torvik: %s: could not be written\n", temporary.c_str());
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::fprintf(stderr, "torvik: %s: %s\n", file.c_str(), error.message().c_str());
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: torvik_mlt_metadata YAML KDENLIVE SHOTCUT_META SHOTCUT_ROWS VERSION\n");
        return 2;
    }
    if (!writeWhole(argv[1], torvik::mlt::metadataYaml(argv[5])) ||
        !writeWhole(argv[2], torvik::mlt::kdenliveEffect()) || !writeWhole(argv[3], torvik::mlt::shotcutMeta()) ||
        !writeWhole(argv[4], torvik::mlt::shotcutRows()))
        return 1;
    return 0;
}
