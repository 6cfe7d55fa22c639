#pragma once

// Dialog layouts are given in dialog units, which scale with the dialog's
// font: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace torvik {

// The 8-point sans-serif face every dialog and page is laid out in.
QFont dialogFont();

class DialogUnits {
  public:
    // The base units of a font: its average character width and its height.
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

    // Rounded to the nearest pixel.
    int x(int units) const { return (units * baseX_ + 2) / 4; }
    int y(int units) const { return (units * baseY_ + 4) / 8; }
    QPoint point(int x, int y) const { return {this->x(x), this->y(y)}; }
    QSize size(int width, int height) const { return {x(width), y(height)}; }
    QRect rect(int x, int y, int width, int height) const { return {point(x, y), size(width, height)}; }

  private:
    int baseX_;
    int baseY_;
};

} // namespace torvik
