// The setup call as a host makes it: the built filter module loaded from its
// file, xFilter(1) opening the settings dialog modally, and the host's
// library calls and settings handle seeing what it did.

#include "DialogHost.h"

#include "host/FrameRecord.h"
#include "host/ModuleLoader.h"

#include <QDialog>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <vector>

namespace torvik {
namespace {

namespace id = settingsControl;
using testing::click;
using testing::whenModal;

// A host with its library calls and its clip: a settings block it hands
// out, and the dialog's end code it is told.
struct Host {
    static std::uint8_t** newHandle(void* context, std::int32_t size)
    {
        auto* host = static_cast<Host*>(context);
        host->block.assign(std::size_t(size), 0);
        host->master = host->block.data();
        return &host->master;
    }
    static std::int32_t adopt(void* context, std::uint8_t**)
    {
        ++static_cast<Host*>(context)->adopted;
        return 0;
    }
    static void ended(void* context, std::int32_t code) { static_cast<Host*>(context)->endCode = code; }
    static void framed(void* context, std::int32_t outcome)
    {
        static_cast<Host*>(context)->frameOutcomes.push_back(outcome);
    }

    explicit Host(std::int32_t frameCount) : source(testing::titleClip())
    {
        record.frameCount = frameCount;
        record.getSourceFrame = &cli::SourceFrames::deliver;
        record.callbackData = &source;
        services = {sizeof(HostServices), this, nullptr, &newHandle, &adopt, &ended, &framed, nullptr};
    }

    KeyTrack track() const
    {
        KeyTrack track;
        std::copy_n(block.begin(), KeyTrack::size, track.bytes.begin());
        return track;
    }

    // Call xFilter(1) and run act on the dialog once it shows.
    void setup(const LoadedModule& module, std::function<void(QDialog*)> act)
    {
        module.setHostServices(&services);
        testing::whenDialogShown(std::move(act));
        HostFrameRecord* pointer = &record;
        EXPECT_EQ(module.xFilter(1, &pointer), 0);
        module.setHostServices(nullptr);
    }

    cli::SourceFrames source;
    HostFrameRecord record{};
    HostServices services{};
    std::vector<std::uint8_t> block;
    std::uint8_t* master = nullptr;
    int adopted = 0;
    int endCode = -2;
    std::vector<std::int32_t> frameOutcomes;
};

LoadedModule load(const std::filesystem::path& file)
{
    auto loaded = loadModule(file);
    EXPECT_TRUE(loaded) << loaded.error();
    return std::move(loaded.value());
}

TEST(SetupCall, OkLeavesTheTrackInANewSettingsHandle)
{
    const LoadedModule module = load(TORVIK_MODULE);
    Host host(50);
    host.setup(module, [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "KOR Torvik");
        click(testing::namedControl(dialog, id::toEnd));
        click(testing::namedControl(dialog, id::ok));
    });
    EXPECT_EQ(host.endCode, 0);
    ASSERT_EQ(host.record.settingsHandle, &host.master);
    // The handle was made when the dialog opened, so OK had none to adopt.
    EXPECT_EQ(host.adopted, 0);
    EXPECT_EQ(host.track().dialogFrame(), -50);
    EXPECT_EQ(host.track().usedKeys(), 1);
}

// The preview renders through the module's execute path, and the host's
// frames after OK render with the settings handle the dialog made.
TEST(SetupCall, ThePreviewAndTheFramesAfterItRender)
{
    const LoadedModule module = load(TORVIK_MODULE);
    Host host(50);
    host.setup(module, [](QDialog* dialog) {
        click(testing::namedControl(dialog, id::toEnd));
        click(testing::namedControl(dialog, id::ok));
    });
    ASSERT_FALSE(host.frameOutcomes.empty());
    EXPECT_EQ(host.frameOutcomes, std::vector<std::int32_t>(host.frameOutcomes.size(), 0));

    host.frameOutcomes.clear();
    module.setHostServices(&host.services);
    FrameRecord frame;
    std::vector<std::uint8_t> source(frameBytes(32, 24), 0x80), destination(frameBytes(32, 24), 0xA5);
    frame.setSource(32, 24, source.data());
    frame.setDestination(32, 24, destination.data());
    frame.record.settingsHandle = host.record.settingsHandle;
    frame.record.frameCount = 50;
    for (std::int32_t index = 0; index < 3; ++index) {
        frame.record.frameIndex = index;
        EXPECT_EQ(module.xFilter(0, &frame.recordHandle), 0);
    }
    module.setHostServices(nullptr);
    EXPECT_EQ(host.frameOutcomes, (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(SetupCall, CancelKeepsTheLastPreviewsFrame)
{
    const LoadedModule module = load(TORVIK_MODULE);
    Host host(50);
    host.setup(module, [](QDialog* dialog) {
        click(testing::namedControl(dialog, id::toEnd));
        click(testing::namedControl(dialog, id::cancel));
    });
    EXPECT_EQ(host.endCode, 1);
    EXPECT_EQ(host.track().dialogFrame(), 50);
}

// The module's companion files are found beside its real file, whatever
// the module is called and however it was reached.
TEST(SetupCall, CompanionFilesAreFoundBesideTheModulesRealFile)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("torvik-renamed-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "real" / "Velmora");
    std::filesystem::create_directories(root / "link");
    const std::filesystem::path real = root / "real" / "Fl-KORTorvik-Nightly.prm";
    std::filesystem::copy_file(TORVIK_MODULE, real);
    std::filesystem::create_symlink(real, root / "link" / "Fl-KORTorvik.prm");
    {
        const LoadedModule module = load(root / "link" / "Fl-KORTorvik.prm");
        Host host(10);
        QString folder;
        host.setup(module, [&folder](QDialog* dialog) {
            whenModal<QFileDialog>([&folder](QFileDialog* chooser) {
                folder = chooser->directory().absolutePath();
                chooser->reject();
            });
            click(testing::namedControl(dialog, id::save));
            click(testing::namedControl(dialog, id::cancel));
        });
        EXPECT_EQ(folder, QString::fromStdString((root / "real" / "Velmora").string()));
    }
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace torvik
