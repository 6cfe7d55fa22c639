#pragma once

// The preview animation: the frame trackbar moves forward one frame at a
// time, wrapping to 0 after the last frame, as fast as the preview renders.
// Each step runs on the dialog's own thread from a zero-interval timer, so
// it is handled exactly as a drag of the trackbar, and once stop has been
// handled no further step can reach the dialog.

#include <QTimer>

#include <cstdint>
#include <functional>

class QSlider;

namespace torvik {

class PreviewAnimation {
  public:
    // step is called after the trackbar was moved, to handle the move.
    explicit PreviewAnimation(std::function<void()> step);

    // Like the dialog's worker of old, the animation takes the trackbar and
    // the frame count as they are when it starts.
    void start(QSlider* trackbar, std::int32_t frameCount);
    void stop();
    bool running() const { return timer_.isActive(); }

  private:
    void advance();

    QTimer timer_;
    QSlider* trackbar_ = nullptr;
    std::function<void()> step_;
    std::int32_t frameCount_ = 0;
};

} // namespace torvik
