#pragma once

// A window to hold custom controls in a test: it records the commands its
// controls post or send to it, and drives the mouse through the window as
// the platform delivers it, so grabs and routing are the real ones.

#include "controls/CustomControl.h"
#include "resources/Bitmaps.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace torvik::testing {

class Owner : public QWidget {
  public:
    Owner()
    {
        resize(300, 200);
        setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    }

    // The commands received, in order; posted ones once delivered.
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

    // The mouse, at points of `widget` (which may lie outside it).
    void press(QWidget* widget, QPoint point)
    {
        QTest::mousePress(windowHandle(), Qt::LeftButton, {}, widget->mapTo(this, point));
    }
    void move(QWidget* widget, QPoint point) { QTest::mouseMove(windowHandle(), widget->mapTo(this, point)); }
    void release(QWidget* widget, QPoint point)
    {
        QTest::mouseRelease(windowHandle(), Qt::LeftButton, {}, widget->mapTo(this, point));
    }

  protected:
    bool event(QEvent* event) override
    {
        if (event->type() == CommandEvent::eventType()) {
            received_.push_back(static_cast<CommandEvent*>(event)->id());
            return true;
        }
        return QWidget::event(event);
    }

  private:
    std::vector<int> received_;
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
