#pragma once

// "Interface Control": a small skinned control whose kind is chosen by its
// record: a vertical slider, a latching toggle button or a colour swatch.
// The record is the control's whole state. The owner writes the value,
// limits, state and colour into it, and reads them back when the control
// says it changed.

#include "controls/CustomControl.h"

#include "effect/FilterParameters.h"

#include <QPointer>

#include <array>
#include <cstdint>

class QColor;
class QImage;

namespace torvik {

namespace controlKind {
constexpr std::uint8_t slider = 2;
constexpr std::uint8_t toggle = 3;
constexpr std::uint8_t swatch = 8;
} // namespace controlKind

namespace controlState {
constexpr std::uint8_t normal = 1;
constexpr std::uint8_t hover = 2;
constexpr std::uint8_t active = 4; // pressed, dragging, or toggled on
} // namespace controlState

struct InterfaceControlRecord {
    std::uint8_t kind = 0;
    std::uint8_t state = controlState::normal;
    std::uint8_t style = 0; // slider: 4 vertical, 1 thumb through its key colour
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t thumbSize = 0; // the square of the thumb picture that is drawn
    std::int32_t id = 0;
    QPointer<QWidget> hwnd;
    QPointer<QWidget> parent;
    std::int32_t value = 0;
    std::int32_t minValue = 0;            // the value at the bottom of the track
    std::int32_t maxValue = 0;            // the value at the top
    const QImage* bitmapNormal = nullptr; // slider: the track
    const QImage* bitmapHover = nullptr;  // slider: the track while hovered or dragged
    const QImage* bitmapActive = nullptr; // slider: the thumb
    std::int32_t lowLimit = 0;
    std::int32_t highLimit = 0;
    Colour color = 0;
};

// A colour as Qt takes it, and back.
QColor toQColor(Colour colour);
Colour fromQColor(const QColor& colour);

// The custom colours the swatches offer in the colour dialog, shared by
// every swatch for as long as the module is loaded.
std::array<Colour, 16>& customColors();

// Run the colour dialog over `owner` from `colour` with `custom` as its
// custom colours, which keep what the user defines. On a confirmed choice
// `colour` takes it and the result is true.
bool chooseColor(QWidget* owner, Colour& colour, std::array<Colour, 16>& custom);

class InterfaceControl : public CustomControl {
    Q_OBJECT

  public:
    // The record must outlive the control.
    InterfaceControl(InterfaceControlRecord& record, QWidget* parent);

    InterfaceControlRecord& record() const { return record_; }

    // Where the slider's thumb is drawn.
    QPoint thumbPosition() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    float scale() const;
    QImage face() const;
    bool pointerOn(QPoint point) const;
    void valueFromPointer(int y);
    void setState(std::uint8_t state);
    void notify();
    void leaveRepaint();

    InterfaceControlRecord& record_;
};

} // namespace torvik
