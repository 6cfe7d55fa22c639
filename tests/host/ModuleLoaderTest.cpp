/*
 * Checks the loader against the real built module and against broken inputs. Some inputs are
 * spoiled copies of the module: its bytes are read, changed by a lambda, and written into a
 * per-process temporary folder. SetUp creates that folder and TearDown removes it. A well-formed
 * module must give its title, canonical path, exactly three resources and a callable xFilter. Each
 * broken input must be refused with a message naming the cause and the quoted path.
 */
#include "host/ModuleLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace torvik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path modulePath = TORVIK_MODULE;

Bytes readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened yields an empty vector rather than an error.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const Bytes& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian, as the ELF fields are: put16(b, 16, 2) stores 0x02 at 16 and 0x00 at 17. at()
// throws std::out_of_range past the end.
void put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = std::uint8_t(value);
    bytes.at(at + 1) = std::uint8_t(value >> 8);
}

// Reads the same order back: bytes 0x34, 0x12 give 0x1234.
std::uint16_t get16(const Bytes& bytes, std::size_t at) { return std::uint16_t(bytes.at(at) | bytes.at(at + 1) << 8); }

// Where the module's resource directory starts in its file.
std::size_t directoryOffset(const Bytes& module)
{
    // The tag is followed by two 32-bit little-endian words and the first resource type. The cases
    // below show the layout: version at +4, resource count (3) at +8, first type at +12, its id at
    // +16 and its length at +20.
    const Bytes start{'T', 'V', 'K', 'R', 1, 0, 0, 0, 3, 0, 0, 0, 'T', 'Y', 'P', 'E'};
    const auto found = std::search(module.begin(), module.end(), start.begin(), start.end());
    EXPECT_NE(found, module.end());
    return std::size_t(found - module.begin());
}

class ModuleLoader : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The process id keeps separate test processes out of each other's folder.
        directory = fs::temp_directory_path() / ("torvik-loader-" + std::to_string(getpid()));
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    // A copy of the real module, changed.
    fs::path spoiledModule(const std::function<void(Bytes&)>& spoil)
    {
        // Every call writes to the same file name, so each spoiled copy replaces the last. The
        // case loop loads each file before making the next.
        Bytes bytes = readBytes(modulePath);
        spoil(bytes);
        const fs::path file = directory / "Fl-Spoiled.prm";
        writeBytes(file, bytes);
        return file;
    }

    fs::path directory;
};

TEST_F(ModuleLoader, LoadsTheFilterModuleAndReadsItsResources)
{
    auto module = loadModule(modulePath);
    ASSERT_TRUE(module) << module.error();
    EXPECT_EQ(module->title(), "KOR Torvik");
    EXPECT_EQ(module->path(), fs::canonical(modulePath));

    struct Expected {
        ResourceType type;
        Bytes bytes;
    };
    const Expected expected[] = {
        {{'T', 'Y', 'P', 'E'}, {0x00, 0x00, 0x74, 0x6C, 0x46, 0x56}},
        {{'T', 'E', 'X', 'T'}, {0x00, 0x00, 'K', 'O', 'R', ' ', 'T', 'o', 'r', 'v', 'i', 'k', 0x00}},
        {{'F', 'L', 'V', 'S'}, {0x00, 0x00, 0x02, 0x00}},
    };
    // An exact count, so an extra resource fails here even if the three expected ones are found.
    ASSERT_EQ(module->resources().size(), std::size(expected));
    for (const Expected& e : expected) {
        const Resource* resource = findResource(module->resources(), e.type, 1000);
        ASSERT_NE(resource, nullptr) << printableType(e.type);
        EXPECT_EQ(resource->bytes, e.bytes) << printableType(e.type);
    }
    // The entry point is resolved and callable: selector 0 with no record returns 0.
    EXPECT_EQ(module->xFilter(0, nullptr), 0);
}

TEST_F(ModuleLoader, AModuleWithoutHostServicesStillLoads)
{
    HostServices services{};
    // The struct is zeroed, with only its size filled in.
    services.structSize = sizeof(services);
    auto module = loadModule(PLAIN_MODULE, &services);
    ASSERT_TRUE(module) << module.error();
    EXPECT_EQ(module->title(), "Fixture");
    EXPECT_EQ(module->xFilter(0, nullptr), 0);
}

TEST_F(ModuleLoader, RefusesWhatIsNoFilterModule)
{
    struct Case {
        const char* what;
        std::function<fs::path()> file;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", [&] { return directory / "Fl-Missing.prm"; }, "cannot be opened: no such file"},
        {"directory", [&] { return directory; }, "is a directory"},
        {"text file",
         [&] {
             std::ofstream(directory / "notes.prm") << "KOR Torvik\nnot a library\n";
             return directory / "notes.prm";
         },
         "is not an ELF file"},
        {"empty file",
         [&] {
             // The temporary stream creates an empty file and closes it at the end of the
             // statement.
             std::ofstream(directory / "empty.prm");
             return directory / "empty.prm";
         },
         "is not an ELF file"},
        {"module cut inside its header", [&] { return spoiledModule([](Bytes& b) { b.resize(40); }); },
         "ELF header is incomplete"},
        {"module cut in half", [&] { return spoiledModule([](Bytes& b) { b.resize(b.size() / 2); }); },
         "section headers lie beyond the end of the file"},
        {"module cut before its last section header",
         [&] { return spoiledModule([](Bytes& b) { b.resize(b.size() - 1); }); },
         "section headers lie beyond the end of the file"},
        {"32-bit", [&] { return spoiledModule([](Bytes& b) { b[4] = 1; }); }, "not a 64-bit little-endian ELF"},
        {"big-endian", [&] { return spoiledModule([](Bytes& b) { b[5] = 2; }); }, "not a 64-bit little-endian ELF"},
        {"executable", [&] { return spoiledModule([](Bytes& b) { put16(b, 16, 2); }); }, "is not an ELF shared object"},
        {"odd section header size", [&] { return spoiledModule([](Bytes& b) { put16(b, 58, 40); }); },
         "section headers are 40 bytes"},
        // More section headers than a file of 1 MB can hold, whatever the
        // module's own size.
        {"too many sections",
         [&] {
             // Offset 60 of a 64-bit ELF header is e_shnum; 0xFFFE is the 65534 in the expected
             // message. The fixed 1 MB size keeps the claim beyond the file whatever the module's
             // real size.
             return spoiledModule([](Bytes& b) {
                 put16(b, 60, 0xFFFE);
                 b.resize(std::size_t(1) << 20);
             });
         },
         "claims 65534 sections"},
        {"name table out of range",
         [&] { return spoiledModule([](Bytes& b) { put16(b, 62, std::uint16_t(get16(b, 60) + 5)); }); },
         "section name table is section"},
        {"name table not a string table", [&] { return spoiledModule([](Bytes& b) { put16(b, 62, 0); }); },
         "not a string table"},
        {"library without resources", [] { return fs::path(NO_RESOURCES_MODULE); }, "has no description resources"},
        {"another kind of module", [] { return fs::path(WRONG_TYPE_MODULE); },
         "is not a video filter: its type is \"xxFV\", not \"tlFV\""},
        {"too many resources", [&] { return spoiledModule([](Bytes& b) { b[directoryOffset(b) + 8] = 200; }); },
         "damaged description resources: resource 4 of 200 runs past the end"},
        {"resource longer than the section",
         [&] { return spoiledModule([](Bytes& b) { b[directoryOffset(b) + 20] = 0xFF; }); },
         "resource 1 of 3 (TYPE) runs past the end"},
        {"unknown directory version", [&] { return spoiledModule([](Bytes& b) { b[directoryOffset(b) + 4] = 2; }); },
         "format version 2"},
        {"no TYPE resource", [&] { return spoiledModule([](Bytes& b) { b[directoryOffset(b) + 12] = 'X'; }); },
         "has no TYPE resource 1000"},
        {"TYPE resource of another id",
         [&] { return spoiledModule([](Bytes& b) { b[directoryOffset(b) + 16] = 0xE9; }); },
         "has no TYPE resource 1000"},
        {"no entry point", [] { return fs::path(NO_ENTRY_MODULE); }, "has no entry point xFilter"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below it.
        SCOPED_TRACE(c.what);
        const fs::path file = c.file();
        const auto module = loadModule(file);
        // ASSERT stops the whole test at the first input that loads, since the remaining checks
        // need an error.
        ASSERT_FALSE(module);
        EXPECT_NE(module.error().find(c.message), std::string::npos) << module.error();
        EXPECT_NE(module.error().find("\"" + file.string() + "\""), std::string::npos) << module.error();
    }
}

} // namespace
} // namespace torvik
