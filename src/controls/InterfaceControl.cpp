/*
 * Draws and drives the skinned slider, toggle and swatch from the control's record: face()
 * composes the picture from the record's bitmaps, state, colour and value, and the mouse handlers
 * move the state between normal, hover and active, change the value or colour, and repaint at
 * once. Hit testing compares the face pixel under the pointer with the face's top-left pixel.
 * Changes reach the owner through notify(), queued until the handler returns, and a control the
 * pointer has left is reset by leaveRepaint() during its leave repaint.
 */
#include "controls/InterfaceControl.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace torvik {

QColor toQColor(Colour colour) { return QColor(redOf(colour), greenOf(colour), blueOf(colour)); }

Colour fromQColor(const QColor& colour)
{
    return makeColour(std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue()));
}

std::array<Colour, 16>& customColors()
{
    static std::array<Colour, 16> colours{};
    return colours;
}

bool chooseColor(QWidget* owner, Colour& colour, std::array<Colour, 16>& custom)
{
    // The dialog keeps one custom-colour table for the whole program; each
    // caller lends it its own.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, toQColor(custom[std::size_t(i)]));
    QColorDialog dialog(toQColor(colour), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    // Copied back even on cancel, so custom colours defined in a cancelled dialog are kept.
    for (int i = 0; i < 16; ++i)
        custom[std::size_t(i)] = fromQColor(QColorDialog::customColor(i));
    if (confirmed)
        colour = fromQColor(dialog.selectedColor());
    return confirmed;
}

InterfaceControl::InterfaceControl(InterfaceControlRecord& record, QWidget* parent)
    : CustomControl(parent), record_(record)
{
    setObjectName(QString::number(record.id));
}

float InterfaceControl::scale() const
{
    // Pixels of track a value; a scale of no range counts as one value.
    const InterfaceControlRecord& r = record_;
    // For a 100-pixel slider with a 15-pixel thumb over 0 to 255: 85 / 255, a third of a pixel per
    // value.
    const int range = r.maxValue - r.minValue != 0 ? r.maxValue - r.minValue : 1;
    return float(r.height - r.thumbSize) / float(range);
}

QPoint InterfaceControl::thumbPosition() const
{
    const InterfaceControlRecord& r = record_;
    // The thumb is centred across; down the track, value 255 puts its top at 0 and value 0 at 85,
    // where its bottom meets the track's end.
    return {(r.width - r.thumbSize) >> 1, int(float(r.maxValue - r.value) * scale())};
}

QImage InterfaceControl::face() const
{
    const InterfaceControlRecord& r = record_;
    QImage image(r.width, r.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QImage* background = r.bitmapNormal;
    // A slider draws the hover track while hovered or dragged, since bitmapActive is its thumb;
    // other kinds take the picture of their state, the normal one for any other state.
    if (r.kind == controlKind::slider)
        background = r.state == controlState::normal ? r.bitmapNormal : r.bitmapHover;
    else if (r.state == controlState::hover)
        background = r.bitmapHover;
    else if (r.state == controlState::active)
        background = r.bitmapActive;
    QPainter painter(&image);
    if (background != nullptr)
        painter.drawImage(0, 0, *background);
    if (r.kind == controlKind::swatch)
        painter.fillRect(QRect(QPoint(4, 4), QPoint(r.width - 5, r.height - 5)), toQColor(r.color));
    painter.end();

    const QImage* thumb = r.bitmapActive;
    if (r.kind == controlKind::slider && thumb != nullptr && !thumb->isNull()) {
        const QPoint at = thumbPosition();
        // The thumb's top-left pixel is its key colour; with style bit 1 set, pixels of that
        // colour are skipped so the track shows through.
        const QRgb key = thumb->pixel(0, 0);
        const bool keyed = (r.style & 1) != 0;
        // Bounded by both thumbSize and the picture's size; pixels falling outside the face are
        // dropped.
        for (int i = 0; i < r.thumbSize && i < thumb->width(); ++i)
            for (int j = 0; j < r.thumbSize && j < thumb->height(); ++j) {
                const QPoint target = at + QPoint(i, j);
                if ((!keyed || thumb->pixel(i, j) != key) && image.rect().contains(target))
                    image.setPixel(target, thumb->pixel(i, j));
            }
    }
    return image;
}

bool InterfaceControl::pointerOn(QPoint point) const
{
    if (record_.kind == controlKind::swatch)
        return true;
    // Beyond the control (while it holds the mouse) nothing can be read,
    // which never matches the key.
    if (point.x() >= record_.width || point.y() >= record_.height)
        return true;
    const QImage image = face();
    // A pixel equal to the face's top-left pixel counts as off, so areas of that corner colour do
    // not react.
    return image.pixel(point) != image.pixel(0, 0);
}

void InterfaceControl::valueFromPointer(int y)
{
    InterfaceControlRecord& r = record_;
    // The inverse of thumbPosition, aiming the thumb's centre at y. With the numbers above, y 7
    // gives 255 and y 92 gives 255 - 85 x 3 = 0; int() truncates toward zero.
    int value = int(float(r.maxValue) - float(y - (r.thumbSize >> 1)) / scale());
    // The scale first, then the limits, which win where they lie outside it.
    value = std::max(value, r.minValue);
    value = std::min(value, r.maxValue);
    // highLimit comes last, so it wins where the limits cross; 120 between limits 80 and 100
    // becomes 100.
    value = std::max(value, r.lowLimit);
    value = std::min(value, r.highLimit);
    r.value = value;
}

void InterfaceControl::setState(std::uint8_t state)
{
    record_.state = state;
    repaintNow(this);
}

void InterfaceControl::notify() { notifyLater(); }

void InterfaceControl::leaveRepaint()
{
    std::uint8_t& state = record_.state;
    switch (record_.kind) {
    case controlKind::slider:
        // An unfinished drag ends when another control takes the hover, and the owner still hears
        // of it.
        if (state == controlState::active)
            notify();
        if (state == controlState::active || state == controlState::hover)
            state = controlState::normal;
        break;
    case controlKind::toggle:
        // A toggle that is on stays on.
        if (state == controlState::hover)
            state = controlState::normal;
        break;
    case controlKind::swatch:
        if (state == controlState::hover || state == controlState::active)
            state = controlState::normal;
        break;
    default:
        break;
    }
}

void InterfaceControl::paintEvent(QPaintEvent*)
{
    // The state is reset before face() is drawn, so the leave repaint already shows the new look.
    if (takeHoverLeave())
        leaveRepaint();
    QPainter painter(this);
    painter.drawImage(0, 0, face());
}

void InterfaceControl::mouseMoveEvent(QMouseEvent* event)
{
    hoverStep(true);
    // Unsigned, a pointer above or left of a slider holding the mouse becomes a far point that
    // pointerOn counts as on.
    const QPoint point = unsignedPoint(event->position().toPoint());
    const bool on = pointerOn(point);
    const std::uint8_t state = record_.state;
    switch (record_.kind) {
    case controlKind::slider:
        if (on) {
            // Hover is set first, so one move from normal can also start a drag.
            if (state == controlState::normal)
                setState(controlState::hover);
            // Moving on with the left button alone held drags, even when
            // the press was elsewhere.
            if (record_.state == controlState::active || keyFlags(*event) == leftButtonFlag) {
                record_.state = controlState::active;
                valueFromPointer(point.y());
                notify();
                repaintNow(this);
            }
        } else if (state == controlState::hover || state == controlState::active) {
            // A key-colour pixel pauses the drag.
            if (state == controlState::active)
                notify();
            setState(controlState::normal);
        }
        break;
    case controlKind::toggle:
        // A toggle that is on keeps its look while the pointer comes and goes.
        if (on && state == controlState::normal)
            setState(controlState::hover);
        else if (!on && state == controlState::hover)
            setState(controlState::normal);
        break;
    case controlKind::swatch:
        if (state == controlState::normal)
            setState(controlState::hover);
        break;
    default:
        break;
    }
}

void InterfaceControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The mouse is taken for any kind, before the state is checked.
    setCapture();
    const std::uint8_t state = record_.state;
    switch (record_.kind) {
    case controlKind::slider:
        // A press from hover jumps the thumb to the pointer; the owner is told on the next move or
        // the release.
        if (state == controlState::hover) {
            valueFromPointer(unsignedPoint(event->position().toPoint()).y());
            setState(controlState::active);
        }
        break;
    case controlKind::toggle:
        // A toggle switches as the button goes down.
        if (state == controlState::hover || state == controlState::active) {
            setState(state == controlState::hover ? controlState::active : controlState::hover);
            notify();
        }
        break;
    case controlKind::swatch:
        // A press arms the swatch; pressing an armed one disarms it.
        if (state == controlState::hover)
            setState(controlState::active);
        else if (state == controlState::active)
            setState(controlState::hover);
        break;
    default:
        break;
    }
}

void InterfaceControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    releaseCapture();
    switch (record_.kind) {
    case controlKind::slider:
        // A slider returns to hover and notifies on any left release, dragged or not.
        setState(controlState::hover);
        notify();
        break;
    case controlKind::swatch:
        // Only a swatch pressed first opens the dialog; either way the
        // owner hears of the release.
        if (record_.state == controlState::active)
            chooseColor(this, record_.color, customColors());
        setState(controlState::hover);
        notify();
        break;
    default:
        break;
    }
}

// Sent to the record's parent; passKey drops it when that is null.
void InterfaceControl::keyPressEvent(QKeyEvent* event) { passKey(record_.parent, *event); }

} // namespace torvik
