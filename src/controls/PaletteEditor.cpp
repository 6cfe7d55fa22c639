/*
 * Builds and runs the palette editor: createPaletteEditor fills the child records inside the
 * PaletteEditorRecord, creates the children in the frame and connects each child's changed() to
 * childChanged with that child's id. childChanged rewrites the neighbouring stops' limits,
 * rebuilds the process-wide editorPaletteTable through buildColorRamp for stop and colour changes,
 * repaints the strip panel and queues the frame's own changed(). ContainerPanel paints a picture
 * or that table.
 */
#include "controls/PaletteEditor.h"

#include "controls/ControlCreation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

namespace torvik {
namespace {

// Five 25-pixel columns make the frame 125 wide; rows run caption 0 to 20, sliders 20 to 120,
// bottom row 120 to 140.
constexpr int columnWidth = 25;
constexpr int sliderTop = 20;
constexpr int sliderHeight = 100;
constexpr int bottomRowTop = 120;
constexpr int bottomRowHeight = 20;

} // namespace

InterfaceControlRecord& stopSlider(PaletteEditorRecord& record, int stop)
{
    // The record holds the stops in the order 0, 3, 1, 2, so this table maps stop numbers to them;
    // stop must lie in 0 to 3.
    InterfaceControlRecord* sliders[] = {&record.stopSlider0, &record.stopSlider1, &record.stopSlider2,
                                         &record.stopSlider3};
    return *sliders[stop];
}

InterfaceControlRecord& colorSwatch(PaletteEditorRecord& record, int stop)
{
    // The swatches lie in the record from 3 down to 0.
    InterfaceControlRecord* swatches[] = {&record.colorSwatch0, &record.colorSwatch1, &record.colorSwatch2,
                                          &record.colorSwatch3};
    return *swatches[stop];
}

ColorTable& editorPaletteTable()
{
    static ColorTable table{};
    return table;
}

ContainerPanel::ContainerPanel(ContainerRecord& record, QWidget* parent) : CustomControl(parent), record_(record)
{
    setObjectName(QString::number(record.id));
}

void ContainerPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is drawn at its own size from the top-left corner.
    if (record_.kind == panelKind::bitmap && record_.bitmap != nullptr) {
        painter.drawImage(0, 0, *record_.bitmap);
    } else if (record_.kind == panelKind::paletteStrip) {
        // 256 bands down the strip, each as many rows as its share rounds
        // to; bands that get no row are not drawn.
        const float step = float(record_.height) / 256.0f;
        // With a 100-pixel strip, step is 0.390625: entries 0 and 1 round to no rows, entry 2
        // fills row 0, and 100 of the 256 entries show, one row each.
        const ColorTable& table = editorPaletteTable();
        for (int i = 0; i < 256; ++i) {
            const float t = float(i) * step;
            const int top = int(t);
            const int bottom = int(t + step);
            // Entries are read as blue, green, red: index 2 is the red channel.
            const ColorEntry& entry = table[std::size_t(i)];
            if (bottom > top)
                painter.fillRect(0, top, record_.width, bottom - top, QColor(entry[2], entry[1], entry[0]));
        }
    }
}

// Panels and the frame have no hover look, so moving onto them ends a child's hover.
void ContainerPanel::mouseMoveEvent(QMouseEvent*) { hoverStep(false); }

void ContainerPanel::keyPressEvent(QKeyEvent* event) { passKey(record_.parent, *event); }

PaletteEditor::PaletteEditor(PaletteEditorRecord& record, QWidget* parent) : CustomControl(parent), record_(record)
{
    setObjectName(QString::number(record.id));
}

void PaletteEditor::showRecord()
{
    rebuildStrip();
    // Only the strip is repainted here.
    repaintNow(record_.stripPanel.hwnd);
}

void PaletteEditor::childChanged(int id)
{
    PaletteEditorRecord& r = record_;
    // A moved stop becomes the limit of the sliders beside it.
    switch (id) {
    // Stop values fall from stop 0 to stop 3: stop 0 at 200 caps stop 1 at 200, and stop 1 at 150
    // floors stop 0 and caps stop 2 at 150.
    case 2:
        r.stopSlider1.highLimit = r.stopSlider0.value;
        break;
    case 3:
        r.stopSlider0.lowLimit = r.stopSlider1.value;
        r.stopSlider2.highLimit = r.stopSlider1.value;
        break;
    case 4:
        r.stopSlider1.lowLimit = r.stopSlider2.value;
        r.stopSlider3.highLimit = r.stopSlider2.value;
        break;
    case 5:
        r.stopSlider2.lowLimit = r.stopSlider3.value;
        break;
    default:
        break;
    }
    // Stops and colours change the strip; the toggle does not.
    if (id >= 2 && id <= 9)
        showRecord();
    // Queued for every id, the toggle's 10 included.
    notifyLater();
}

void PaletteEditor::rebuildStrip()
{
    PaletteEditorRecord& r = record_;
    // The table runs from the top of the palette down, so stop 0 at 255
    // lands on entry 0.
    buildColorRamp(editorPaletteTable(), r.colorSwatch0.color, r.colorSwatch1.color, r.colorSwatch2.color,
                   r.colorSwatch3.color, 255 - r.stopSlider0.value, 255 - r.stopSlider1.value,
                   255 - r.stopSlider2.value, 255 - r.stopSlider3.value);
}

void PaletteEditor::paintEvent(QPaintEvent*)
{
    // The children cover the whole frame.
}

void PaletteEditor::mouseMoveEvent(QMouseEvent*) { hoverStep(false); }

PaletteEditor* createPaletteEditor(PaletteEditorRecord& record, QWidget* parent)
{
    auto* frame = new PaletteEditor(record, parent);
    frame->setGeometry(record.x, record.y, record.width, record.height);
    frame->setVisible(record.kind != 0);

    // Stops 0 and 1 take the two left columns and stops 2 and 3 the two right; the middle column
    // at x 50 holds the strip and the toggle. With width 125: 0, 25, 75, 100.
    const int columnX[] = {0, columnWidth, record.width - 2 * columnWidth, record.width - columnWidth};
    for (int stop = 0; stop < 4; ++stop) {
        InterfaceControlRecord& slider = stopSlider(record, stop);
        slider.kind = controlKind::slider;
        // Style 5 is 4 | 1: vertical, with the thumb drawn through its key colour.
        slider.style = 5;
        slider.state = controlState::normal;
        slider.thumbSize = 15;
        slider.minValue = 0;
        slider.maxValue = 255;
        slider.x = std::int16_t(columnX[stop]);
        slider.y = sliderTop;
        slider.width = columnWidth;
        slider.height = sliderHeight;
        slider.id = 2 + stop;
        slider.bitmapNormal = record.trackBitmap;
        slider.bitmapHover = record.trackHoverBitmap;
        slider.bitmapActive = stop < 2 ? record.thumbBitmapLeft : record.thumbBitmapRight;

        InterfaceControlRecord& swatch = colorSwatch(record, stop);
        swatch.kind = controlKind::swatch;
        swatch.style = 0;
        swatch.state = controlState::normal;
        swatch.x = std::int16_t(columnX[stop]);
        swatch.y = bottomRowTop;
        swatch.width = columnWidth;
        swatch.height = bottomRowHeight;
        swatch.id = 9 - stop;
        swatch.bitmapNormal = record.faceNormalBitmap;
        swatch.bitmapHover = record.faceHoverBitmap;
        swatch.bitmapActive = record.faceActiveBitmap;
    }
    // The outer ends are pinned to the full range here, over whatever the owner wrote.
    record.stopSlider0.highLimit = 255;
    record.stopSlider3.lowLimit = 0;

    // The panels get id -1 and are not connected, so they never reach childChanged.
    record.stripPanel = {.x = 2 * columnWidth,
                         .y = sliderTop,
                         .width = columnWidth,
                         .height = sliderHeight,
                         .id = -1,
                         .kind = panelKind::paletteStrip,
                         .extraStyle = 0,
                         .hwnd = nullptr,
                         .parent = nullptr,
                         .bitmap = nullptr};
    record.labelPanel = {.x = 0,
                         .y = 0,
                         .width = std::int16_t(5 * columnWidth),
                         .height = sliderTop,
                         .id = -1,
                         .kind = panelKind::bitmap,
                         .extraStyle = 0,
                         .hwnd = nullptr,
                         .parent = nullptr,
                         .bitmap = record.labelBitmap};

    InterfaceControlRecord& toggle = record.useToggle;
    toggle.kind = controlKind::toggle;
    toggle.style = 0;
    toggle.x = 2 * columnWidth;
    toggle.y = bottomRowTop;
    toggle.width = columnWidth;
    toggle.height = bottomRowHeight;
    toggle.id = 10;
    toggle.bitmapNormal = record.faceNormalBitmap;
    toggle.bitmapHover = record.faceHoverBitmap;
    toggle.bitmapActive = record.faceActiveBitmap;

    // id is captured by value, so each connection reports its own child; with the frame as context
    // the connection goes when the frame does.
    const auto createChild = [frame](InterfaceControlRecord& child) {
        InterfaceControl* control = createInterfaceControl(child, frame);
        const int id = child.id;
        QObject::connect(control, &InterfaceControl::changed, frame, [frame, id] { frame->childChanged(id); });
    };
    // Siblings created later stack above earlier ones, so the toggle, created last, lies on top.
    for (InterfaceControlRecord* child :
         {&record.stopSlider0, &record.stopSlider3, &record.stopSlider1, &record.stopSlider2, &record.colorSwatch0,
          &record.colorSwatch1, &record.colorSwatch2, &record.colorSwatch3})
        createChild(*child);
    createContainer(record.stripPanel, frame);
    // The table is filled before the strip's first paint.
    frame->rebuildStrip();
    createContainer(record.labelPanel, frame);
    createChild(toggle);

    // hwnd is written once all eleven children exist.
    record.hwnd = frame;
    record.parent = parent;
    return frame;
}

} // namespace torvik
