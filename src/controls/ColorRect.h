#pragma once

// "ColorRect": the glow colour swatch of the Color page, a plain rectangle
// in the glow colour. A click opens the colour dialog; a confirmed colour
// becomes the glow colour, and the swatch says changed() at once.

#include "controls/CustomControl.h"

#include "effect/FilterParameters.h"

#include <array>

namespace torvik {

// The glow swatch's custom colours, apart from those of the palette's
// swatches. Entry 0 and entries 7 to 15 are set anew with every swatch;
// entries 1 to 6 keep what the user defines while the module is loaded.
std::array<Colour, 16>& glowCustomColors();

// Set entry 0 to the glow colour and entries 7 to 15 to white, as each
// swatch does when it is made and its page shown.
void resetGlowCustomColors(Colour glowColor);

class ColorRect : public QWidget {
    Q_OBJECT

  public:
    // The swatch shows and edits glowColor, which must outlive it.
    ColorRect(Colour& glowColor, QWidget* parent);

  Q_SIGNALS:
    // A confirmed colour is the glow colour now.
    void changed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    Colour& glowColor_;
};

} // namespace torvik
