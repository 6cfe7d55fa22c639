#pragma once

// The fire in square pixels on a picture whose pixels are not (anamorphic
// PAL, 720 x 576 shown 1024 wide): the module sees the picture at its
// display width, so that its flames are as wide as they are tall when
// shown, and its flame layer is scaled back to the stored width before it
// is laid over anything. Only the width changes; rows stay rows.

#include "Ffmpeg.h"
#include "Frame.h"

namespace torvik::cli {

// The display width of a picture: its width times its pixel aspect, even,
// at least 2.
int displayWidth(int width, AVRational sampleAspect);

class SquarePixels {
  public:
    SquarePixels(int width, int height, AVRational sampleAspect);

    int displayWidth() const { return displayWidth_; }
    // A picture of the stored size, stretched to the display width.
    Frame toDisplay(const Frame& stored);
    // A flame layer (straight alpha) of the display width, back at the
    // stored width.
    Frame toStored(const Frame& layer);

  private:
    int width_;
    int displayWidth_;
    Scaler widen_;
    Scaler narrow_;
};

} // namespace torvik::cli
