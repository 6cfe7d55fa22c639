/*
 * Shares the machinery of the custom controls: an event filter on the application redirects mouse
 * moves and releases, a control that has taken the mouse receives them wherever the pointer is,
 * and the HoverProtocol singleton carries the hover control from one control's mouse move to
 * another's paint. Constructing a CustomControl installs the filter, once, provided the
 * application object already exists.
 */
#include "controls/CustomControl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>

namespace torvik {
namespace {

// A QPointer, so a captured control that is destroyed reads as null and the capture ends with it.
QPointer<QWidget> capturedControl;

// Hands each mouse move and release to the control that should have it:
// the one holding the mouse, else the one under the pointer. Qt gives the
// whole press-move-release sequence to the widget pressed on instead.
class MouseRouter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        QWidget* target = capturedControl;
        // Without a capture, the deepest child of the top-level window under the pointer gets the
        // event, else the window itself.
        if (target == nullptr) {
            QWidget* window = widget->window();
            target = window->childAt(window->mapFromGlobal(global));
            if (target == nullptr)
                target = window;
        }
        // Qt is already delivering the event here, so passing it on would deliver it twice.
        if (target == widget)
            return false;
        if (dynamic_cast<CustomControl*>(target) != nullptr) {
            QMouseEvent copy(mouse->type(), target->mapFromGlobal(mouse->globalPosition()), mouse->globalPosition(),
                             mouse->button(), mouse->buttons(), mouse->modifiers());
            QCoreApplication::sendEvent(target, &copy);
            // Returning true stops the delivery to the widget Qt chose.
            return true;
        }
        // Meant for a window that is not a custom control, which does
        // nothing with it.
        return dynamic_cast<CustomControl*>(widget) != nullptr;
    }
};

void installMouseRouter()
{
    static QPointer<MouseRouter> router;
    // The static pointer makes this a one-time install; with no application object yet, a later
    // control tries again.
    if (router == nullptr && QCoreApplication::instance() != nullptr) {
        // Owned by the application, and gone with it.
        router = new MouseRouter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(router);
    }
}

} // namespace

int keyFlags(const QMouseEvent& event)
{
    int flags = 0;
    if (event.buttons() & Qt::LeftButton)
        flags |= leftButtonFlag;
    if (event.buttons() & Qt::RightButton)
        flags |= 2;
    if (event.modifiers() & Qt::ShiftModifier)
        flags |= 4;
    if (event.modifiers() & Qt::ControlModifier)
        flags |= 8;
    if (event.buttons() & Qt::MiddleButton)
        flags |= 16;
    return flags;
}

// The casts wrap: a point at (-3, 10) reads as (65533, 10).
QPoint unsignedPoint(QPoint point) { return {int(std::uint16_t(point.x())), int(std::uint16_t(point.y()))}; }

void passKey(QWidget* owner, const QKeyEvent& event)
{
    if (owner == nullptr)
        return;
    // A clone is sent because sendEvent takes a modifiable event; the unique_ptr deletes it after
    // delivery.
    const std::unique_ptr<QEvent> copy(event.clone());
    QCoreApplication::sendEvent(owner, copy.get());
}

void repaintNow(QWidget* control)
{
    if (control != nullptr)
        control->repaint();
}

HoverProtocol& hoverProtocol()
{
    static HoverProtocol protocol;
    return protocol;
}

CustomControl::CustomControl(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Every control paints all of itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    installMouseRouter();
}

void CustomControl::hoverStep(bool hasHoverLook)
{
    HoverProtocol& hover = hoverProtocol();
    if (hover.hoverWindow != nullptr && hover.hoverWindow != this) {
        // The flag is set before the repaint because repaint paints at once, and that paint's
        // takeHoverLeave consumes it.
        hover.hoverLeavePending = true;
        repaintNow(hover.hoverWindow);
    }
    // Controls without a hover look, such as the panels and the palette frame, clear it, so the
    // next control entered repaints nothing.
    hover.hoverWindow = hasHoverLook ? this : nullptr;
}

bool CustomControl::takeHoverLeave()
{
    HoverProtocol& hover = hoverProtocol();
    return std::exchange(hover.hoverLeavePending, false);
}

void CustomControl::setCapture() { capturedControl = this; }

void CustomControl::releaseCapture()
{
    // A control that does not hold the mouse leaves another's capture in place.
    if (capturedControl == this)
        capturedControl = nullptr;
}

void CustomControl::notifyLater() { QMetaObject::invokeMethod(this, &CustomControl::changed, Qt::QueuedConnection); }

} // namespace torvik
