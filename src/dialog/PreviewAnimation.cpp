#include "dialog/PreviewAnimation.h"

#include <QSignalBlocker>
#include <QSlider>

namespace torvik {

PreviewAnimation::PreviewAnimation(std::function<void()> step) : step_(std::move(step))
{
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { advance(); });
}

void PreviewAnimation::start(QSlider* trackbar, std::int32_t frameCount)
{
    trackbar_ = trackbar;
    frameCount_ = frameCount;
    timer_.start();
}

void PreviewAnimation::stop() { timer_.stop(); }

void PreviewAnimation::advance()
{
    if (trackbar_ == nullptr)
        return;
    // From wherever the trackbar stands, so that the frame commands (go,
    // <<, >>, the key buttons) move the animation along while it plays.
    std::int64_t frame = std::int64_t(trackbar_->value()) + 1;
    if (frame > frameCount_)
        frame = 0;
    {
        const QSignalBlocker quiet(trackbar_);
        trackbar_->setValue(int(frame));
    }
    step_();
}

} // namespace torvik
