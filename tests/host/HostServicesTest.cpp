#include "host/HostServices.h"
#include "host/ModulePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace torvik {
namespace {

// A host that records the calls made to it.
struct FakeHostState {
    int window = 0;
    std::vector<std::int32_t> newHandleSizes;
    std::vector<std::uint8_t**> adopted;
    std::array<std::uint8_t, 16> block{};
    std::uint8_t* master = block.data();
};

HostServices servicesOf(FakeHostState& host)
{
    HostServices services{};
    services.structSize = sizeof(HostServices);
    services.context = &host;
    services.hostMainWindow = [](void* context) -> void* { return &static_cast<FakeHostState*>(context)->window; };
    services.hostNewHandle = [](void* context, std::int32_t size) {
        auto* host = static_cast<FakeHostState*>(context);
        host->newHandleSizes.push_back(size);
        return &host->master;
    };
    services.hostAdoptHandle = [](void* context, std::uint8_t** handle) {
        static_cast<FakeHostState*>(context)->adopted.push_back(handle);
        return std::int32_t(0);
    };
    return services;
}

TEST(HostLibrary, HostCallsAreUsedWhenSupplied)
{
    FakeHostState host;
    HostLibrary library;
    const HostServices services = servicesOf(host);
    library.install(&services);

    EXPECT_EQ(library.mainWindow(), &host.window);
    std::uint8_t** handle = library.newHandle(13076);
    EXPECT_EQ(handle, &host.master);
    EXPECT_EQ(host.newHandleSizes, std::vector<std::int32_t>{13076});
    library.adoptHandle(handle);
    EXPECT_EQ(host.adopted, std::vector<std::uint8_t**>{handle});
}

// A host built against the first, shorter struct has its calls used and
// nothing read past its end.
TEST(HostLibrary, AnOlderHostsStructIsReadOnlyAsFarAsItGoes)
{
    FakeHostState host;
    HostServices older = servicesOf(host);
    older.structSize = hostServicesFirstSize;
    int told = 0;
    static int* toldAt = nullptr;
    toldAt = &told;
    // Past the older struct's end: must never be called.
    older.setupEnded = [](void*, std::int32_t) { ++*toldAt; };
    HostLibrary library;
    library.install(&older);
    EXPECT_EQ(library.mainWindow(), &host.window);
    library.setupEnded(0);
    EXPECT_EQ(told, 0);

    HostServices current = servicesOf(host);
    current.setupEnded = older.setupEnded;
    library.install(&current);
    library.setupEnded(1);
    EXPECT_EQ(told, 1);
}

// frameEnded came with the third version: a second-version host is never
// told, a current one is told every outcome.
TEST(HostLibrary, FrameOutcomesReachOnlyHostsThatKnowTheCall)
{
    FakeHostState host;
    static std::vector<std::int32_t>* toldAt = nullptr;
    std::vector<std::int32_t> told;
    toldAt = &told;
    HostServices services = servicesOf(host);
    services.frameEnded = [](void*, std::int32_t outcome) { toldAt->push_back(outcome); };
    HostLibrary library;
    services.structSize = hostServicesSecondSize;
    library.install(&services);
    library.frameEnded(2);
    EXPECT_TRUE(told.empty());
    services.structSize = sizeof(HostServices);
    library.install(&services);
    library.frameEnded(0);
    library.frameEnded(2);
    EXPECT_EQ(told, (std::vector<std::int32_t>{0, 2}));
    library.install(nullptr);
    library.frameEnded(1);
    EXPECT_EQ(told.size(), 2u);
}

// renderOptions came with the fourth version: a third-version host, or one
// without the call, chooses nothing, so its frames stay as they were.
TEST(HostLibrary, RenderOptionsComeOnlyFromHostsThatKnowTheCall)
{
    FakeHostState host;
    HostServices services = servicesOf(host);
    services.renderOptions = [](void*) { return renderFollowSubject; };
    HostLibrary library;
    EXPECT_EQ(library.renderOptions(), 0u);
    services.structSize = hostServicesThirdSize;
    library.install(&services);
    EXPECT_EQ(library.renderOptions(), 0u);
    services.structSize = sizeof(HostServices);
    library.install(&services);
    EXPECT_EQ(library.renderOptions(), renderFollowSubject);
    services.renderOptions = nullptr;
    library.install(&services);
    EXPECT_EQ(library.renderOptions(), 0u);
}

TEST(HostLibrary, DefaultsStandInForWhatTheHostLacks)
{
    FakeHostState host;
    HostServices partial = servicesOf(host);
    partial.hostMainWindow = nullptr;
    partial.hostNewHandle = nullptr;
    partial.hostAdoptHandle = nullptr;
    HostServices tooShort = servicesOf(host);
    tooShort.structSize = hostServicesFirstSize - 1;
    struct Case {
        const char* what;
        const HostServices* services;
    };
    const Case cases[] = {
        {"nothing supplied", nullptr},
        {"null calls", &partial},
        {"a struct too short for the calls", &tooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostLibrary library;
        // A real host first, so that going back to the defaults is seen.
        const HostServices real = servicesOf(host);
        library.install(&real);
        library.install(c.services);
        host = FakeHostState{};

        EXPECT_EQ(library.mainWindow(), nullptr);
        std::uint8_t** first = library.newHandle(13076);
        std::uint8_t** second = library.newHandle(13076);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(*first, *second);
        EXPECT_TRUE(std::all_of(*first, *first + 13076, [](std::uint8_t b) { return b == 0; }));
        std::fill(*first, *first + 13076, std::uint8_t(7)); // the whole block is ours to write
        EXPECT_EQ((*second)[0], 0);
        EXPECT_NE(library.newHandle(0), nullptr);
        EXPECT_EQ(library.newHandle(-1), nullptr);
        library.adoptHandle(first);
        EXPECT_TRUE(host.newHandleSizes.empty());
        EXPECT_TRUE(host.adopted.empty());
    }
}

TEST(ModulePath, IsTheDirectoryOfTheBinaryHoldingTheCode)
{
    // Linked into this test program, the code belongs to the program.
    EXPECT_EQ(moduleDirectory(), std::filesystem::canonical("/proc/self/exe").parent_path());
}

TEST(ModulePath, TheDataFolderIsTheInstalledOneWhereThereIsOneElseTheModulesOwn)
{
    // An installation's folders below a prefix, as the build was told them.
    namespace fs = std::filesystem;
    const fs::path prefix = fs::temp_directory_path() / ("torvik-data-" + std::to_string(::getpid()));
    const fs::path moduleFolder = prefix / fs::path(TORVIK_INSTALL_MODULEDIR).relative_path();
    const fs::path dataFolder = prefix / fs::path(TORVIK_INSTALL_DATADIR).relative_path();
    fs::remove_all(prefix);
    fs::create_directories(moduleFolder);

    // A build, or a module copied somewhere with its files beside it.
    EXPECT_EQ(dataDirectoryFor(moduleFolder), moduleFolder);
    // Installed: the data folder, wherever the prefix was moved (DESTDIR).
    fs::create_directories(dataFolder);
    EXPECT_EQ(dataDirectoryFor(moduleFolder), fs::canonical(dataFolder));
    // A file in its place is no data folder.
    fs::remove(dataFolder);
    std::ofstream(dataFolder).put('x');
    EXPECT_EQ(dataDirectoryFor(moduleFolder), moduleFolder);
    EXPECT_EQ(dataDirectoryFor({}), fs::path());
    fs::remove_all(prefix);
}

} // namespace
} // namespace torvik
