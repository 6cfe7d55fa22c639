#pragma once

// The small fire that burns along the top of the About box: one byte of
// heat a pixel, blobs of heat stamped near the bottom, carried upwards and
// cooled one line a step, shown in the built-in fire colours.

#include "renderer/Random.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace torvik {

class CaptionFire {
  public:
    // width is cut down to a multiple of 4; line 0 is the bottom line.
    CaptionFire(int width, int height);

    // The sizes for a box of boxWidth pixels with a frame of frameWidth and
    // a caption bar of captionHeight.
    static CaptionFire forBox(int boxWidth, int frameWidth, int captionHeight);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t at(int line, int x) const { return heat_[std::size_t(line) * width_ + x]; }

    // One step: spread and cool, then seed.
    void step(Random& random);

    // Carry heat up one line and cool what it leaves. In place, left to
    // right, so each cell sees its left neighbour already cooled.
    void spread();

    // Stamp a row of blobs into lines 2 and above, drawing from random in
    // a fixed order: the spacing, then per place a skip test and, when not
    // skipped, the blob's size.
    void seed(Random& random);

    // Stamp one blob of n × n at column x0: bright at its corners, dark
    // along its middle lines.
    void stampBlob(int x0, int n);

    // What is shown: lines height − 1 (at the top) down to 12, in the
    // built-in fire colours; the lines below only feed the ones above.
    QImage picture() const;

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> heat_;
};

} // namespace torvik
