#pragma once

// "RotationRect": a square dial whose knob the user places with the mouse.
// The knob's direction from the centre is an angle in degrees (0 right, 90
// up), its distance an elevation from 90 at the centre down to 0 on the
// rim. Dragging round the centre counts whole turns into the angle, so a
// key-framed angle can spin several times between two keys.

#include "controls/CustomControl.h"

#include <QPointer>

#include <cstdint>

class QImage;

namespace torvik {

struct RotationRecord {
    std::uint8_t kind = 0; // 3: background, pointer line and knob
    std::uint8_t state = 1;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint32_t id = 0;
    QPointer<QWidget> hwnd;
    QPointer<QWidget> parent;
    float angle = 0.0f; // turns * 360 + angleInTurn
    float angleInTurn = 0.0f;
    float angleAtPress = 0.0f;
    float elevation = 0.0f;
    float knobRadius = 0.0f;
    std::int32_t turns = 0;
    std::int32_t knobX = 0;
    std::int32_t knobY = 0;
    const QImage* bitmapNormal = nullptr;
    const QImage* bitmapHover = nullptr;
    const QImage* bitmapKnob = nullptr; // 17 x 17
};

// Show the angle a and the elevation e (degrees) on the dial: the knob
// moves there, and the turns counted by the last drag stay.
void setRotationValue(RotationRecord& record, float a, float e);

// A release of the button says changed() at once, with the angle and
// elevation in the record.
class RotationRect : public CustomControl {
    Q_OBJECT

  public:
    // The record must outlive the dial.
    RotationRect(RotationRecord& record, QWidget* parent);
    RotationRecord& record() const { return record_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool inReach(QPoint point) const;
    void knobFromPointer(QPoint point);

    RotationRecord& record_;
};

} // namespace torvik
