// The Color and Mask pages' own controls inside the settings dialog: the
// palette editor, the glow colour swatch and the rotation dial, set up from
// the parameters, read back into a key, and refreshed.

#include "DialogHost.h"
#include "controls/ControlTesting.h"

#include "controls/ColorRect.h"
#include "controls/PaletteEditor.h"
#include "controls/RotationRect.h"

#include <QTabBar>

#include <gtest/gtest.h>

namespace torvik {
namespace {

using testing::ColorDialogAnswer;
using testing::DialogHost;
using testing::dialPoint;
using testing::keyFrames;
using testing::showTab;

using testing::sliderGroove;

// The shown page's control of a class.
template <class Control>
Control* pageChild(const SettingsDialog& dialog)
{
    // Only the shown page's direct children are searched, and the first of the class is returned,
    // so a page with two such controls yields the first in child order.
    for (QObject* child : shownPage(dialog.tabs())->children())
        if (auto* control = dynamic_cast<Control*>(child))
            return control;
    // A non-fatal failure; the test goes on with a null pointer.
    ADD_FAILURE() << "no such control on the page";
    return nullptr;
}

QWidget* editorChild(const SettingsDialog& dialog, int id)
{
    // Ids are looked up among the palette editor's own controls through its record, not among the
    // page's children.
    return testing::editorChild(pageChild<PaletteEditor>(dialog)->record(), id);
}

TEST(ColorPage, TheEditorAndTheSwatchShowTheParameters)
{
    DialogHost host(100);
    auto dialog = host.open();
    showTab(*dialog, TabIndex::color);
    PaletteEditor* editor = pageChild<PaletteEditor>(*dialog);
    PaletteEditorRecord& record = editor->record();
    // The editor's object name is its control id, 1001, as the dial's is 1002.
    EXPECT_EQ(editor->geometry(), QRect(2, 2, 125, 140));
    EXPECT_EQ(editor->objectName(), "1001");
    // Default stops fall from 255 to 0; colours are 0x00BBGGRR, so black, red, yellow and white,
    // read the same way as the glow swatch below.
    const int stops[] = {255, 171, 85, 0};
    const Colour colours[] = {0x000000, 0x0000FF, 0x00FFFF, 0xFFFFFF};
    for (int stop = 0; stop < 4; ++stop) {
        EXPECT_EQ(stopSlider(record, stop).value, stops[stop]);
        EXPECT_EQ(colorSwatch(record, stop).color, colours[stop]);
    }
    // Each stop is bounded by its neighbours' values: stop 0 may not go below stop 1's 171, stop 1
    // lies between 85 and 255, stop 2 between 0 and 171, and stop 3 not above 85.
    EXPECT_EQ(record.stopSlider0.lowLimit, 171);
    EXPECT_EQ(record.stopSlider1.lowLimit, 85);
    EXPECT_EQ(record.stopSlider1.highLimit, 255);
    EXPECT_EQ(record.stopSlider2.lowLimit, 0);
    EXPECT_EQ(record.stopSlider2.highLimit, 171);
    EXPECT_EQ(record.stopSlider3.highLimit, 85);
    EXPECT_EQ(record.useToggle.state, controlState::normal);

    // The glow swatch lies inside the button that frames it, in yellow.
    ColorRect* swatch = pageChild<ColorRect>(*dialog);
    // Control 2190 is the frame button; the swatch sits 2 pixels in at the left and top and 3 at
    // the right and bottom.
    const QRect frame = testing::pageControl(*dialog, 2190)->geometry();
    EXPECT_EQ(swatch->geometry(), frame.adjusted(2, 2, -3, -3));
    // The default glow 0x00FFFF, read as blue-green-red, is yellow.
    EXPECT_EQ(swatch->grab().toImage().pixel(5, 5), qRgb(0xFF, 0xFF, 0x00));
}

TEST(ColorPage, DraggingAStopStoresTheWholePaletteAsTheKeyAtTheFrame)
{
    DialogHost host(100);
    auto dialog = host.open();
    testing::WindowMouse mouse(dialog.get());
    dialog->goToFrame(40);
    showTab(*dialog, TabIndex::color);
    PaletteEditorRecord& record = pageChild<PaletteEditor>(*dialog)->record();
    // Child 3 is the second stop's slider; dragging its thumb to y = 25 sets the value 201.
    QWidget* slider = editorChild(*dialog, 3);
    testing::grabThumb(mouse, slider);
    mouse.move(slider, {sliderGroove, 25});
    mouse.release(slider, {sliderGroove, 25});
    // Posted events are handled before the checks, so anything the drag queued has reached the
    // record and the track.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(record.stopSlider1.value, 201);
    // The new value becomes stop 0's low limit and stop 2's high limit.
    EXPECT_EQ(record.stopSlider0.lowLimit, 201);
    EXPECT_EQ(record.stopSlider2.highLimit, 201);
    // One key is added at frame 40 beside the one at 0, and it holds all four stops and colours,
    // not only the stop moved, while the custom-palette flag stays 0.
    EXPECT_EQ(keyFrames(dialog->track()), (std::vector<std::int32_t>{0, 40}));
    FilterParameters stored{};
    evaluateAt(40, dialog->track(), stored);
    EXPECT_EQ(stored.paletteStops, (std::array<std::uint8_t, 4>{255, 201, 85, 0}));
    EXPECT_EQ(stored.paletteColors, (std::array<Colour, 4>{0x000000, 0x0000FF, 0x00FFFF, 0xFFFFFF}));
    EXPECT_EQ(stored.useCustomPalette, 0);
}

TEST(ColorPage, TheToggleFollowsAResetAndTouchingThePaletteKeepsTheNewValue)
{
    DialogHost host(100);
    auto dialog = host.open();
    testing::WindowMouse mouse(dialog.get());
    showTab(*dialog, TabIndex::color);
    // Child 10 is the use toggle: clicking it sets useCustomPalette to 1 and the toggle's state to
    // active.
    mouse.click(editorChild(*dialog, 10), {12, 10});
    EXPECT_EQ(dialog->parameters().useCustomPalette, 1);
    PaletteEditorRecord& record = pageChild<PaletteEditor>(*dialog)->record();
    EXPECT_EQ(record.useToggle.state, controlState::active);

    // Reset puts the flag back to 0, and the toggle follows without being clicked.
    testing::click(testing::dialogControl(*dialog, settingsControl::reset));
    EXPECT_EQ(dialog->parameters().useCustomPalette, 0);
    EXPECT_EQ(record.useToggle.state, controlState::normal);

    // A swatch whose dialog is cancelled still reports the palette.
    const ColorDialogAnswer answer([](QColorDialog*) { return false; });
    mouse.click(editorChild(*dialog, 9), {12, 10});
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(dialog->parameters().useCustomPalette, 0);
}

TEST(ColorPage, ARefreshRewritesTheStopsAndTheirLimits)
{
    DialogHost host(100);
    FilterParameters keyed = defaultParameters();
    keyed.paletteStops = {240, 200, 100, 20};
    keyed.paletteColors[1] = 0x00FF00;
    KeyTrack track = makeTrack(defaultParameters());
    // The default sits at frame 0 and a keyed palette at 100, with colour 1 changed to 0x00FF00,
    // green.
    setKey(track, 100, keyed);
    host.useSettings(track);
    auto dialog = host.open();
    showTab(*dialog, TabIndex::color);
    PaletteEditorRecord& record = pageChild<PaletteEditor>(*dialog)->record();
    // The editor's colour strip at frame 0, kept to tell whether moving to frame 100 rebuilds it.
    const ColorTable before = editorPaletteTable();

    // Moving the frame refreshes values and limits from the track: stop 0 at least 200, stop 1
    // between 100 and 240, stop 2 between 20 and 200, and stop 3 at most 100.
    dialog->goToFrame(100);
    EXPECT_EQ(record.stopSlider0.value, 240);
    EXPECT_EQ(record.stopSlider1.value, 200);
    EXPECT_EQ(record.stopSlider0.lowLimit, 200);
    EXPECT_EQ(record.stopSlider1.lowLimit, 100);
    EXPECT_EQ(record.stopSlider1.highLimit, 240);
    EXPECT_EQ(record.stopSlider2.lowLimit, 20);
    EXPECT_EQ(record.stopSlider2.highLimit, 200);
    EXPECT_EQ(record.stopSlider3.highLimit, 100);
    EXPECT_EQ(record.colorSwatch1.color, 0x00FF00u);
    EXPECT_NE(editorPaletteTable(), before) << "the strip is rebuilt";
    EXPECT_EQ(keyFrames(dialog->track()), (std::vector<std::int32_t>{0, 100})) << "and nothing is stored";
}

TEST(ColorPage, TheGlowColourIsStoredOnlyWhenConfirmed)
{
    DialogHost host(100);
    auto dialog = host.open();
    testing::WindowMouse mouse(dialog.get());
    dialog->goToFrame(30);
    showTab(*dialog, TabIndex::color);
    ColorRect* swatch = pageChild<ColorRect>(*dialog);
    {
        // Blue is picked but the dialog is cancelled, so the glow stays yellow and frame 30 gets
        // no key.
        const ColorDialogAnswer answer([](QColorDialog* colours) {
            colours->setCurrentColor(Qt::blue);
            return false;
        });
        mouse.click(swatch, {5, 5});
        EXPECT_EQ(answer.seen(), 1);
    }
    EXPECT_EQ(dialog->parameters().glowColor, 0x00FFFFu);
    EXPECT_EQ(keyFrames(dialog->track()), std::vector<std::int32_t>{0});

    const int renders = host.renders;
    // A confirmed orange, red 0xFF and green 0x80, is stored as 0x0080FF, adds a key at frame 30
    // and renders the preview again.
    const ColorDialogAnswer answer([](QColorDialog* colours) {
        colours->setCurrentColor(QColor(0xFF, 0x80, 0x00));
        return true;
    });
    mouse.click(swatch, {5, 5});
    EXPECT_EQ(dialog->parameters().glowColor, 0x0080FFu);
    EXPECT_EQ(keyFrames(dialog->track()), (std::vector<std::int32_t>{0, 30}));
    EXPECT_GT(host.renders, renders) << "the preview shows the new glow";
}

TEST(MaskPage, TheDialReadsBackAsTiltAndAngle)
{
    struct Case {
        QPoint point;
        float tilt;
        float angle;
    };
    DialogHost host(100);
    auto dialog = host.open();
    testing::WindowMouse mouse(dialog.get());
    showTab(*dialog, TabIndex::mask);
    RotationRect* dial = pageChild<RotationRect>(*dialog);
    EXPECT_EQ(dial->geometry(), QRect(5, 5, 60, 60));
    EXPECT_EQ(dial->objectName(), "1002");
    // The default tilt 0 puts the knob in the middle.
    EXPECT_EQ(QPoint(dial->record().knobX, dial->record().knobY), QPoint(30, 30));

    // The edge of the reach, the centre, and a point level with the centre,
    // which keeps the direction.
    for (const Case& c : {Case{{30, 10}, 129.2f, 90.0f}, Case{{30, 30}, 0.0f, 90.0f}, Case{{40, 30}, 59.3f, 90.0f}}) {
        // The reach is 20 pixels from (30, 30): (30, 10) at its edge gives tilt 129.2; the centre
        // gives tilt 0 and keeps the angle 90 from before; (40, 30), level with the centre, keeps
        // 90 as well.
        mouse.click(dial, c.point);
        EXPECT_NEAR(dialog->parameters().rotationTilt, c.tilt, 0.1) << c.point.x() << "," << c.point.y();
        EXPECT_NEAR(dialog->parameters().rotationAngle, c.angle, 1e-4);
    }
    // Clicks at frame 0 change the existing key rather than adding one, so that key holds the last
    // click's tilt.
    EXPECT_EQ(keyFrames(dialog->track()), std::vector<std::int32_t>{0});
    FilterParameters stored{};
    evaluateAt(0, dialog->track(), stored);
    EXPECT_NEAR(stored.rotationTilt, 59.3f, 0.1);
}

TEST(MaskPage, TwoTurnsOnTheDialStoreAboutSevenHundredAndTwentyDegrees)
{
    DialogHost host(100);
    auto dialog = host.open();
    testing::WindowMouse mouse(dialog.get());
    showTab(*dialog, TabIndex::mask);
    RotationRect* dial = pageChild<RotationRect>(*dialog);
    // The pointer moves over the dial before the press; going from 2 to 722 degrees is 720 more,
    // stored as the angle to within 4 degrees.
    mouse.move(dial, dialPoint(2, 15));
    mouse.press(dial, dialPoint(2, 15));
    for (int degrees = 20; degrees <= 722; degrees += 20)
        mouse.move(dial, dialPoint(degrees, 15));
    mouse.move(dial, dialPoint(722, 15));
    mouse.release(dial, dialPoint(722, 15));
    EXPECT_NEAR(dialog->parameters().rotationAngle, 720.0f, 4.0f);

    // A page shown again starts counting from nothing.
    showTab(*dialog, TabIndex::fire);
    showTab(*dialog, TabIndex::mask);
    EXPECT_EQ(pageChild<RotationRect>(*dialog)->record().turns, 0);
}

TEST(MaskPage, TheDialShowsTheKeyedAngleAndTilt)
{
    DialogHost host(100);
    FilterParameters keyed = defaultParameters();
    keyed.rotationAngle = 400.0f;
    keyed.rotationTilt = 255.0f;
    KeyTrack track = makeTrack(keyed);
    host.useSettings(track);
    auto dialog = host.open();
    showTab(*dialog, TabIndex::mask);
    RotationRecord& record = pageChild<RotationRect>(*dialog)->record();
    // A keyed 400 degrees shows as 40 within the turn, and with tilt 255 the knob lands at (49,
    // 13).
    EXPECT_FLOAT_EQ(record.angleInTurn, 40.0f);
    EXPECT_EQ(QPoint(record.knobX, record.knobY), QPoint(49, 13));
}

// The palette editor and the dial of pages hidden while the frame moves
// show the new frame's values when their tabs are selected again.
TEST(ColorMaskPages, PagesShownAgainShowTheFrameMovedToMeanwhile)
{
    DialogHost host(100);
    FilterParameters keyed = defaultParameters();
    keyed.paletteStops = {240, 200, 100, 20};
    keyed.rotationAngle = 400.0f;
    keyed.rotationTilt = 255.0f;
    KeyTrack track = makeTrack(defaultParameters());
    setKey(track, 100, keyed);
    host.useSettings(track);
    auto dialog = host.open();
    // Both pages are shown once and then hidden behind the fire tab before the frame moves, so
    // they must refresh when shown again.
    showTab(*dialog, TabIndex::color);
    showTab(*dialog, TabIndex::mask);
    showTab(*dialog, TabIndex::fire);
    dialog->goToFrame(100);

    showTab(*dialog, TabIndex::color);
    const PaletteEditorRecord& palette = pageChild<PaletteEditor>(*dialog)->record();
    EXPECT_EQ(palette.stopSlider1.value, 200);
    EXPECT_EQ(palette.stopSlider0.lowLimit, 200);
    ColorTable expected{};
    // The ramp takes its positions as 255 minus each stop, here 15, 55, 155 and 235, with the
    // default colours.
    buildColorRamp(expected, 0x000000, 0x0000FF, 0x00FFFF, 0xFFFFFF, 255 - 240, 255 - 200, 255 - 100, 255 - 20);
    EXPECT_EQ(editorPaletteTable(), expected) << "the strip shows the frame's palette";

    showTab(*dialog, TabIndex::mask);
    const RotationRecord& dial = pageChild<RotationRect>(*dialog)->record();
    EXPECT_FLOAT_EQ(dial.angleInTurn, 40.0f);
    EXPECT_EQ(QPoint(dial.knobX, dial.knobY), QPoint(49, 13));
    // Showing the pages again reads the frame's values without writing a key.
    EXPECT_EQ(keyFrames(dialog->track()), (std::vector<std::int32_t>{0, 100})) << "and nothing is stored";
}

// Pictures of the two pages with their controls in several states.
// Two dialogs open at once, each over its own clip's settings: each page's
// custom controls keep the records of their own dialog, and touching one
// dialog's palette stores that dialog's palette.
TEST(ColorMaskPages, TwoDialogsOpenAtOnceKeepTheirOwnControls)
{
    FilterParameters keyed = defaultParameters();
    keyed.paletteStops = {240, 200, 100, 20};
    keyed.rotationAngle = 90.0f;
    keyed.rotationTilt = 100.0f;
    // Only the first host gets the keyed settings and the second keeps the defaults, so each
    // dialog's values tell which records it holds.
    DialogHost first(100);
    first.useSettings(makeTrack(keyed));
    DialogHost second(100);
    auto firstDialog = first.open();
    auto secondDialog = second.open();
    for (SettingsDialog* dialog : {firstDialog.get(), secondDialog.get()})
        showTab(*dialog, TabIndex::color);

    PaletteEditorRecord& firstPalette = pageChild<PaletteEditor>(*firstDialog)->record();
    const PaletteEditorRecord& secondPalette = pageChild<PaletteEditor>(*secondDialog)->record();
    // Distinct addresses show each dialog's editor keeps its own record; stop 1 is 200 in the
    // first and the default 171 in the second.
    EXPECT_NE(&firstPalette, &secondPalette);
    EXPECT_EQ(firstPalette.stopSlider1.value, 200);
    EXPECT_EQ(secondPalette.stopSlider1.value, 171);

    testing::WindowMouse mouse(firstDialog.get());
    // Turning on the first dialog's custom palette stores its keyed stops and sets its flag,
    // leaving the second dialog's flag and stops at the defaults.
    mouse.click(editorChild(*firstDialog, 10), {12, 10});
    EXPECT_EQ(firstDialog->parameters().paletteStops, (std::array<std::uint8_t, 4>{240, 200, 100, 20}));
    EXPECT_EQ(firstDialog->parameters().useCustomPalette, 1);
    EXPECT_EQ(secondDialog->parameters().useCustomPalette, 0);
    EXPECT_EQ(secondDialog->parameters().paletteStops, defaultParameters().paletteStops);

    for (SettingsDialog* dialog : {firstDialog.get(), secondDialog.get()})
        showTab(*dialog, TabIndex::mask);
    const RotationRecord& firstDial = pageChild<RotationRect>(*firstDialog)->record();
    const RotationRecord& secondDial = pageChild<RotationRect>(*secondDialog)->record();
    EXPECT_NE(&firstDial, &secondDial);
    // Each dial shows its own dialog's angle: 90 keyed in the first, 0 in the second.
    EXPECT_FLOAT_EQ(firstDial.angle, 90.0f);
    EXPECT_FLOAT_EQ(secondDial.angle, 0.0f);
}

TEST(ColorMaskPages, Screenshots)
{
    const std::filesystem::path folder = std::filesystem::path(TORVIK_ARTIFACTS) / "dialog";
    std::filesystem::create_directories(folder);
    // Each picture is written as a PNG under the artifacts' dialog folder, and a failed save fails
    // the test.
    const auto save = [&folder](SettingsDialog& dialog, const char* name) {
        const std::filesystem::path file = folder / name;
        EXPECT_TRUE(dialog.grab().toImage().save(QString::fromStdString(file.string())));
    };
    DialogHost host(11);
    host.useClip();
    auto dialog = host.open();
    testing::WindowMouse mouse(dialog.get());
    showTab(*dialog, TabIndex::color);
    save(*dialog, "color-default.png");

    // The toggle comes first, then a stop is dragged and captured mid-drag before release, then
    // the pointer hovers over editor child 7.
    mouse.click(editorChild(*dialog, 10), {12, 10});
    QWidget* slider = editorChild(*dialog, 3);
    testing::grabThumb(mouse, slider);
    mouse.move(slider, {sliderGroove, 25});
    save(*dialog, "color-custom-palette-dragging.png");
    mouse.release(slider, {sliderGroove, 25});
    mouse.move(editorChild(*dialog, 7), {12, 10});
    save(*dialog, "color-swatch-hover.png");

    showTab(*dialog, TabIndex::mask);
    save(*dialog, "mask-default.png");
    RotationRect* dial = pageChild<RotationRect>(*dialog);
    // A click at 135 degrees and radius 14, inside the 20-pixel reach, tilts the dial above 0.
    mouse.click(dial, dialPoint(135, 14));
    save(*dialog, "mask-dial-set.png");
    EXPECT_GT(dialog->parameters().rotationTilt, 0.0f);
}

} // namespace
} // namespace torvik
