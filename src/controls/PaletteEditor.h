#pragma once

// The palette editor of the Color page: a frame of 125 x 140 pixels holding
// four stop sliders over their colour swatches, the strip of the resulting
// palette with the custom-palette toggle under it, and a caption panel on
// top. It keeps the stops in order (no slider passes its neighbours),
// rebuilds the strip after each change of a stop or a colour, and says
// changed() to the page after every change.

#include "controls/InterfaceControl.h"

#include "renderer/ColorTable.h"

namespace torvik {

// One "Interface Contaner" panel: a picture (kind 1) or the palette strip
// (kind 5); kind 0 is a hidden panel.
struct ContainerRecord {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int32_t id = 0;
    std::int32_t kind = 0;
    std::uint32_t extraStyle = 0;
    QPointer<QWidget> hwnd;
    QPointer<QWidget> parent;
    const QImage* bitmap = nullptr;
};

namespace panelKind {
constexpr std::int32_t bitmap = 1;
constexpr std::int32_t paletteStrip = 5;
} // namespace panelKind

struct PaletteEditorRecord {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int32_t id = 0;
    std::int32_t kind = 0; // 4, the palette editor; 0 hides the frame
    std::uint32_t extraStyle = 0;
    QPointer<QWidget> hwnd;
    QPointer<QWidget> parent;
    const QImage* trackBitmap = nullptr;
    const QImage* trackHoverBitmap = nullptr;
    const QImage* thumbBitmapLeft = nullptr;  // stops 0 and 1
    const QImage* thumbBitmapRight = nullptr; // stops 2 and 3
    const QImage* faceNormalBitmap = nullptr;
    const QImage* faceHoverBitmap = nullptr;
    const QImage* faceActiveBitmap = nullptr;
    const QImage* labelBitmap = nullptr;
    InterfaceControlRecord stopSlider0;
    InterfaceControlRecord stopSlider3;
    InterfaceControlRecord stopSlider1;
    InterfaceControlRecord stopSlider2;
    InterfaceControlRecord useToggle;
    InterfaceControlRecord colorSwatch3;
    InterfaceControlRecord colorSwatch2;
    InterfaceControlRecord colorSwatch1;
    InterfaceControlRecord colorSwatch0;
    ContainerRecord stripPanel;
    ContainerRecord labelPanel;
};

constexpr std::int32_t paletteEditorKind = 4;

// Stop k's slider and swatch in the record.
InterfaceControlRecord& stopSlider(PaletteEditorRecord& record, int stop);
InterfaceControlRecord& colorSwatch(PaletteEditorRecord& record, int stop);

// The palette the strip shows, process-wide like the editor's record.
ColorTable& editorPaletteTable();

// "Interface Contaner": a panel that shows a picture or the palette strip.
// Keys that reach it go on to its parent.
class ContainerPanel : public CustomControl {
    Q_OBJECT

  public:
    ContainerPanel(ContainerRecord& record, QWidget* parent);
    ContainerRecord& record() const { return record_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ContainerRecord& record_;
};

// "Interface Contaner Palete": the editor's frame.
class PaletteEditor : public CustomControl {
    Q_OBJECT

  public:
    PaletteEditor(PaletteEditorRecord& record, QWidget* parent);
    PaletteEditorRecord& record() const { return record_; }

    // Rebuild the strip's palette from the stops and colours in the record.
    void rebuildStrip();

    // The owner has written new values into the record: rebuild the strip
    // and show it, keeping the limits the owner wrote and telling nobody.
    void showRecord();

    // A child changed: the stop sliders are 2 to 5, the swatches 9 down to
    // 6 and the toggle 10, as their records number them.
    void childChanged(int id);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    PaletteEditorRecord& record_;
};

// Create the frame and its eleven children from a record the owner has
// filled (geometry, identifier, kind, pictures, the stops' values and the
// limits between them, the colours and the toggle's state), fill in the
// rest and build the strip. Returns the frame.
PaletteEditor* createPaletteEditor(PaletteEditorRecord& record, QWidget* parent);

} // namespace torvik
