// cmake --install into a staging folder, as a distribution's package build
// does it (DESTDIR, prefix /usr): every part lands where the hosts look for
// it, data only under share/, and the installed program finds the
// installed module through the way the build compiled into both, and the
// installed frei0r plug-in the installed presets.

#include "packaging/Command.h"
#include "plugins/frei0r/Frei0rHost.h"
#include "support/PngFile.h"
#include "support/TestPicture.h"

#include "host/ModulePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace torvik {
namespace {

namespace fs = std::filesystem;
using testing::runCommand;
using testing::shellWord;

class Install : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        staging = fs::temp_directory_path() / ("torvik-install-" + std::to_string(::getpid()));
        fs::remove_all(staging);
        fs::create_directories(staging);
        installed = runCommand("DESTDIR=" + shellWord(staging.string()) + " " + shellWord(CMAKE_COMMAND) +
                               " --install " + shellWord(TORVIK_BUILD_DIR) + " --prefix /usr");
    }
    static void TearDownTestSuite() { fs::remove_all(staging); }

    void SetUp() override { ASSERT_EQ(installed.status, 0) << installed.text; }

    static fs::path at(const fs::path& relative) { return staging / "usr" / relative.relative_path(); }

    static inline fs::path staging;
    static inline testing::CommandOutput installed;
};

TEST_F(Install, EveryPartLandsWhereItsHostsLookForIt)
{
    const fs::path data = TORVIK_INSTALL_DATADIR;
    const fs::path expected[] = {
        fs::path(CMAKE_INSTALL_BINDIR) / "torvik",
        fs::path(TORVIK_INSTALL_MODULEDIR) / "Fl-KORTorvik.prm",
        fs::path(TORVIK_INSTALL_FREI0RDIR) / "torvik.so",
        data / "torvikprm.pdf",
        data / "fire1.wav",
        data / "Velmora" / "Burning Title.tvk",
        fs::path(CMAKE_INSTALL_DATADIR) / "kdenlive" / "effects" / "frei0r_torvik.xml",
        fs::path(CMAKE_INSTALL_MANDIR) / "man1" / "torvik.1",
        fs::path(CMAKE_INSTALL_DOCDIR) / "LICENSE",
        fs::path(CMAKE_INSTALL_DOCDIR) / "NEWS",
    };
    for (const fs::path& file : expected)
        EXPECT_TRUE(fs::is_regular_file(at(file))) << file << " is not installed";
#ifdef TORVIK_INSTALL_OBSDIR
    // OBS loads the modules of its library folder.
    EXPECT_TRUE(fs::is_regular_file(at(fs::path(TORVIK_INSTALL_OBSDIR) / "torvik-obs.so")))
        << "the OBS module is not installed";
    // and its texts from its data folder.
    EXPECT_TRUE(fs::is_regular_file(at(fs::path(TORVIK_INSTALL_OBSDATADIR) / "locale" / "en-US.ini")))
        << "the OBS module's texts are not installed";
#endif
}

#ifdef TORVIK_INSTALL_MLT_MODULEDIR
// MLT's folders are its own, named absolutely whatever the prefix; staged,
// they lie under the staging folder as they would under the root.
TEST_F(Install, TheMltModuleAndItsDescriptionsLandWhereMltAndKdenliveLookForThem)
{
    auto staged = [](const fs::path& folder) {
        return folder.is_absolute() ? staging / folder.relative_path() : at(folder);
    };
    EXPECT_TRUE(fs::is_regular_file(staged(TORVIK_INSTALL_MLT_MODULEDIR) / "libmlttorvik.so"));
    EXPECT_TRUE(fs::is_regular_file(staged(TORVIK_INSTALL_MLT_DATADIR) / "torvik" / "filter_torvik.yml"));
    EXPECT_TRUE(fs::is_regular_file(at(fs::path(CMAKE_INSTALL_DATADIR) / "kdenlive" / "effects" / "torvik.xml")));
    // Shotcut's panel for the service, and the frei0r plug-in's panel hidden
    // from the list of filters, so that "Torvik Fire" is the service.
    const fs::path shotcut = staged(TORVIK_SHOTCUT_FILTER_DIR);
    for (const char* file : {"meta.qml", "ui.qml", "torvik.js"})
        EXPECT_TRUE(fs::is_regular_file(shotcut / "torvik_mlt" / file)) << file;
    std::ifstream frei0rMeta(shotcut / "torvik" / "meta.qml");
    const std::string text((std::istreambuf_iterator<char>(frei0rMeta)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("isHidden: true"), std::string::npos) << text;
}
#endif

bool below(const fs::path& file, const fs::path& folder)
{
    const fs::path inside = file.lexically_relative(folder);
    return !inside.empty() && *inside.begin() != "..";
}

TEST_F(Install, OnlyProgramsAndLibrariesLieOutsideShare)
{
    std::vector<std::string> misplaced;
    for (const auto& entry : fs::recursive_directory_iterator(staging)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), staging / "usr");
        const bool binary = relative.extension() == ".so" || relative.extension() == ".prm";
        if (below(relative, CMAKE_INSTALL_DATADIR) || relative.parent_path() == CMAKE_INSTALL_BINDIR ||
            (below(relative, CMAKE_INSTALL_LIBDIR) && binary))
            continue;
        misplaced.push_back(relative.string());
    }
    EXPECT_TRUE(misplaced.empty()) << "outside share/: " << ::testing::PrintToString(misplaced);
}

TEST_F(Install, TheInstalledModuleFindsItsDataFolder)
{
    // The module's own lookup, with the way from its folder to the data
    // folder that the build compiled into it.
    EXPECT_EQ(dataDirectoryFor(at(TORVIK_INSTALL_MODULEDIR)), fs::canonical(at(TORVIK_INSTALL_DATADIR)));
}

TEST_F(Install, TheInstalledPluginFindsTheInstalledPresetsByName)
{
    // The plug-in looks for the presets by the way from its own folder to
    // the data folder; nothing of the build lies on that way.
    const fs::path plugin = at(TORVIK_INSTALL_FREI0RDIR) / "torvik.so";
    testing::Frei0rPlugin loaded(plugin.c_str());
    ASSERT_TRUE(loaded.loaded()) << loaded.error;
    ASSERT_EQ(loaded.init(), 1);
    f0r_plugin_info_t info{};
    loaded.getPluginInfo(&info);
    int presetIndex = -1;
    for (int index = 0; index < info.num_params; ++index) {
        f0r_param_info_t param{};
        loaded.getParamInfo(&param, index);
        if (std::string(param.name) == "preset")
            presetIndex = index;
    }
    ASSERT_GE(presetIndex, 0);

    const auto source = testing::paintTestPicture(160, 120);
    const auto render = [&](const std::string& preset) {
        testing::Frei0rInstance instance(loaded, 160, 120);
        instance.setString(presetIndex, preset);
        std::vector<std::uint8_t> frame;
        for (int n = 0; n < 8; ++n)
            frame = instance.render(n / 25.0, source);
        return frame;
    };
    ::testing::internal::CaptureStderr();
    const auto burningTitle = render("Burning Title");
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages, "");
    EXPECT_NE(burningTitle, render(""));
    loaded.deinit();
}

TEST_F(Install, TheInstalledProgramFindsTheInstalledModuleAndRenders)
{
    // Nothing of the build lies beside the installed program: it must find
    // the module in the installed tree, and render what the build renders.
    const fs::path picture = staging / "town.png";
    ASSERT_EQ(testing::writePng(picture.string(), 160, 120, testing::paintTestPicture(160, 120)), "");
    const std::string render = " render " + shellWord(picture.string()) + " --frames 12 --quiet ";
    const fs::path installedOutput = staging / "installed.png";
    const fs::path builtOutput = staging / "built.png";
    const auto installedRun =
        runCommand(shellWord(at(CMAKE_INSTALL_BINDIR) / "torvik") + render + shellWord(installedOutput.string()));
    ASSERT_EQ(installedRun.status, 0) << installedRun.text;
    const auto builtRun = runCommand(shellWord(TORVIK_PROGRAM) + render + shellWord(builtOutput.string()));
    ASSERT_EQ(builtRun.status, 0) << builtRun.text;

    const testing::PngPicture installedFrame = testing::readPng(installedOutput.string());
    const testing::PngPicture builtFrame = testing::readPng(builtOutput.string());
    ASSERT_EQ(installedFrame.error, "");
    ASSERT_EQ(builtFrame.error, "");
    EXPECT_EQ(installedFrame.pixels, builtFrame.pixels);
    bool burns = false;
    for (std::size_t alpha = 3; alpha < installedFrame.pixels.size(); alpha += 4)
        burns = burns || installedFrame.pixels[alpha] != 0;
    EXPECT_TRUE(burns) << "the installed program drew no fire";

    // Given a module that is not there, it fails rather than finds another.
    const auto lost =
        runCommand(shellWord(at(CMAKE_INSTALL_BINDIR) / "torvik") + render + "--module " +
                   shellWord((staging / "none.prm").string()) + " " + shellWord((staging / "none.png").string()));
    EXPECT_EQ(lost.status, 1) << lost.text;
}

TEST_F(Install, TheManPageReadsWithMan)
{
    const auto page = runCommand("MANWIDTH=80 man -l " +
                                 shellWord(at(fs::path(CMAKE_INSTALL_MANDIR) / "man1" / "torvik.1").string()));
    ASSERT_EQ(page.status, 0) << page.text;
    for (const char* part : {"torvik - an animated fire effect for video", "SYNOPSIS", "COMMANDS", "torvik render",
                             "--params", "torvik key", "PARAMETERS", "velocity", "--version"})
        EXPECT_NE(page.text.find(part), std::string::npos) << "the page has no \"" << part << "\":\n" << page.text;
}

} // namespace
} // namespace torvik
