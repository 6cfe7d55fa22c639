#pragma once

// "ColorRect": the glow colour swatch of the Color page, a plain rectangle
// in the glow colour. A click opens the colour dialog; a confirmed colour
// becomes the glow colour and the page hears of it as command 2190, the
// button that frames the swatch.

#include "controls/CustomControl.h"

#include "effect/FilterParameters.h"

#include <array>

namespace torvik {

constexpr int glowColorCommand = 2190;

// The glow swatch's custom colours, apart from those of the palette's
// swatches. Entry 0 and entries 7 to 15 are set anew with every swatch;
// entries 1 to 6 keep what the user defines while the module is loaded.
std::array<Colour, 16>& glowCustomColors();

class ColorRect : public QWidget {
  public:
    // The swatch shows and edits glowColor, which must outlive it.
    ColorRect(Colour& glowColor, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    Colour& glowColor_;
};

} // namespace torvik
