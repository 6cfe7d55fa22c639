// The Open dialog's fire preview, in the real file dialog opened by the
// settings dialog's "Open", over real parameter files on disk.

#include "DialogHost.h"

#include "dialog/FilePreview.h"
#include "effect/ParameterFile.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>

#include <gtest/gtest.h>

#include <fstream>

namespace torvik {
namespace {

namespace id = settingsControl;
using testing::click;
using testing::dialogControl;
using testing::DialogHost;
using testing::whenModal;

// Each test gets its own module folder with a sound file beside "Velmora", a saved parameter file
// and a plain text file inside it, and the preview option switched on.
class FilePreview : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The folder is named after the process and the current test and is emptied first, so
        // files left by an earlier run cannot reach this test.
        folder = testing::freshModuleFolder("torvik-preview");
        fire = folder / "Velmora" / "fire.tvk";
        notes = folder / "Velmora" / "notes.txt";
        // The sound sits beside "Velmora" as "fire1.wav"; the first test expects the panel's sound
        // to be this file.
        std::filesystem::copy_file(TORVIK_SOUND, folder / "fire1.wav");
        FilterParameters parameters = defaultParameters();
        parameters.velocity = 80;
        parameters.density = 60;
        // The last argument is the saved frame count; the panel reports it back as
        // savedFrameCount() == 10 and loops over frames 0 to 10.
        ASSERT_TRUE(saveParameterFile(fire, makeTrack(parameters), 10));
        std::ofstream(notes) << "not a parameter file, though it is long enough to hold the magic\n";
        // The option outlives a single Open dialog, so it is set here and again in TearDown; a
        // test that unticks it would otherwise leave the next test with the preview off.
        setFilePreviewOption(true);
    }
    void TearDown() override
    {
        setFilePreviewOption(true);
        std::filesystem::remove_all(folder);
    }

    // Open the Open dialog on a settings dialog and run act on its panel;
    // the dialog is cancelled afterwards.
    void withPanel(DialogHost& host, std::function<void(QFileDialog&, FilePreviewPanel&)> act)
    {
        // The folder becomes the module directory, so the Open dialog starts in its "Velmora" and
        // finds the files made in SetUp.
        auto dialog = host.open(folder);
        bool ran = false;
        // The watch is armed before the click because the click only returns once the file
        // dialog's modal loop ends; the lambda runs inside that loop.
        whenModal<QFileDialog>([&](QFileDialog* chooser) {
            // The panel is looked up by its object name among the chooser's children; if it is
            // missing, act is skipped, ran stays false and the check after the click fails.
            auto* panel = dynamic_cast<FilePreviewPanel*>(chooser->findChild<QWidget*>(QStringLiteral("filePreview")));
            EXPECT_NE(panel, nullptr);
            if (panel != nullptr) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser));
                act(*chooser, *panel);
                ran = true;
            }
            // Rejecting here ends the modal loop, so the click on Open returns and the settings
            // dialog goes out of scope.
            chooser->reject();
        });
        click(dialogControl(*dialog, id::open));
        EXPECT_TRUE(ran);
    }

    // The file dialog's current item moves, as when the user goes through
    // its list.
    static void select(QFileDialog& chooser, const std::filesystem::path& item)
    {
        // The signal the panel follows is emitted directly, so a test need not wait for the
        // directory listing or click in the list view.
        Q_EMIT chooser.currentChanged(QString::fromStdString(item.string()));
    }

    // The pixel at half width and a third of the height of the preview area, where the placeholder
    // is plain grey.
    static QRgb centreOf(FilePreviewPanel& panel)
    {
        const QImage picture = panel.grab(panel.previewRect()).toImage();
        return picture.pixel(picture.width() / 2, picture.height() / 3);
    }

    // A placeholder means everything has stopped: no animation, no tick timer, no sound, and the
    // grey picture whose diagonals make the corner pixels black.
    static void expectPlaceholder(FilePreviewPanel& panel)
    {
        EXPECT_FALSE(panel.animating());
        EXPECT_FALSE(panel.ticking());
        EXPECT_FALSE(panel.sound().playing());
        const QImage picture = panel.grab(panel.previewRect()).toImage();
        // Grey, crossed by its two diagonals.
        EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 4), qRgb(128, 128, 128));
        EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(picture.pixel(picture.width() - 1, 0), qRgb(0, 0, 0));
    }

    std::filesystem::path folder;
    std::filesystem::path fire;
    std::filesystem::path notes;
};

TEST_F(FilePreview, SelectingAFileFoundByTheDialogPlaysItsFireAndSound)
{
    DialogHost host(100);
    withPanel(host, [&](QFileDialog& chooser, FilePreviewPanel& panel) {
        EXPECT_TRUE(panel.optionBox()->isChecked());
        EXPECT_EQ(panel.sound().file(), folder / "fire1.wav");
        expectPlaceholder(panel);
        // A click on the file in the dialog's own list, once it is listed.
        auto* list = chooser.findChild<QListView*>(QStringLiteral("listView"));
        auto* model = list != nullptr ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
        ASSERT_NE(model, nullptr);
        const QString name = QString::fromStdString(fire.string());
        // The file system model lists the folder on its own; until the file has a non-empty
        // rectangle in the view a click would hit nothing, so this waits up to five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->visualRect(model->index(name)).isEmpty(); }, 5000));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model->index(name)).center());
        EXPECT_TRUE(panel.animating());
        EXPECT_TRUE(panel.ticking());
        EXPECT_TRUE(panel.sound().playing());
        // The frame count saved in SetUp, not the host's 100.
        EXPECT_EQ(panel.savedFrameCount(), 10);
        // The ticks keep drawing frames on their own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.shownFrame() >= 2; }, 5000));
    });
}

TEST_F(FilePreview, AFileSavedWithFrameCount10LoopsOverFrames0To10)
{
    DialogHost host(300);
    withPanel(host, [&](QFileDialog& chooser, FilePreviewPanel& panel) {
        select(chooser, fire);
        ASSERT_TRUE(panel.animating());
        // A new file starts the fire over, through the module's own path.
        EXPECT_TRUE(host.executePath.renderer.buffers.reseedPending);
        std::vector<std::int32_t> shown;
        for (int tick = 0; tick < 23; ++tick) {
            panel.tick();
            shown.push_back(panel.shownFrame());
        }
        // With a saved count of 10 the loop holds 11 frames, 0 to 10: ticks 0 to 10 show 0 to 10,
        // tick 11 wraps to 0, and tick 22 is frame 0 again, whatever the host's 300 frames.
        const std::vector<std::int32_t> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
        EXPECT_EQ(shown, expected);
        // The planes are the panel's size, not the settings preview's.
        EXPECT_EQ(host.executePath.state.lastWidth, panel.previewRect().width());
        EXPECT_EQ(host.executePath.state.lastHeight, panel.previewRect().height());
    });
}

TEST_F(FilePreview, OtherItemsStopTheAnimationAndShowThePlaceholder)
{
    const std::filesystem::path cut = folder / "Velmora" / "cut.tvk";
    // The file holds only a header line and ends there, so there is no track to read.
    std::ofstream(cut, std::ios::binary) << "KOR Torvik Params\x0a";
    std::filesystem::create_directories(folder / "Velmora" / "more");
    DialogHost host(100);
    withPanel(host, [&](QFileDialog& chooser, FilePreviewPanel& panel) {
        // A folder is completed to "more.tvk", which is not there; a file
        // cut short has no track to play.
        for (const std::filesystem::path& item : {notes, folder / "Velmora" / "more", cut, folder / "missing"}) {
            SCOPED_TRACE(item.string());
            // Each item is reached from a playing fire, so a placeholder afterwards shows that
            // selecting the item stopped it.
            select(chooser, fire);
            panel.tick();
            ASSERT_TRUE(panel.animating());
            ASSERT_TRUE(panel.sound().playing());
            select(chooser, item);
            expectPlaceholder(panel);
        }
    });
}

TEST_F(FilePreview, UntickingStopsAtOnceAndTickingRestartsFromFrame0)
{
    DialogHost host(100);
    withPanel(host, [&](QFileDialog& chooser, FilePreviewPanel& panel) {
        select(chooser, fire);
        for (int tick = 0; tick < 5; ++tick)
            panel.tick();
        // The counter counts ticks since the fire started: five ticks give 5.
        EXPECT_EQ(panel.frameCounter(), 5);

        click(panel.optionBox());
        EXPECT_FALSE(filePreviewOption());
        expectPlaceholder(panel);
        // With the option off a parameter file shows nothing.
        select(chooser, fire);
        expectPlaceholder(panel);

        // Ticking the box again replays the file still selected, from the start: the counter is
        // back to 0 and the next tick shows frame 0.
        click(panel.optionBox());
        EXPECT_TRUE(filePreviewOption());
        EXPECT_TRUE(panel.animating());
        EXPECT_TRUE(panel.ticking());
        EXPECT_TRUE(panel.sound().playing());
        EXPECT_EQ(panel.frameCounter(), 0);
        panel.tick();
        EXPECT_EQ(panel.shownFrame(), 0);
    });
}

TEST_F(FilePreview, TheOptionSurvivesIntoTheNextOpenDialog)
{
    DialogHost host(100);
    // The first Open dialog only unticks the option and is cancelled; the second must start
    // unticked and must not play the fire.
    withPanel(host, [&](QFileDialog&, FilePreviewPanel& panel) { click(panel.optionBox()); });
    withPanel(host, [&](QFileDialog& chooser, FilePreviewPanel& panel) {
        EXPECT_FALSE(panel.optionBox()->isChecked());
        select(chooser, fire);
        expectPlaceholder(panel);
    });
}

TEST_F(FilePreview, ClosingTheDialogStopsTheSound)
{
    DialogHost host(100);
    // The guarded pointer becomes null once the panel is destroyed, which is checked after the
    // file dialog has closed.
    QPointer<FilePreviewPanel> shown;
    withPanel(host, [&](QFileDialog& chooser, FilePreviewPanel& panel) {
        select(chooser, fire);
        shown = &panel;
        chooser.reject();
        // Checked inside act, right after reject, so the animation and sound stop at the moment
        // the dialog closes rather than when it is destroyed.
        EXPECT_FALSE(panel.animating());
        EXPECT_FALSE(panel.sound().playing());
    });
    EXPECT_TRUE(shown.isNull());
}

// A picture of the Open dialog with the preview burning, to look at.
TEST_F(FilePreview, ScreenshotOfAPlayingPreview)
{
    const std::filesystem::path artifacts = std::filesystem::path(TORVIK_ARTIFACTS) / "dialog";
    std::filesystem::create_directories(artifacts);
    DialogHost host(100);
    // Flames along the edges of the picture's letters, with sparks.
    FilterParameters parameters = defaultParameters();
    parameters.maskType = 0;
    parameters.useSpark = 1;
    const std::filesystem::path title = folder / "Velmora" / "title.tvk";
    // Saved with 100 frames, so the 40 ticks below stay within the first pass of the loop.
    ASSERT_TRUE(saveParameterFile(title, makeTrack(parameters), 100));
    withPanel(host, [&](QFileDialog& chooser, FilePreviewPanel& panel) {
        select(chooser, title);
        for (int tick = 0; tick < 40; ++tick)
            panel.tick();
        const QImage preview = panel.grab(panel.previewRect()).toImage();
        // Counts the pixels whose red is above 150; more than 50 of them, and a centre that is not
        // the placeholder's grey, show the fire is burning.
        int burning = 0;
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x)
                burning += qRed(preview.pixel(x, y)) > 150;
        EXPECT_GT(burning, 50);
        EXPECT_NE(centreOf(panel), qRgb(128, 128, 128));
        // The whole file dialog is saved as a picture, preview panel included.
        EXPECT_TRUE(chooser.grab().toImage().save(QString::fromStdString((artifacts / "open-preview.png").string())));
    });
}

} // namespace
} // namespace torvik
