// torvik edit in-process: the built module opens its settings dialog on a
// real clip, the test clicks it as a user would, and the parameter file on
// disk shows the result.

#include "EditCommand.h"
#include "DialogHost.h"
#include "Errors.h"

#include "effect/ParameterFile.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace torvik::cli {
namespace {

namespace id = settingsControl;
using torvik::testing::click;

// Fixture giving each test a fresh folder and an edit request on the test title clip whose
// parameter file, look.tvk, does not exist until a test saves it or the command writes it.
class EditCommand : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and different tests from sharing a
        // folder.
        folder =
            std::filesystem::temp_directory_path() / ("torvik-edit-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing leftovers from an earlier interrupted run keeps the file-existence checks
        // meaningful.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        request.input = torvik::testing::titleClip();
        request.params = folder / "look.tvk";
        request.module = TORVIK_MODULE;
        request.quiet = true;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Run the command, doing act in the dialog once it is on screen.
    void editWith(std::function<void(QDialog*)> act)
    {
        // The action is registered before edit is called, because the dialog appears during that
        // call.
        torvik::testing::whenDialogShown(std::move(act));
        edit(request);
    }

    std::filesystem::path folder;
    EditRequest request;
};

// Reads the whole file as raw bytes so files can be compared exactly; a missing file gives an
// empty string.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(EditCommand, OkStoresTheSettingsInTheParameterFile)
{
    editWith([](QDialog* dialog) {
        click(torvik::testing::namedControl(dialog, id::toEnd));
        // Velocity, on the Fire page.
        auto* velocity = dialog->findChild<QLineEdit*>(QStringLiteral("1087"));
        // Focus goes to the field, then leaves it for the frame field before OK, as a user typing
        // and tabbing away would.
        velocity->setFocus();
        velocity->setText(QStringLiteral("80"));
        torvik::testing::namedControl(dialog, id::frameField)->setFocus();
        click(torvik::testing::namedControl(dialog, id::ok));
    });
    SavedParameters saved;
    ASSERT_TRUE(readParameterFile(*request.params, saved));
    // The clip has 12 frames: its last frame number is 11.
    EXPECT_EQ(saved.frameCount, 11);
    EXPECT_EQ(saved.track.dialogFrame(), 11);
    EXPECT_EQ(saved.track.usedKeys(), 2);
    FilterParameters atEnd;
    evaluateAt(11, saved.track, atEnd);
    EXPECT_EQ(atEnd.velocity, 80);
}

TEST_F(EditCommand, OpensAnExistingFileAtItsFrameAndCancelLeavesItAlone)
{
    KeyTrack track = makeTrack(defaultParameters());
    // Saving with dialog frame 7 checks that the dialog opens on the frame stored in the file.
    track.setDialogFrame(7);
    ASSERT_TRUE(saveParameterFile(*request.params, track, 11));
    const std::string before = bytesOf(*request.params);
    QString shownFrame;
    editWith([&shownFrame](QDialog* dialog) {
        shownFrame = torvik::testing::namedControl<QLineEdit>(dialog, id::frameField)->text();
        // Reset changes the settings, so unchanged bytes after Cancel show that nothing was
        // written.
        click(torvik::testing::namedControl(dialog, id::reset));
        click(torvik::testing::namedControl(dialog, id::cancel));
    });
    EXPECT_EQ(shownFrame, "7");
    EXPECT_EQ(bytesOf(*request.params), before);
}

TEST_F(EditCommand, RefusesWhatItCannotUse)
{
    EditRequest missing = request;
    missing.input = folder / "no-such-clip.mp4";
    EXPECT_THROW(edit(missing), Failure);

    // A file with foreign content must be refused, with its name in the error message.
    std::ofstream(folder / "bad.tvk") << "not parameters";
    EditRequest badParams = request;
    badParams.params = folder / "bad.tvk";
    try {
        edit(badParams);
        ADD_FAILURE() << "a foreign parameter file was taken";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("bad.tvk"), std::string::npos) << failure.what();
    }

    // Without a display there is nothing to show the dialog on.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(hasDisplay());
    try {
        edit(request);
        ADD_FAILURE() << "edit ran without a display";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("no display"), std::string::npos) << failure.what();
    }
    // QT_QPA_PLATFORM is set back even when it was empty; DISPLAY and WAYLAND_DISPLAY only when
    // they had a value.
    qputenv("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
    // None of the refused runs may leave a parameter file behind.
    EXPECT_FALSE(std::filesystem::exists(*request.params));
}

} // namespace
} // namespace torvik::cli
