// The glow colour swatch: it shows the glow colour, and a confirmed choice
// in the colour dialog becomes the glow colour and reaches the page.

#include "ControlTesting.h"

#include "controls/ColorRect.h"

namespace torvik::testing {
namespace {

// The button that frames the swatch on the Color page.
constexpr int swatchId = 2190;

class ColorRectTest : public ::testing::Test {
  protected:
    // Colour keeps red in its low byte, so 0x00FFFF shows as qRgb(0xFF, 0xFF, 0), which is yellow;
    // a test that needs another colour sets it before create().
    Colour glowColor = 0x00FFFF;
    Owner owner;
    ColorRect* swatch = nullptr;

    void create()
    {
        // The tests read glowColor back after a confirmed dialog, so the swatch writes its choice
        // into this field rather than into a copy of it.
        swatch = new ColorRect(glowColor, &owner);
        owner.hear(swatch, swatchId);
        swatch->setGeometry(10, 10, 36, 16);
        owner.showAndWait();
    }
    // A ColorDialogAnswer must exist before this runs, because the dialog's modal loop does not
    // return until that answer closes it.
    void click()
    {
        owner.press(swatch, {5, 5});
        owner.release(swatch, {5, 5});
    }
};

TEST_F(ColorRectTest, TheDefaultGlowColourIsYellow)
{
    create();
    EXPECT_EQ(swatch->grab().toImage().pixel(0, 0), qRgb(0xFF, 0xFF, 0));
}

TEST_F(ColorRectTest, EachSwatchResetsTheFirstAndTheLastNineCustomColours)
{
    glowCustomColors().fill(0); // as when the module is loaded
    // Entries 3 and 9 lie on either side of the kept range: 3 survives, and 9 is overwritten with
    // white.
    glowCustomColors()[3] = 0x123456;
    glowCustomColors()[9] = 0x123456;
    glowColor = 0x0080FF;
    create();
    std::vector<QColor> offered;
    const ColorDialogAnswer answer([&offered](QColorDialog*) {
        for (int i = 0; i < 16; ++i)
            offered.push_back(QColorDialog::customColor(i));
        return false;
    });
    click();
    ASSERT_EQ(offered.size(), 16u);
    // Entry 0 takes the glow colour: 0x0080FF, read low byte first, is red 0xFF, green 0x80, blue
    // 0.
    EXPECT_EQ(offered[0], QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(offered[1], QColor(Qt::black));
    EXPECT_EQ(offered[3], QColor(0x56, 0x34, 0x12)) << "entries 1 to 6 are the user's";
    for (int i = 7; i < 16; ++i)
        EXPECT_EQ(offered[std::size_t(i)], QColor(Qt::white)) << i;
}

TEST_F(ColorRectTest, ACancelledDialogChangesNothingAndTellsNobody)
{
    create();
    const ColorDialogAnswer answer([](QColorDialog* dialog) {
        dialog->setCurrentColor(Qt::blue);
        return false;
    });
    click();
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(glowColor, 0x00FFFFu);
    EXPECT_TRUE(owner.commands().empty());
    EXPECT_EQ(swatch->grab().toImage().pixel(0, 0), qRgb(0xFF, 0xFF, 0));
}

TEST_F(ColorRectTest, AConfirmedColourBecomesTheGlowColourAndReachesTheOwner)
{
    create();
    const ColorDialogAnswer answer([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(0x20, 0x40, 0x80));
        return true;
    });
    click();
    // The chosen QColor(0x20, 0x40, 0x80) is stored with red in the low byte, as 0x804020.
    EXPECT_EQ(glowColor, 0x804020u);
    EXPECT_EQ(owner.commands(), std::vector<int>{swatchId});
    EXPECT_EQ(swatch->grab().toImage().pixel(0, 0), qRgb(0x20, 0x40, 0x80));
}

} // namespace
} // namespace torvik::testing
