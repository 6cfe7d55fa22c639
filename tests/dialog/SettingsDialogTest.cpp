// The settings dialog as a user meets it: real widgets on the offscreen
// platform, clicked and typed into, with the preview rendered through the
// execute path from a real clip.

#include "DialogHost.h"

#include "dialog/AboutBox.h"
#include "dialog/FilePreview.h"
#include "effect/ParameterTable.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace torvik {
namespace {

namespace id = settingsControl;
using testing::click;
using testing::dialogControl;
using testing::DialogHost;
using testing::keyFrames;
using testing::marked;
using testing::MarkingTranslator;
using testing::pageControl;
using testing::typeAndLeave;

// Looks the control up among the dialog's own controls, outside the tab pages, as a line edit. The
// value it gives back is the field's raw text, not a parsed frame number.
QString fieldText(const SettingsDialog& dialog, int control)
{
    return dialogControl<QLineEdit>(dialog, control)->text();
}

// Reads only whether the control accepts input. The tests use it to follow which transport and key
// buttons the dialog turns on and off as the frame moves.
bool enabled(const SettingsDialog& dialog, int control) { return dialogControl(dialog, control)->isEnabled(); }

// A track with keys at the given frames, velocity 10 × the key's number + 1.
KeyTrack trackWithKeys(std::initializer_list<std::int32_t> frames)
{
    // One parameter set is reused for every key, so each key differs from the defaults only in
    // velocity. For example, {0, 40, 100} gives velocities 1, 11 and 21 at frames 0, 40 and 100.
    FilterParameters parameters = defaultParameters();
    KeyTrack track = makeTrack(parameters);
    int n = 0;
    for (std::int32_t frame : frames) {
        parameters.velocity = std::uint8_t(10 * n++ + 1);
        setKey(track, frame, parameters);
    }
    return track;
}

// Pixels of the preview in fire colours: red above green above blue.
int firePixels(const QImage& picture)
{
    // Counts a pixel only if its red is above 150 and red > green > blue all hold strictly. For
    // example, (200, 120, 40) counts, but (200, 200, 40) and (140, 100, 50) do not.
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qRed(pixel) > 150 && qRed(pixel) > qGreen(pixel) && qGreen(pixel) > qBlue(pixel))
                ++count;
        }
    return count;
}

// With no settings handle, opening the dialog has the host make one. The trackbar and frame-count
// field both come from the host's frame count of 300, and the window opens stopped, so only play
// is enabled.
TEST(SettingsDialog, WithoutSettingsMakesAHandleWithOneKeyOfDefaults)
{
    DialogHost host(300);
    auto dialog = host.open();
    ASSERT_NE(host.record.settingsHandle, nullptr);
    EXPECT_EQ(dialog->track().usedKeys(), 1);
    EXPECT_EQ(dialog->parameters(), defaultParameters());
    EXPECT_EQ(fieldText(*dialog, id::frameField), "0");
    EXPECT_EQ(fieldText(*dialog, id::frameCountField), "300");
    EXPECT_EQ(dialogControl<QSlider>(*dialog, id::trackbar)->maximum(), 300);
    EXPECT_FALSE(enabled(*dialog, id::stop));
    EXPECT_TRUE(enabled(*dialog, id::play));
    EXPECT_EQ(dialog->windowTitle(), "KOR Torvik");
}

TEST(SettingsDialog, OpensAtTheFrameTheSettingsWereLeftAt)
{
    // The stored frame may carry either sign. Both 40 and -40 open at frame 40, where the second
    // key of trackWithKeys gives velocity 11.
    for (std::int32_t stored : {40, -40}) {
        SCOPED_TRACE(stored);
        DialogHost host(300);
        KeyTrack track = trackWithKeys({0, 40, 100});
        track.setDialogFrame(stored);
        host.useSettings(track);
        auto dialog = host.open();
        EXPECT_EQ(dialog->currentFrame(), 40);
        EXPECT_EQ(fieldText(*dialog, id::frameField), "40");
        EXPECT_EQ(dialogControl<QSlider>(*dialog, id::trackbar)->value(), 40);
        EXPECT_EQ(dialog->parameters().velocity, 11);
    }
}

TEST(SettingsDialog, ThePreviewShowsTheFireOnTheClipAndStoresTheShownFrame)
{
    DialogHost host(11);
    host.useClip();
    auto dialog = host.open();
    // Moving the frame renders a preview, and that render writes the shown frame into the track in
    // the host's handle as a positive number.
    dialog->goToFrame(6);
    EXPECT_EQ(host.settingsTrack().dialogFrame(), 6);
    // The fire needs a few frames to rise from the letters.
    for (int frame = 7; frame <= 10; ++frame)
        dialog->goToFrame(frame);
    // Only the preview's rectangle is grabbed, so the fire count ignores the controls around it.
    const QImage preview = dialog->grab(dialog->previewRect()).toImage();
    EXPECT_GT(firePixels(preview), 200);
    EXPECT_EQ(host.settingsTrack().dialogFrame(), 10);

    // At frame 0 the stored frame is 0, which hands rendering back to the
    // host's own frame numbers.
    click(dialogControl(*dialog, id::toStart));
    // The frame goes back to 0 through the to-start button, so the store happens through the
    // button's path rather than a direct call.
    EXPECT_EQ(host.settingsTrack().dialogFrame(), 0);
}

// A host that delivers a frame half as wide as asked: black, with a white
// bar three pixels wide at column 20, its rows as wide as it says.
void deliverNarrowBar(std::int32_t, PixelMap** map, std::int32_t* bounds, void*)
{
    // The bounds are read as left, top, right and bottom, and the width is halved. For bounds {0,
    // 0, 100, 80}, 50 × 80 pixels are written with rows 50 pixels apart, and the bar fills columns
    // 20 to 22.
    const int width = (bounds[2] - bounds[0]) / 2;
    const int height = bounds[3] - bounds[1];
    std::uint8_t* pixels = (*map)->pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = pixels + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
            const std::uint8_t level = x >= 20 && x < 23 ? 255 : 0;
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = 255;
        }
    // Writing the right bound back is how the caller learns the frame is narrower than asked. With
    // the example above, bounds[2] becomes 50.
    bounds[2] = bounds[0] + width;
}

TEST(SettingsDialog, APreviewOfANarrowerFrameKeepsTheFireOverWhatBurns)
{
    DialogHost host(11);
    host.record.getSourceFrame = &deliverNarrowBar;
    auto dialog = host.open();
    for (int frame = 1; frame <= 8; ++frame)
        dialog->goToFrame(frame);
    // The half-wide picture is stretched over the preview: the bar covers
    // columns 40 to 45, and the fire rises over it, a few columns either way.
    const QImage preview = dialog->grab(dialog->previewRect()).toImage();
    ASSERT_EQ(preview.width(), dialog->previewRect().width());
    // Integer division gives the source width, so the factor is exactly 2 for even widths and
    // slightly more for odd ones. A width of 321 gives 321 / 160 = 2.00625.
    const double stretch = double(preview.width()) / double(preview.width() / 2);
    int onBar = 0;
    int elsewhere = 0;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x) {
            const QRgb pixel = preview.pixel(x, y);
            // A red below 100 is taken as no fire, so the black background and the white-free dark
            // areas never count.
            if (qRed(pixel) < 100)
                continue;
            // Maps each preview column back to its source column. The window 12 to 30 is the bar's
            // columns 20 to 22 widened by 8 on each side, to allow for the fire spreading
            // sideways.
            const double column = x / stretch;
            (column >= 12 && column < 31 ? onBar : elsewhere) += 1;
        }
    EXPECT_GT(onBar, 100);
    // No reddish pixel may appear outside that window: the stretched picture must line the fire up
    // with the bar and not with the full-width frame.
    EXPECT_EQ(elsewhere, 0);
}

TEST(SettingsDialog, GoShowsTheTypedFrameWithinTheClip)
{
    struct Case {
        QString typed;
        std::int32_t frame;
        QString fieldAfter;
    };
    // Examples: "5000" is held at the last frame, 300. An empty field goes to frame 0, and "007"
    // reads as 7.
    const Case cases[] = {{"120", 120, "120"}, {"5000", 300, "300"}, {"", 0, ""}, {"007", 7, "7"}};
    DialogHost host(300);
    auto dialog = host.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case starts from frame 50, which none of the cases expects, so every Go really
        // moves the trackbar.
        dialog->goToFrame(50);
        auto* field = dialogControl<QLineEdit>(*dialog, id::frameField);
        field->setText(c.typed);
        click(dialogControl(*dialog, id::go));
        EXPECT_EQ(dialog->currentFrame(), c.frame);
        EXPECT_EQ(dialogControl<QSlider>(*dialog, id::trackbar)->value(), c.frame);
        // The trackbar move writes the frame back in any case.
        EXPECT_EQ(field->text(), QString::number(c.frame));
    }
}

TEST(SettingsDialog, FrameButtonsGoToTheEnds)
{
    DialogHost host(300);
    auto dialog = host.open();
    click(dialogControl(*dialog, id::toEnd));
    EXPECT_EQ(dialog->currentFrame(), 300);
    click(dialogControl(*dialog, id::toStart));
    EXPECT_EQ(dialog->currentFrame(), 0);
}

// Checks that 70000, above what fits in 16 bits, is still the trackbar's maximum. Both the end
// button and the typed value 69999 are reached exactly.
TEST(SettingsDialog, AClipLongerThan65535FramesKeepsEveryFrameInReach)
{
    DialogHost host(70000);
    auto dialog = host.open();
    EXPECT_EQ(dialogControl<QSlider>(*dialog, id::trackbar)->maximum(), 70000);
    click(dialogControl(*dialog, id::toEnd));
    EXPECT_EQ(dialog->currentFrame(), 70000);
    dialogControl<QLineEdit>(*dialog, id::frameField)->setText("69999");
    click(dialogControl(*dialog, id::go));
    EXPECT_EQ(dialog->currentFrame(), 69999);
}

TEST(SettingsDialog, EditingAtAFrameAddsOrOverwritesItsKey)
{
    DialogHost host(300);
    host.useSettings(trackWithKeys({0, 100}));
    auto dialog = host.open();
    dialog->goToFrame(40);
    // Frame 40 lies between the keys at 0 and 100, so there is no key there to remove.
    EXPECT_FALSE(enabled(*dialog, id::removeKey));

    // Control 1087 is the velocity field of the fire page. Committing a value there adds a key at
    // the current frame, which then enables Remove Key.
    typeAndLeave(*dialog, pageControl<QLineEdit>(*dialog, 1087), "77");
    EXPECT_EQ(keyFrames(dialog->track()), (std::vector<std::int32_t>{0, 40, 100}));
    EXPECT_TRUE(enabled(*dialog, id::removeKey));
    // A second edit at the same frame overwrites that key, so the key frames stay 0, 40 and 100.
    typeAndLeave(*dialog, pageControl<QLineEdit>(*dialog, 1087), "33");
    EXPECT_EQ(keyFrames(dialog->track()), (std::vector<std::int32_t>{0, 40, 100}));
    FilterParameters atForty;
    evaluateAt(40, dialog->track(), atForty);
    EXPECT_EQ(atForty.velocity, 33);
    // The preview stores the track in the host's handle as it is edited.
    EXPECT_EQ(keyFrames(host.settingsTrack()), (std::vector<std::int32_t>{0, 40, 100}));
}

TEST(SettingsDialog, RemoveKeyThenPrevKeyGoesBackToKeyZero)
{
    DialogHost host(300);
    host.useSettings(trackWithKeys({0, 50}));
    auto dialog = host.open();
    dialog->goToFrame(50);
    EXPECT_TRUE(enabled(*dialog, id::removeKey));
    click(dialogControl(*dialog, id::removeKey));
    // With only the key at frame 0 left, Remove Key is disabled again. Previous Key then lands on
    // frame 0, and the track's dialog frame follows it.
    EXPECT_FALSE(enabled(*dialog, id::removeKey));
    EXPECT_EQ(dialog->track().usedKeys(), 1);
    click(dialogControl(*dialog, id::previousKey));
    EXPECT_EQ(dialog->currentFrame(), 0);
    EXPECT_EQ(dialog->track().dialogFrame(), 0);
}

TEST(SettingsDialog, KeyButtonsStepBetweenKeys)
{
    DialogHost host(300);
    host.useSettings(trackWithKeys({0, 50, 120}));
    auto dialog = host.open();
    dialog->goToFrame(60);
    // From frame 60, Next Key goes to 120 and Previous Key steps back to 50, then 0.
    click(dialogControl(*dialog, id::nextKey));
    EXPECT_EQ(dialog->currentFrame(), 120);
    EXPECT_TRUE(enabled(*dialog, id::removeKey));
    click(dialogControl(*dialog, id::previousKey));
    EXPECT_EQ(dialog->currentFrame(), 50);
    click(dialogControl(*dialog, id::previousKey));
    EXPECT_EQ(dialog->currentFrame(), 0);
    // Remove Key is disabled on frame 0 even though a key sits there.
    EXPECT_FALSE(enabled(*dialog, id::removeKey));
}

TEST(SettingsDialog, RemovingKeysChangesTheParametersButNotThePageUntilTheFrameMoves)
{
    DialogHost host(300);
    host.useSettings(trackWithKeys({0, 50}));
    auto dialog = host.open();
    dialog->goToFrame(50);
    // At frame 50 the page shows the second key's velocity, 11.
    EXPECT_EQ(pageControl<QLineEdit>(*dialog, 1087)->text(), "11");
    // Remove All leaves only the frame-0 key, so the parameters drop to velocity 1. The page keeps
    // showing 11 until the frame moves, as at frame 51 below.
    click(dialogControl(*dialog, id::removeAll));
    EXPECT_EQ(dialog->track().usedKeys(), 1);
    EXPECT_EQ(dialog->parameters().velocity, 1);
    EXPECT_EQ(pageControl<QLineEdit>(*dialog, 1087)->text(), "11");
    dialog->goToFrame(51);
    EXPECT_EQ(pageControl<QLineEdit>(*dialog, 1087)->text(), "1");
}

TEST(SettingsDialog, ResetLeavesOneKeyOfDefaultsAtFrameZero)
{
    DialogHost host(300);
    host.useSettings(trackWithKeys({0, 50, 120}));
    auto dialog = host.open();
    dialog->goToFrame(77);
    // Reset moves the frame and trackbar to 0 and replaces the whole track with one made from the
    // defaults. The velocity field then shows the default of 50.
    click(dialogControl(*dialog, id::reset));
    EXPECT_EQ(dialog->currentFrame(), 0);
    EXPECT_EQ(dialogControl<QSlider>(*dialog, id::trackbar)->value(), 0);
    EXPECT_EQ(dialog->track(), makeTrack(defaultParameters()));
    EXPECT_EQ(dialog->parameters(), defaultParameters());
    EXPECT_EQ(pageControl<QLineEdit>(*dialog, 1087)->text(), "50");
}

// Let the event loop run until a condition holds or a second has passed.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up after 5000 ms by the elapsed timer, and runs the event loop in slices of at most 5
    // ms between checks.
    while (!condition() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Checks again after the loop, so a condition that came true in the last slice still counts.
    return condition();
}

TEST(SettingsDialog, PlayRunsFrameAfterFrameAndWrapsAfterTheLast)
{
    DialogHost host(3);
    auto dialog = host.open();
    // Starts from the last frame. With a frame count of 3 that is frame 3, so the first step of
    // play must wrap round to 0.
    click(dialogControl(*dialog, id::toEnd));
    std::vector<std::int32_t> shown;
    // Every change of the frame field is recorded, so the order of the steps can be checked after
    // play runs.
    QObject::connect(dialogControl<QLineEdit>(*dialog, id::frameField), &QLineEdit::textChanged,
                     [&shown](const QString& text) { shown.push_back(text.toInt()); });
    click(dialogControl(*dialog, id::play));
    EXPECT_FALSE(enabled(*dialog, id::play));
    EXPECT_TRUE(enabled(*dialog, id::stop));
    ASSERT_TRUE(waitFor([&] { return shown.size() >= 6; }));
    click(dialogControl(*dialog, id::stop));
    // Frames 0 to 3 are all shown before wrapping, which means the frame count is the last frame
    // rather than a count of frames.
    EXPECT_EQ(std::vector<std::int32_t>(shown.begin(), shown.begin() + 6),
              (std::vector<std::int32_t>{0, 1, 2, 3, 0, 1}));

    // Once stop is handled, no further step reaches the dialog.
    const std::size_t stoppedAt = shown.size();
    const std::int32_t frame = dialog->currentFrame();
    // Waiting 50 ms gives any leftover timer event a chance to arrive. Neither the field nor the
    // frame may change during it.
    QTest::qWait(50);
    EXPECT_EQ(shown.size(), stoppedAt);
    EXPECT_EQ(dialog->currentFrame(), frame);
    EXPECT_TRUE(enabled(*dialog, id::play));
    EXPECT_FALSE(enabled(*dialog, id::stop));
}

TEST(SettingsDialog, PlayWithFrameCountZeroShowsFrameZeroOverAndOver)
{
    DialogHost host(0);
    auto dialog = host.open();
    // Counts renders rather than frame changes, since with a frame count of 0 the frame never
    // changes from 0.
    const int before = host.renders;
    click(dialogControl(*dialog, id::play));
    ASSERT_TRUE(waitFor([&] { return host.renders >= before + 3; }));
    EXPECT_EQ(dialog->currentFrame(), 0);
    click(dialogControl(*dialog, id::stop));
}

TEST(SettingsDialog, ClosingWhilePlayingStopsTheAnimation)
{
    for (int button : {id::ok, id::cancel}) {
        SCOPED_TRACE(button);
        DialogHost host(50);
        auto dialog = host.open();
        const int before = host.renders;
        click(dialogControl(*dialog, id::play));
        // Closed while it plays, not before it started.
        ASSERT_TRUE(waitFor([&] { return host.renders >= before + 2; }));
        click(dialogControl(*dialog, button));
        EXPECT_FALSE(dialog->isVisible());
        const std::int32_t frame = dialog->currentFrame();
        QTest::qWait(50);
        EXPECT_EQ(dialog->currentFrame(), frame);
    }
}

// A host that counts its library calls.
struct CountingHost {
    // Each call counts itself and fills a fresh block of the asked size with 0xEE. It returns the
    // address of master, which points into that block, so the handle is a pointer to a pointer and
    // the data is reached through it.
    static std::uint8_t** newHandle(void* context, std::int32_t size)
    {
        auto* host = static_cast<CountingHost*>(context);
        ++host->handlesMade;
        host->block.assign(std::size_t(size), 0xEE);
        host->master = host->block.data();
        return &host->master;
    }
    // Remembers the handle it was given and returns 0.
    static std::int32_t adopt(void* context, std::uint8_t** handle)
    {
        auto* host = static_cast<CountingHost*>(context);
        host->adopted = handle;
        return 0;
    }
    HostServices services()
    {
        // The first entry is the struct's own size and the second is this object, passed back as
        // context to both callbacks. All other entries stay null.
        return {sizeof(HostServices), this, nullptr, &newHandle, &adopt, nullptr, nullptr, nullptr};
    }

    int handlesMade = 0;
    std::uint8_t** adopted = nullptr;
    std::vector<std::uint8_t> block;
    std::uint8_t* master = nullptr;
};

TEST(SettingsDialog, OkStoresTheTrackWithTheFrameHandedBackToTheHost)
{
    DialogHost host(300);
    host.useSettings(trackWithKeys({0, 40}));
    auto dialog = host.open();
    // OK at frame 40 stores the frame negated, as -40. The preview stores it positive, and opening
    // treats either sign the same way.
    dialog->goToFrame(40);
    typeAndLeave(*dialog, pageControl<QLineEdit>(*dialog, 1087), "90");
    click(dialogControl(*dialog, id::ok));
    EXPECT_EQ(dialog->result(), settingsAccepted);
    const KeyTrack stored = host.settingsTrack();
    EXPECT_EQ(stored.dialogFrame(), -40);
    FilterParameters atForty;
    evaluateAt(40, stored, atForty);
    EXPECT_EQ(atForty.velocity, 90);
}

TEST(SettingsDialog, CancelKeepsWhatTheLastPreviewStored)
{
    DialogHost host(300);
    host.useSettings(trackWithKeys({0}));
    auto dialog = host.open();
    dialog->goToFrame(25);
    // The edit at frame 25 adds a key and renders, which stores the track in the handle before
    // Cancel.
    typeAndLeave(*dialog, pageControl<QLineEdit>(*dialog, 1087), "90");
    click(dialogControl(*dialog, id::cancel));
    EXPECT_EQ(dialog->result(), settingsCancelled);
    // The edits reached the handle with the preview, with the positive
    // frame of the last preview.
    EXPECT_EQ(host.settingsTrack().dialogFrame(), 25);
    EXPECT_EQ(host.settingsTrack(), dialog->track());
}

TEST(SettingsDialog, ClosingTheWindowIsCancel)
{
    DialogHost host(300);
    auto dialog = host.open();
    // Closing the window without pressing a button gives the same result code as Cancel.
    dialog->close();
    EXPECT_EQ(dialog->result(), settingsCancelled);
}

TEST(SettingsDialog, OkMakesAndHandsOverASettingsHandleWhenTheHostHasNone)
{
    CountingHost counting;
    DialogHost host(300);
    const HostServices services = counting.services();
    host.library.install(&services);
    auto dialog = host.open();
    // The dialog made its handle at once, through the host.
    EXPECT_EQ(counting.handlesMade, 1);
    EXPECT_EQ(counting.adopted, nullptr);

    // A host that dropped the handle meanwhile gets a new one, adopted.
    host.record.settingsHandle = nullptr;
    dialog->goToFrame(12);
    click(dialogControl(*dialog, id::ok));
    EXPECT_EQ(counting.handlesMade, 2);
    ASSERT_NE(counting.adopted, nullptr);
    EXPECT_EQ(host.record.settingsHandle, counting.adopted);
    KeyTrack stored;
    // Reads the first KeyTrack::size bytes of the block. A key count of 1 and frame -12 show the
    // dialog's track overwrote the 0xEE fill.
    std::copy_n(counting.block.begin(), KeyTrack::size, stored.bytes.begin());
    EXPECT_EQ(stored.dialogFrame(), -12);
    EXPECT_EQ(stored.usedKeys(), 1);
}

TEST(SettingsDialog, CompanionFilesLieInTheModulesDirectory)
{
    DialogHost host(10);
    // The module folder contains a space, which checks that paths are joined rather than split
    // into words.
    auto dialog = host.open("/opt/some where/lib");
    EXPECT_EQ(dialog->helpPath(), "/opt/some where/lib/torvikprm.pdf");
    EXPECT_EQ(dialog->soundPath(), "/opt/some where/lib/fire1.wav");
    EXPECT_EQ(dialog->parameterFolder(), "/opt/some where/lib/Velmora");
    EXPECT_TRUE(enabled(*dialog, id::about));
}

// The texts a window shows: captions of labels, buttons and group boxes,
// tabs and its title. Fields show values, not texts.
std::vector<QString> shownTexts(const QWidget& window)
{
    // The window title comes first. Labels, buttons, group boxes and every tab of a tab bar
    // follow, one kind per widget, in the else-if order.
    std::vector<QString> texts{window.windowTitle()};
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts.push_back(label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.push_back(button->text());
        else if (const auto* box = qobject_cast<const QGroupBox*>(widget))
            texts.push_back(box->title());
        else if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts.push_back(tabs->tabText(tab));
    }
    // Empty captions are dropped, so icon-only buttons and blank labels do not fail the marking
    // check.
    std::erase_if(texts, [](const QString& text) { return text.isEmpty(); });
    return texts;
}

// With a translation installed, every text of the dialog, its five pages,
// the About box and the Open dialog's preview panel is the translated one,
// looked up in the program's own contexts (a host's translations cannot
// reach them, nor ours the host's).
TEST(SettingsDialog, EveryTextIsLookedUpInTheTranslation)
{
    MarkingTranslator translation;
    // The translator is installed before the windows are built, because they take their texts when
    // they are constructed.
    QCoreApplication::installTranslator(&translation);
    DialogHost host(10);
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.push_back(host.open());
    Random random;
    windows.push_back(std::make_unique<AboutBox>(random, std::filesystem::path()));
    windows.push_back(std::make_unique<FilePreviewPanel>(nullptr, std::filesystem::path()));
    // Removing the translator now leaves the texts already shown unchanged. The checks below still
    // see the translated strings.
    QCoreApplication::removeTranslator(&translation);

    for (const auto& window : windows) {
        const std::vector<QString> texts = shownTexts(*window);
        EXPECT_FALSE(texts.empty());
        for (const QString& text : texts)
            EXPECT_TRUE(marked(text)) << window->metaObject()->className() << ": \"" << text.toStdString() << '"';
    }
    // Qt's own widgets look up theirs under their class names.
    for (const std::string& context : translation.contexts)
        EXPECT_TRUE(context.starts_with("torvik::") || context.starts_with("Q")) << context;
}

// Pictures of the dialog on every page, to look at: the title clip burning
// in the preview.
TEST(SettingsDialog, ScreenshotsOfEveryPage)
{
    // The folder comes from a build-time path, and is created on each run.
    const std::filesystem::path folder = std::filesystem::path(TORVIK_ARTIFACTS) / "dialog";
    std::filesystem::create_directories(folder);
    DialogHost host(11);
    host.useClip();
    auto dialog = host.open();
    const char* names[] = {"fire", "color", "mask", "transitions", "addition"};
    std::int32_t frame = 0;
    // Six frames per page with frame++ % 12 go through 0 to 11 and wrap. The fire, color and mask
    // pages get 0–5, 6–11 and 0–5, which keeps every frame inside the 11-frame clip.
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(names[tab]);
        testing::showTab(*dialog, TabIndex(tab));
        for (int step = 0; step < 6; ++step)
            dialog->goToFrame(frame++ % 12);
        const QImage picture = dialog->grab().toImage();
        // The grab of the whole window is cropped to the preview rectangle before the fire pixels
        // are counted.
        EXPECT_GT(firePixels(picture.copy(dialog->previewRect())), 200);
        const std::filesystem::path file = folder / (std::string("settings-") + names[tab] + ".png");
        EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));
    }
}

} // namespace
} // namespace torvik
