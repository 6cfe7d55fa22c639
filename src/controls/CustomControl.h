#pragma once

// What the custom controls share: commands to their owners, the hover look
// that follows the pointer from control to control, and mouse delivery as
// the controls expect it.
//
// A control tells its owner about a change with a command carrying its
// identifier. A posted command reaches the owner after the control's own
// handler has returned, so the owner always reads a finished record; a sent
// one is handled at once.
//
// The pointer goes to the control under it unless a control has taken the
// mouse. So a drag that starts on the page and moves onto a slider with the
// button held moves the slider, and a dial, which never takes the mouse,
// hears nothing of a button released away from it.

#include <QEvent>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

namespace torvik {

class CommandEvent : public QEvent {
  public:
    explicit CommandEvent(int id);
    static QEvent::Type eventType();
    // The command's identifier (the low 16 bits are what owners switch on).
    int id() const { return id_; }

  private:
    int id_;
};

// Post the command `id` to `owner`, to be handled once the caller is done.
void postCommand(QWidget* owner, int id);
// Send it: the owner handles it before this returns.
void sendCommand(QWidget* owner, int id);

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
};

// The hover state shared by all custom controls, exposed for tests.
struct HoverProtocol {
    QPointer<QWidget> hoverWindow;
    bool hoverLeavePending = false;
};
HoverProtocol& hoverProtocol();

} // namespace torvik
