// Writes the MLT service's metadata YAML: torvik_mlt_metadata FILE VERSION.
// The file is written beside its place and renamed into it, so that a
// failed build leaves no half-written file behind.

#include "ServiceParameters.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: torvik_mlt_metadata FILE VERSION\n");
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const std::filesystem::path temporary = file.string() + ".tmp";
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << torvik::mlt::metadataYaml(argv[2]);
        out.close();
        if (!out) {
            std::fprintf(stderr, "torvik: %s: could not be written\n", temporary.c_str());
            std::filesystem::remove(temporary, error);
            return 1;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::fprintf(stderr, "torvik: %s: %s\n", file.c_str(), error.message().c_str());
        std::filesystem::remove(temporary, error);
        return 1;
    }
    return 0;
}
