// The rotation dial: where a press or a drag puts the knob, the turns a
// drag counts, the value shown by the owner, and its one notification.

#include "ControlTesting.h"

#include "controls/ControlCreation.h"

namespace torvik::testing {
namespace {

// The id goes into the record and is also the id the owner listens for, so every notification the
// tests expect is this one value.
constexpr int dialId = 1002;

// Each test gets its own skins, record and owner; dial stays null until create() is called, so
// every test that touches it calls create() first.
class RotationRectTest : public ::testing::Test {
  protected:
    Skins skins;
    RotationRecord record;
    Owner owner;
    RotationRect* dial = nullptr;

    void create()
    {
        record.kind = 3;
        record.state = 1;
        record.x = 20;
        record.y = 20;
        record.width = 60;
        record.height = 60;
        record.id = dialId;
        record.bitmapNormal = &skins.dial;
        record.bitmapHover = &skins.dial;
        record.bitmapKnob = &skins.knob;
        dial = createRotationControl(record, &owner);
        // The owner listens only once the dial exists and forgets after showing, so commands()
        // starts empty and each test counts only its own presses.
        owner.hear(dial, dialId);
        owner.showAndWait();
        owner.forget();
    }
};

TEST_F(RotationRectTest, ACreatedDialStartsWithNoTurnsAndItsKnobInTheMiddle)
{
    // Nonzero values set beforehand show that creation resets turns and angle, while angleInTurn
    // is left as the owner set it.
    record.turns = 3;
    record.angle = 1000.0f;
    record.angleInTurn = 33.0f;
    create();
    EXPECT_EQ(record.turns, 0);
    EXPECT_EQ(record.angle, 0.0f);
    EXPECT_EQ(record.elevation, 0.0f);
    EXPECT_EQ(record.angleInTurn, 33.0f) << "the owner's, until it shows its value";
    EXPECT_EQ(record.knobX, 30);
    EXPECT_EQ(record.knobY, 30);
    EXPECT_EQ(record.hwnd, dial);
    EXPECT_EQ(record.parent, &owner);
}

TEST_F(RotationRectTest, AClickAtTheCentreIsElevationNinetyAndKeepsTheAngle)
{
    create();
    // A known angle of 123 is set first, so the check after the press shows that a press at the
    // exact centre leaves the direction alone.
    setRotationValue(record, 123.0f, 0.0f);
    owner.press(dial, {30, 30});
    // State 4 holds while the button is down and 2 after release, and one release over the dial
    // gives exactly one command.
    EXPECT_EQ(record.state, 4);
    EXPECT_NEAR(record.elevation, 90.0f, 1e-4); // pi is 3.141592 in its maths
    EXPECT_EQ(record.angleInTurn, 123.0f);
    owner.release(dial, {30, 30});
    EXPECT_EQ(owner.commands(), std::vector<int>{dialId});
    EXPECT_EQ(record.state, 2);
}

TEST_F(RotationRectTest, TheDialReactsUpToTwentyPixelsFromItsCentre)
{
    create();
    // (30, 10) is 20 pixels straight above the centre (30, 30), the edge of the reach: it reads as
    // angle 90 with the knob under the pointer.
    owner.press(dial, {30, 10});
    EXPECT_EQ(record.angleInTurn, 90.0f);
    EXPECT_NEAR(record.elevation, 44.4153, 1e-3);
    EXPECT_EQ(record.knobX, 30);
    EXPECT_EQ(record.knobY, 10);
    owner.release(dial, {30, 10});

    setRotationValue(record, 0.0f, 0.0f);
    owner.forget();
    // The pointer leaves for the owner first; (30, 9) is then 21 pixels out, so the press is
    // ignored and the zeros set just before stay.
    owner.move(&owner, {250, 150});
    owner.press(dial, {30, 9});
    EXPECT_NE(record.state, 4);
    EXPECT_EQ(record.angleInTurn, 0.0f);
    EXPECT_EQ(record.elevation, 0.0f);
    owner.release(dial, {30, 9});
}

TEST_F(RotationRectTest, TwoTurnsCounterClockwiseAddSevenHundredAndTwentyDegrees)
{
    create();
    owner.press(dial, dialPoint(10, 15));
    const float start = record.angleInTurn;
    // From 10 degrees in steps of 20 up to 730 is 720 degrees more, which the dial counts as two
    // turns.
    for (int degrees = 30; degrees <= 730; degrees += 20)
        owner.move(dial, dialPoint(degrees, 15));
    owner.release(dial, dialPoint(730, 15));
    EXPECT_EQ(record.turns, 2);
    EXPECT_FLOAT_EQ(record.angle, start + 720.0f);
    EXPECT_EQ(owner.commands(), std::vector<int>{dialId});

    // Back the other way, and the turns go again.
    owner.press(dial, dialPoint(10, 15));
    // The same 720 degrees the other way, from 10 down to −710, takes both turns off and brings
    // the angle back to its start.
    for (int degrees = -10; degrees >= -710; degrees -= 20)
        owner.move(dial, dialPoint(degrees, 15));
    owner.release(dial, dialPoint(-710, 15));
    EXPECT_EQ(record.turns, 0);
    EXPECT_FLOAT_EQ(record.angle, start);
}

TEST_F(RotationRectTest, LeavingTheReachGoesBackToTheAngleOfThePressAndReturningDragsOn)
{
    create();
    owner.press(dial, dialPoint(45, 15));
    const float pressed = record.angleInTurn;
    owner.move(dial, dialPoint(90, 15));
    EXPECT_EQ(record.angleInTurn, 90.0f);
    const QPoint knob(record.knobX, record.knobY);

    // At radius 26 the pointer is beyond the 20-pixel reach: the direction goes back to the
    // pressed one, the knob stays where the 90-degree move left it, and the state drops to 2.
    owner.move(dial, dialPoint(135, 26));
    EXPECT_EQ(record.angleInTurn, pressed);
    EXPECT_EQ(QPoint(record.knobX, record.knobY), knob);
    EXPECT_EQ(record.state, 2);

    // (Level with the centre the direction would stay as it is.)
    owner.move(dial, dialPoint(170, 15));
    EXPECT_NEAR(record.angleInTurn, 170.0f, 4.0f);
    EXPECT_EQ(QPoint(record.knobX, record.knobY), dialPoint(170, 15));
    owner.release(dial, dialPoint(170, 15));
}

TEST_F(RotationRectTest, AReleaseAwayFromTheDialTellsNobody)
{
    create();
    owner.press(dial, {30, 30});
    owner.move(&owner, {250, 150});
    // The release lands on the owner, not the dial, so no command is sent.
    owner.release(&owner, {250, 150});
    EXPECT_TRUE(owner.commands().empty());
}

TEST_F(RotationRectTest, TheOwnersValueMovesTheKnobAndKeepsTheTurns)
{
    struct Case {
        float angle;
        float elevation;
        float angleInTurn;
        QPoint knob;
    };
    create();
    record.turns = 1;
    // Knob coordinates are truncated, and the rounding of pi leaves most
    // a hair short of the whole number.
    for (const Case& c :
         {Case{400.0f, 0.0f, 40.0f, {49, 13}}, Case{-30.0f, 0.0f, -30.0f, {52, 42}}, Case{90.0f, 0.0f, 90.0f, {30, 4}},
          Case{275.0f, 90.0f, 275.0f, {30, 30}}, Case{180.0f, 60.0f, 180.0f, {16, 29}}}) {
        // Each value wraps into one turn, e.g. 400 − 360 = 40; elevation 90 puts the knob on the
        // centre whatever the angle, and the owner's value changes neither turns nor angle.
        setRotationValue(record, c.angle, c.elevation);
        EXPECT_FLOAT_EQ(record.angleInTurn, c.angleInTurn) << c.angle;
        EXPECT_EQ(QPoint(record.knobX, record.knobY), c.knob) << c.angle << " at " << c.elevation;
        EXPECT_EQ(record.turns, 1);
        EXPECT_EQ(record.angle, c.angle);
    }
    // The next press counts from the turns kept.
    owner.press(dial, dialPoint(90, 15));
    EXPECT_EQ(record.angle, 450.0f);
    owner.release(dial, dialPoint(90, 15));
}

TEST_F(RotationRectTest, TheKnobCoversTheDialWhereItIsBrightAndLetsItShowWhereItIsBlack)
{
    create();
    setRotationValue(record, 40.0f, 0.0f);
    dial->repaint();
    const QImage shown = dial->grab().toImage();
    // The knob image's corner lies 9 pixels left of and above the knob point; its pixel (8, 8)
    // covers the dial, while at the corner the dial shows through.
    const QPoint corner(record.knobX - 9, record.knobY - 9);
    EXPECT_EQ(shown.pixel(corner + QPoint(8, 8)), skins.knob.pixel(8, 8));
    EXPECT_EQ(shown.pixel(corner), skins.dial.pixel(corner));
}

TEST(RotationValueTest, AnAngleThatIsNoNumberLeavesTheKnobInTheMiddle)
{
    RotationRecord record;
    record.width = 60;
    record.height = 60;
    // A NaN angle leaves the knob at the centre of the 60 × 60 record, and a huge finite angle
    // still gives a non-negative knob x.
    setRotationValue(record, std::nanf(""), 0.0f);
    EXPECT_EQ(record.knobX, 30);
    EXPECT_EQ(record.knobY, 30);
    setRotationValue(record, 3e38f, 0.0f);
    EXPECT_GE(record.knobX, 0);
}

} // namespace
} // namespace torvik::testing
