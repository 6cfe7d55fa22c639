#pragma once

// What the custom controls share: the hover look that follows the pointer
// from control to control, and mouse delivery as the controls expect it.
//
// A control tells its owner about a change with its changed() signal. The
// skinned controls and the palette editor emit it once their own handler
// has returned, so the owner always reads a finished record; the dial and
// the glow swatch emit it at once.
//
// The pointer goes to the control under it unless a control has taken the
// mouse. So a drag that starts on the page and moves onto a slider with the
// button held moves the slider, and a dial, which never takes the mouse,
// hears nothing of a button released away from it.

#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

namespace torvik {

// The key flags of a mouse message: 1 left button, 2 right button, 4 Shift,
// 8 Control, 16 middle button.
constexpr int leftButtonFlag = 1;
int keyFlags(const QMouseEvent& event);

// Pointer coordinates as 16-bit unsigned numbers, so that a point above or
// left of a control that holds the mouse reads as a very large one.
QPoint unsignedPoint(QPoint point);

// Hand a key a control received on to its owner, at once.
void passKey(QWidget* owner, const QKeyEvent& event);

// Paint the control at once, before the caller goes on.
void repaintNow(QWidget* control);

// Every custom control derives from this: it follows the pointer without a
// button held and takes part in the mouse delivery described above.
class CustomControl : public QWidget {
    Q_OBJECT

  public:
    explicit CustomControl(QWidget* parent);

  protected:
    // The hover step of every mouse move: the control the pointer last
    // moved over is repainted at once with the leave flag set, and this one
    // becomes the hover control if it has a hover look.
    void hoverStep(bool hasHoverLook);

    // At the start of a paint: true, once, when this paint is the leave
    // repaint of the hover step.
    static bool takeHoverLeave();

    // Take and give back the mouse: while taken, every mouse message goes
    // to this control wherever the pointer is.
    void setCapture();
    void releaseCapture();

    // Emit changed() once the handler that calls this has returned; a
    // control gone by then emits nothing.
    void notifyLater();

  Q_SIGNALS:
    // The control's value changed; its record holds the new one.
    void changed();
};

// The hover state shared by all custom controls, exposed for tests.
struct HoverProtocol {
    QPointer<QWidget> hoverWindow;
    bool hoverLeavePending = false;
};
HoverProtocol& hoverProtocol();

} // namespace torvik
