// The skinned slider, toggle and colour swatch, driven through a real
// window with the mouse.

#include "ControlTesting.h"

#include "controls/ControlCreation.h"

namespace torvik::testing {
namespace {

constexpr int groove = sliderGroove;

// A 25 x 100 slider whose thumb is 15 rows high, so the thumb's top runs from row 0 to row 85; the
// limits default to the whole 0 to 255 scale.
InterfaceControlRecord sliderRecord(const Skins& skins, int value, int lowLimit = 0, int highLimit = 255)
{
    InterfaceControlRecord record;
    record.kind = controlKind::slider;
    record.style = 5;
    record.x = 20;
    record.y = 20;
    record.width = 25;
    record.height = 100;
    record.thumbSize = 15;
    record.id = 3;
    record.value = value;
    record.minValue = 0;
    record.maxValue = 255;
    record.bitmapNormal = &skins.track;
    record.bitmapHover = &skins.track;
    record.bitmapActive = &skins.thumb;
    record.lowLimit = lowLimit;
    record.highLimit = highLimit;
    return record;
}

// Buttons share one row at y 150 and differ only in kind, x and id, so the pointer can move from
// one to the next.
InterfaceControlRecord buttonRecord(const Skins& skins, std::uint8_t kind, int x, int id)
{
    InterfaceControlRecord record;
    record.kind = kind;
    record.x = std::int16_t(x);
    record.y = 150;
    record.width = 25;
    record.height = 20;
    record.id = id;
    record.bitmapNormal = &skins.faceNormal;
    record.bitmapHover = &skins.faceHover;
    record.bitmapActive = &skins.faceActive;
    return record;
}

class InterfaceControlTest : public ::testing::Test {
  protected:
    Skins skins;
    // These records take pointers into skins, which works because skins is declared above them and
    // is therefore built first.
    InterfaceControlRecord slider = sliderRecord(skins, 128);
    InterfaceControlRecord toggle = buttonRecord(skins, controlKind::toggle, 60, 10);
    InterfaceControlRecord swatch = buttonRecord(skins, controlKind::swatch, 100, 8);
    InterfaceControlRecord otherSwatch = buttonRecord(skins, controlKind::swatch, 140, 7);
    Owner owner;

    void create()
    {
        // Each control is heard under its record id, so commands() reports 3 for the slider, 10
        // for the toggle, and 8 or 7 for the swatches.
        for (InterfaceControlRecord* record : {&slider, &toggle, &swatch, &otherSwatch})
            owner.hear(createInterfaceControl(*record, &owner), record->id);
        owner.showAndWait();
        // Start with the pointer away from every control.
        owner.move(&owner, {280, 20});
        // Drops any changes the controls emitted while showing and during the move away, so each
        // test starts with an empty log.
        owner.forget();
    }
    InterfaceControl* control(InterfaceControlRecord& record)
    {
        // The creator writes the widget it builds into record.hwnd; the cast holds for every
        // record created in create().
        return static_cast<InterfaceControl*>(record.hwnd.data());
    }
};

TEST_F(InterfaceControlTest, TheCreatorWritesTheWindowAndItsParentIntoTheRecord)
{
    create();
    ASSERT_NE(control(slider), nullptr);
    EXPECT_EQ(slider.parent, &owner);
    EXPECT_EQ(control(slider)->geometry(), QRect(20, 20, 25, 100));
    EXPECT_EQ(control(slider)->objectName(), "3");
    EXPECT_TRUE(control(slider)->isVisible());
}

TEST_F(InterfaceControlTest, TheThumbStandsAtTheTopForTheHighestValueAndAtTheBottomForTheLowest)
{
    struct Case {
        int value;
        int top;
    };
    create();
    // The top falls about one row for each three values: value 128 sits at row 42, a third of the
    // way from 255 down to 0 across the 85 rows.
    for (const Case& c : {Case{255, 0}, Case{0, 85}, Case{128, 42}}) {
        slider.value = c.value;
        EXPECT_EQ(control(slider)->thumbPosition(), QPoint(5, c.top)) << c.value;
    }
    // The thumb's own key pixels are not drawn: the track shows at its
    // corner.
    slider.value = 255;
    const QImage shown = control(slider)->grab().toImage();
    // The thumb is drawn at x 5, so widget pixel (12, 7) is thumb pixel (7, 7), while at (5, 0)
    // the thumb's key pixel lets the track show through.
    EXPECT_EQ(shown.pixel(5, 0), skins.track.pixel(5, 0));
    EXPECT_EQ(shown.pixel(12, 7), skins.thumb.pixel(7, 7));
}

TEST_F(InterfaceControlTest, ADragStaysWithinTheLimitsWhereverThePointerGoesAndNotifiesEachStep)
{
    slider = sliderRecord(skins, 128, 85, 171);
    create();
    InterfaceControl* widget = control(slider);
    // Row 49 is the middle of the thumb at value 128 (top 42 plus 7), the same point grabThumb
    // uses.
    owner.move(widget, {groove, 49});
    EXPECT_EQ(slider.state, controlState::hover);
    owner.press(widget, {groove, 49});
    EXPECT_EQ(slider.state, controlState::active);
    // The press itself sets the value from the row: 255 minus (49 - 7) divided by 85/255, which is
    // 255 - 126 = 129.
    EXPECT_EQ(slider.value, 129);
    EXPECT_TRUE(owner.commands().empty()) << "a press alone tells nobody";

    struct Step {
        QPoint point;
        int value;
    };
    // Above the top, the pointer reads as a huge unsigned row and drives the
    // value to the bottom of the scale, then up to the low limit.
    const Step steps[] = {{{groove, 20}, 171}, {{groove, 70}, 85}, {{groove, 95}, 85},
                          {{groove, -30}, 85}, {{-40, 50}, 126},   {{groove, 300}, 85}};
    for (const Step& step : steps) {
        owner.forget();
        owner.move(widget, step.point);
        EXPECT_EQ(slider.value, step.value) << step.point.x() << "," << step.point.y();
        EXPECT_GE(slider.value, 85);
        EXPECT_LE(slider.value, 171);
        // Every clamped step still notifies once, even when the value does not change, as at rows
        // 95 and -30.
        EXPECT_EQ(owner.commands(), std::vector<int>{3});
    }
    owner.forget();
    owner.release(widget, {groove, 300});
    EXPECT_EQ(slider.state, controlState::hover);
    // The release notifies once more and returns the slider to hover, although the pointer is far
    // below it.
    EXPECT_EQ(owner.commands(), std::vector<int>{3});
}

TEST_F(InterfaceControlTest, ADragAboveTheTopWithTheDefaultLimitsReachesTheBottomOfTheScale)
{
    create();
    owner.move(control(slider), {groove, 49});
    owner.press(control(slider), {groove, 49});
    owner.move(control(slider), {groove, -1});
    // With the default limits, nothing stops the huge row that an above-the-top pointer produces,
    // so the value falls all the way to 0.
    EXPECT_EQ(slider.value, 0);
    owner.release(control(slider), {groove, -1});
}

TEST_F(InterfaceControlTest, MovingOntoASliderWithTheButtonHeldFromElsewhereMovesIt)
{
    create();
    // The press lands on the plain window, not on the slider, so the slider is entered with the
    // button already held.
    owner.press(&owner, {250, 100});
    owner.move(control(slider), {groove, 60});
    EXPECT_EQ(slider.state, controlState::active);
    // Row 60 is 53 rows under the thumb's middle offset of 7; 53 divided by 85/255 is 159, and 255
    // - 159 = 96.
    EXPECT_EQ(slider.value, 255 - int(53 / (85.0f / 255.0f)));
    EXPECT_EQ(owner.commands(), std::vector<int>{3});
    owner.release(control(slider), {groove, 60});
    EXPECT_EQ(slider.state, controlState::hover);
}

TEST_F(InterfaceControlTest, AKeyColourPixelPausesTheDragAndTheNextFacePixelResumesIt)
{
    create();
    InterfaceControl* widget = control(slider);
    owner.move(widget, {groove, 49});
    owner.press(widget, {groove, 49});
    owner.forget();
    // Over the key colour the slider drops to normal and keeps 129, yet still sends one command.
    owner.move(widget, {1, 60}); // the track's key grey
    EXPECT_EQ(slider.state, controlState::normal);
    EXPECT_EQ(slider.value, 129);
    EXPECT_EQ(owner.commands(), std::vector<int>{3});
    owner.move(widget, {groove, 60});
    EXPECT_EQ(slider.state, controlState::active);
    // Back on a face pixel, the drag resumes with the value taken fresh from row 60, giving 96.
    EXPECT_EQ(slider.value, 96);
    owner.release(widget, {groove, 60});
}

TEST_F(InterfaceControlTest, ATogglesSwitchesAtThePressAndAnOnToggleStaysOnWhenThePointerLeaves)
{
    create();
    InterfaceControl* button = control(toggle);
    owner.move(button, {12, 10});
    EXPECT_EQ(toggle.state, controlState::hover);
    owner.press(button, {12, 10});
    EXPECT_EQ(toggle.state, controlState::active);
    // The toggle switches and notifies at the press; the release leaves the same single command,
    // since commands() is not cleared in between.
    EXPECT_EQ(owner.commands(), std::vector<int>{10});
    owner.release(button, {12, 10});
    EXPECT_EQ(toggle.state, controlState::active);
    EXPECT_EQ(owner.commands(), std::vector<int>{10});

    owner.move(control(swatch), {12, 10});
    EXPECT_EQ(toggle.state, controlState::active) << "on stays on";
    EXPECT_EQ(swatch.state, controlState::hover);

    // Off again: hovered, and normal once another control takes the
    // pointer.
    owner.move(button, {12, 10});
    owner.press(button, {12, 10});
    owner.release(button, {12, 10});
    // Switching off leaves the toggle hovered, and the swatch that had hover drops to normal once
    // the toggle takes the pointer.
    EXPECT_EQ(toggle.state, controlState::hover);
    EXPECT_EQ(swatch.state, controlState::normal);
    owner.move(control(swatch), {12, 10});
    EXPECT_EQ(toggle.state, controlState::normal);
    // Two commands in all, one for each press; neither the releases nor the hover changes add any.
    EXPECT_EQ(owner.commands(), (std::vector<int>{10, 10}));
}

TEST_F(InterfaceControlTest, AControlKeepsItsHoverLookWhenThePointerLeavesOntoAPlainWindow)
{
    create();
    owner.move(control(toggle), {12, 10});
    // The plain owner window takes no hover, so the toggle keeps the hover look it had.
    owner.move(&owner, {250, 190});
    EXPECT_EQ(toggle.state, controlState::hover);
    // Pixel (0, 0) is the toggle's key colour and counts as leaving it, which returns the toggle
    // to normal.
    owner.move(control(toggle), {0, 0}); // its own key colour
    EXPECT_EQ(toggle.state, controlState::normal);
}

TEST_F(InterfaceControlTest, ASwatchReleasedWithoutAPressNotifiesWithoutADialog)
{
    create();
    const ColorDialogAnswer answer([](QColorDialog*) { return false; });
    owner.press(&owner, {250, 100});
    owner.move(control(swatch), {12, 10});
    // A release without a press on the swatch opens no dialog, yet the swatch still reports its
    // id.
    owner.release(control(swatch), {12, 10});
    EXPECT_EQ(answer.seen(), 0);
    EXPECT_EQ(swatch.state, controlState::hover);
    EXPECT_EQ(owner.commands(), std::vector<int>{8});
}

TEST_F(InterfaceControlTest, ASwatchPressedAndReleasedOutsideStillOpensTheDialog)
{
    swatch.color = 0x000000;
    create();
    const ColorDialogAnswer answer([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
        return true;
    });
    owner.move(control(swatch), {12, 10});
    owner.press(control(swatch), {12, 10});
    EXPECT_EQ(swatch.state, controlState::active);
    owner.move(&owner, {250, 100});
    // After its own press the swatch keeps the mouse, so it stays active over the plain window,
    // and the release there still opens the dialog.
    EXPECT_EQ(swatch.state, controlState::active) << "it holds the mouse";
    owner.release(&owner, {250, 100});
    EXPECT_EQ(answer.seen(), 1);
    // QColor(0x10, 0x20, 0x30) is stored with red in the low byte, as 0x302010.
    EXPECT_EQ(swatch.color, 0x302010u);
    EXPECT_EQ(swatch.state, controlState::hover);
    EXPECT_EQ(owner.commands(), std::vector<int>{8});
}

TEST_F(InterfaceControlTest, ACancelledDialogKeepsTheColourAndStillNotifies)
{
    swatch.color = 0x0000FF;
    create();
    const ColorDialogAnswer answer([](QColorDialog* dialog) {
        dialog->setCurrentColor(Qt::green);
        return false;
    });
    owner.move(control(swatch), {12, 10});
    owner.press(control(swatch), {12, 10});
    owner.release(control(swatch), {12, 10});
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(swatch.color, 0x0000FFu);
    // Cancelling keeps the colour, but the swatch still sends its command after the dialog closes.
    EXPECT_EQ(owner.commands(), std::vector<int>{8});
}

TEST_F(InterfaceControlTest, SwatchesShareTheirCustomColours)
{
    customColors().fill(0); // as when the module is loaded
    create();
    std::vector<QColor> first;
    {
        const ColorDialogAnswer answer([&first](QColorDialog*) {
            for (int i = 0; i < 16; ++i)
                first.push_back(QColorDialog::customColor(i));
            // The user adds a colour to the custom ones.
            QColorDialog::setCustomColor(3, QColor(0xFF, 0x80, 0x00));
            return false;
        });
        owner.move(control(swatch), {12, 10});
        owner.press(control(swatch), {12, 10});
        owner.release(control(swatch), {12, 10});
    }
    // With the shared table zero-filled, all 16 entries the first dialog offers read black.
    EXPECT_EQ(first, std::vector<QColor>(16, QColor(Qt::black)));
    QColor offered;
    {
        // This entry is set to white just before the second swatch opens; that dialog offers the
        // first dialog's orange instead, so each swatch loads its entries from the shared table
        // when it opens.
        QColorDialog::setCustomColor(3, Qt::white); // someone else's dialog
        const ColorDialogAnswer answer([&offered](QColorDialog*) {
            offered = QColorDialog::customColor(3);
            return false;
        });
        owner.move(control(otherSwatch), {12, 10});
        owner.press(control(otherSwatch), {12, 10});
        owner.release(control(otherSwatch), {12, 10});
    }
    EXPECT_EQ(offered, QColor(0xFF, 0x80, 0x00));
    // The orange the user set in the first dialog was saved back to the shared table as 0x0080FF,
    // with red in the low byte.
    EXPECT_EQ(customColors()[3], 0x0080FFu);
}

TEST_F(InterfaceControlTest, TheSwatchColourLeavesAFourPixelFrameOfTheFace)
{
    swatch.color = 0x00FF00;
    create();
    const QImage shown = control(swatch)->grab().toImage();
    int covered = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x)
            covered += shown.pixel(x, y) == qRgb(0, 0xFF, 0) ? 1 : 0;
    // 17 x 12 is the 25 x 20 face less four pixels on each side: columns 4 to 20 and rows 4 to 15,
    // which the corner checks below bound.
    EXPECT_EQ(covered, 17 * 12);
    EXPECT_EQ(shown.pixel(4, 4), qRgb(0, 0xFF, 0));
    EXPECT_EQ(shown.pixel(20, 15), qRgb(0, 0xFF, 0));
    EXPECT_EQ(shown.pixel(21, 16), skins.faceNormal.pixel(21, 16));
}

} // namespace
} // namespace torvik::testing
