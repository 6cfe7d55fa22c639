#pragma once

// A window to hold custom controls in a test: it records the changes its
// controls tell it of, and drives the mouse through the window as
// the platform delivers it, so grabs and routing are the real ones.

#include "controls/CustomControl.h"
#include "controls/InterfaceControl.h"
#include "controls/PaletteEditor.h"
#include "resources/Bitmaps.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace torvik::testing {

// The mouse over a window, at points of a widget in it (points may lie
// outside the widget), delivered as the platform delivers it.
class WindowMouse {
  public:
    explicit WindowMouse(QWidget* window) : window_(window) {}
    void press(QWidget* widget, QPoint point)
    {
        QTest::mousePress(window_->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window_, point));
    }
    void move(QWidget* widget, QPoint point)
    {
        QTest::mouseMove(window_->windowHandle(), widget->mapTo(window_, point));
    }
    void release(QWidget* widget, QPoint point)
    {
        QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window_, point));
    }
    // Move there, press and let go, and deliver what the controls posted.
    void click(QWidget* widget, QPoint point)
    {
        move(widget, point);
        press(widget, point);
        release(widget, point);
        QCoreApplication::sendPostedEvents();
    }

  private:
    QWidget* window_;
};

// Take hold of a skinned slider's thumb: move onto its middle and press.
// A column of the track that is never its key colour, inside the thumb.
constexpr int sliderGroove = 12;
inline void grabThumb(WindowMouse& mouse, QWidget* slider)
{
    const QPoint thumb(sliderGroove, static_cast<InterfaceControl*>(slider)->thumbPosition().y() + 7);
    mouse.move(slider, thumb);
    mouse.press(slider, thumb);
}

// A point of a 60 x 60 dial at `radius` pixels from its centre, in the
// direction `degrees` (0 right, 90 up).
inline QPoint dialPoint(double degrees, double radius)
{
    const double radians = degrees * 3.141592653589793 / 180.0;
    return {30 + int(std::lround(radius * std::cos(radians))), 30 - int(std::lround(radius * std::sin(radians)))};
}

// A child of the palette editor by the number its record gives it: the
// stop sliders 2 to 5, the swatches 9 down to 6, the toggle 10.
inline QWidget* editorChild(PaletteEditorRecord& record, int id)
{
    if (id >= 2 && id <= 5)
        return stopSlider(record, id - 2).hwnd;
    if (id >= 6 && id <= 9)
        return colorSwatch(record, 9 - id).hwnd;
    return id == 10 ? record.useToggle.hwnd.data() : nullptr;
}

class Owner : public QWidget {
  public:
    Owner()
    {
        resize(300, 200);
        setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    }

    // Record each changed() of a control as `id`.
    template <class Control>
    void hear(Control* control, int id)
    {
        QObject::connect(control, &Control::changed, this, [this, id] { received_.push_back(id); });
    }

    // The changes heard, in order; those a control emits once its handler
    // has returned as soon as they are delivered.
    std::vector<int> commands()
    {
        QCoreApplication::sendPostedEvents();
        return received_;
    }
    void forget()
    {
        QCoreApplication::sendPostedEvents();
        received_.clear();
    }

    void showAndWait()
    {
        show();
        activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(this));
    }

    void press(QWidget* widget, QPoint point) { mouse_.press(widget, point); }
    void move(QWidget* widget, QPoint point) { mouse_.move(widget, point); }
    void release(QWidget* widget, QPoint point) { mouse_.release(widget, point); }
    WindowMouse& mouse() { return mouse_; }

  private:
    std::vector<int> received_;
    WindowMouse mouse_{this};
};

// The skins, as the settings dialog loads them.
struct Skins {
    QImage track = loadBitmap(119);
    QImage thumb = loadBitmap(121);
    QImage faceNormal = loadBitmap(122);
    QImage faceHover = loadBitmap(123);
    QImage faceActive = loadBitmap(124);
    QImage label = loadBitmap(125);
    QImage dial = loadBitmap(126);
    QImage knob = loadBitmap(128);
};

// Answers the next colour dialog from inside its modal loop, while it
// lives: `answer` gets the dialog and says whether to confirm it.
class ColorDialogAnswer {
  public:
    explicit ColorDialogAnswer(std::function<bool(QColorDialog*)> answer) : poll_(std::make_unique<QTimer>())
    {
        QObject::connect(poll_.get(), &QTimer::timeout, poll_.get(), [this, answer] {
            if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
                poll_->stop();
                ++seen_;
                if (answer(dialog))
                    dialog->accept();
                else
                    dialog->reject();
            }
        });
        poll_->start(10);
    }
    ColorDialogAnswer(const ColorDialogAnswer&) = delete;
    ColorDialogAnswer& operator=(const ColorDialogAnswer&) = delete;

    // How many dialogs were answered.
    int seen() const { return seen_; }

  private:
    std::unique_ptr<QTimer> poll_;
    int seen_ = 0;
};

} // namespace torvik::testing
