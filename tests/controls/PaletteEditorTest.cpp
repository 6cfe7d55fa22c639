// The palette editor: its children and their grid, the stops kept in order
// while dragging, the strip and the commands to its owner.

#include "ControlTesting.h"

#include "controls/ControlCreation.h"

namespace torvik::testing {
namespace {

constexpr int editorId = 1001;
constexpr int groove = sliderGroove;

class PaletteEditorTest : public ::testing::Test {
  protected:
    Skins skins;
    PaletteEditorRecord record;
    Owner owner;
    PaletteEditor* editor = nullptr;

    // As the Color page fills it, from the default palette.
    void create(std::array<int, 4> stops = {255, 171, 85, 0},
                std::array<Colour, 4> colours = {0x000000, 0x0000FF, 0x00FFFF, 0xFFFFFF}, bool useCustom = false)
    {
        record.x = 2;
        record.y = 2;
        record.width = 125;
        record.height = 140;
        record.id = editorId;
        record.kind = paletteEditorKind;
        record.trackBitmap = record.trackHoverBitmap = &skins.track;
        record.thumbBitmapLeft = record.thumbBitmapRight = &skins.thumb;
        record.faceNormalBitmap = &skins.faceNormal;
        record.faceHoverBitmap = &skins.faceHover;
        record.faceActiveBitmap = &skins.faceActive;
        record.labelBitmap = &skins.label;
        for (int stop = 0; stop < 4; ++stop) {
            stopSlider(record, stop).value = stops[std::size_t(stop)];
            colorSwatch(record, stop).color = colours[std::size_t(stop)];
        }
        record.stopSlider0.lowLimit = stops[1];
        record.stopSlider1.lowLimit = stops[2];
        record.stopSlider1.highLimit = stops[0];
        record.stopSlider2.lowLimit = stops[3];
        record.stopSlider2.highLimit = stops[1];
        record.stopSlider3.highLimit = stops[2];
        record.useToggle.state = useCustom ? controlState::active : controlState::normal;
        editor = createPaletteEditor(record, &owner);
        owner.hear(editor, editorId);
        owner.showAndWait();
        owner.forget();
    }

    QWidget* child(int id) { return editorChild(record, id); }

    // Drag stop k's slider from its thumb to row y and let go there.
    void drag(int stop, int y)
    {
        QWidget* widget = stopSlider(record, stop).hwnd;
        grabThumb(owner.mouse(), widget);
        owner.move(widget, {groove, y});
        owner.release(widget, {groove, y});
    }
};

TEST_F(PaletteEditorTest, TheElevenChildrenStandInTheirGrid)
{
    create();
    struct Place {
        int id;
        QRect geometry;
    };
    for (const Place& place :
         {Place{2, {0, 20, 25, 100}}, Place{3, {25, 20, 25, 100}}, Place{4, {75, 20, 25, 100}},
          Place{5, {100, 20, 25, 100}}, Place{9, {0, 120, 25, 20}}, Place{8, {25, 120, 25, 20}},
          Place{10, {50, 120, 25, 20}}, Place{7, {75, 120, 25, 20}}, Place{6, {100, 120, 25, 20}}}) {
        ASSERT_NE(child(place.id), nullptr) << place.id;
        EXPECT_EQ(child(place.id)->geometry(), place.geometry) << place.id;
    }
    EXPECT_EQ(record.stripPanel.hwnd->geometry(), QRect(50, 20, 25, 100));
    EXPECT_EQ(record.labelPanel.hwnd->geometry(), QRect(0, 0, 125, 20));
    EXPECT_EQ(editor->geometry(), QRect(2, 2, 125, 140));
    EXPECT_EQ(record.hwnd, editor);
    EXPECT_EQ(record.parent, &owner);
    EXPECT_EQ(record.stopSlider0.parent, editor);
    EXPECT_EQ(record.stopSlider0.highLimit, 255);
    EXPECT_EQ(record.stopSlider3.lowLimit, 0);
    EXPECT_EQ(editor->findChildren<QWidget*>().size(), 11);
}

TEST_F(PaletteEditorTest, DraggingStopOneMovesOnlyItAndSetsItsNeighboursLimits)
{
    create();
    // The ends of the groove lie beyond the ends of the scale.
    drag(1, 4); // as high as it may go: stop 0's 255
    EXPECT_EQ(record.stopSlider1.value, 255);
    drag(1, 95); // as low as it may go: stop 2's 85
    EXPECT_EQ(record.stopSlider1.value, 85);

    owner.forget();
    drag(1, 25); // 18 rows under the top of the scale: 54 values
    EXPECT_EQ(record.stopSlider1.value, 201);
    EXPECT_EQ(record.stopSlider0.lowLimit, 201);
    EXPECT_EQ(record.stopSlider2.highLimit, 201);
    EXPECT_EQ(record.stopSlider0.value, 255);
    EXPECT_EQ(record.stopSlider2.value, 85);
    EXPECT_EQ(record.stopSlider3.value, 0);
    // Every step of the drag and the release reach the owner as the
    // editor's own command.
    const std::vector<int> commands = owner.commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands, std::vector<int>(commands.size(), editorId));

    drag(0, 95);
    EXPECT_EQ(record.stopSlider0.value, 201) << "stop 0 cannot pass stop 1";
    drag(2, 4);
    EXPECT_EQ(record.stopSlider2.value, 201) << "stop 2 cannot pass stop 1";
}

TEST_F(PaletteEditorTest, TheStripShowsThePaletteWithItsHighEndAtTheTop)
{
    create({255, 171, 85, 0}, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF});
    const ColorTable& table = editorPaletteTable();
    // Stop 0 (at 255) colours entry 0, and entry 255 is never written.
    EXPECT_EQ(table[0], (ColorEntry{0x00, 0x00, 0xFF, 0}));
    EXPECT_EQ(table[255], (ColorEntry{0, 0, 0, 0}));
    const QImage strip = record.stripPanel.hwnd->grab().toImage();
    const auto shown = [&table](int entry) {
        const ColorEntry& e = table[std::size_t(entry)];
        return qRgb(e[2], e[1], e[0]);
    };
    EXPECT_EQ(strip.pixel(12, 0), shown(2));
    EXPECT_EQ(strip.pixel(12, 99), shown(255));
    EXPECT_EQ(strip.pixel(12, 99), qRgb(0, 0, 0));
    for (int y = 0; y < 100; ++y) {
        // The band of row y: the entry whose share of the 100 rows it is.
        int entry = 0;
        while (entry < 255 && int(float(entry + 1) * (100.0f / 256.0f)) <= y)
            ++entry;
        EXPECT_EQ(strip.pixel(0, y), shown(entry)) << "row " << y;
    }
}

TEST_F(PaletteEditorTest, TheToggleNotifiesWithoutRebuildingTheStrip)
{
    create();
    const ColorTable before = editorPaletteTable();
    record.colorSwatch1.color = 0x00FF00; // not yet drawn into the strip
    QWidget* toggle = child(10);
    owner.move(toggle, {12, 10});
    owner.press(toggle, {12, 10});
    owner.release(toggle, {12, 10});
    EXPECT_EQ(record.useToggle.state, controlState::active);
    EXPECT_EQ(owner.commands(), std::vector<int>{editorId});
    EXPECT_EQ(editorPaletteTable(), before);

    // The owner's showRecord rebuilds it and tells nobody.
    owner.forget();
    editor->showRecord();
    EXPECT_NE(editorPaletteTable(), before);
    EXPECT_TRUE(owner.commands().empty());
}

TEST_F(PaletteEditorTest, ShowingTheRecordKeepsTheLimitsTheOwnerWrote)
{
    create();
    record.stopSlider1.value = 100;
    record.stopSlider0.lowLimit = 100;
    record.stopSlider2.highLimit = 100;
    record.stopSlider1.lowLimit = 85;
    editor->showRecord();
    EXPECT_EQ(record.stopSlider0.lowLimit, 100);
    EXPECT_EQ(record.stopSlider1.highLimit, 255);
    EXPECT_EQ(record.stopSlider2.highLimit, 100);
    EXPECT_TRUE(owner.commands().empty());
}

TEST_F(PaletteEditorTest, ACancelledSwatchStillRebuildsTheStripAndNotifies)
{
    create();
    record.colorSwatch2.color = 0x00FF00; // as if changed since the last build
    const ColorTable before = editorPaletteTable();
    const ColorDialogAnswer answer([](QColorDialog*) { return false; });
    QWidget* swatch = child(7);
    owner.move(swatch, {12, 10});
    owner.press(swatch, {12, 10});
    owner.release(swatch, {12, 10});
    EXPECT_EQ(answer.seen(), 1);
    EXPECT_EQ(owner.commands(), std::vector<int>{editorId});
    EXPECT_NE(editorPaletteTable(), before);
}

TEST_F(PaletteEditorTest, StopsMayMeet)
{
    create({255, 171, 171, 0});
    drag(2, 4);
    EXPECT_EQ(record.stopSlider2.value, 171);
    drag(1, 95);
    EXPECT_EQ(record.stopSlider1.value, 171);
}

ContainerRecord panelRecord(int x, std::int32_t kind)
{
    ContainerRecord record;
    record.x = std::int16_t(x);
    record.width = 10;
    record.height = 10;
    record.id = -1;
    record.kind = kind;
    return record;
}

TEST(ContainerTest, APanelOfKindZeroIsHidden)
{
    Owner owner;
    ContainerRecord hidden = panelRecord(0, 0);
    ContainerRecord shown = panelRecord(20, panelKind::bitmap);
    createContainer(hidden, &owner);
    createContainer(shown, &owner);
    owner.showAndWait();
    EXPECT_FALSE(hidden.hwnd->isVisible());
    EXPECT_TRUE(shown.hwnd->isVisible());
    EXPECT_EQ(shown.parent, &owner);
}

} // namespace
} // namespace torvik::testing
