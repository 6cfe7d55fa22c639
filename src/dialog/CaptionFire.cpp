/*
 * Keeps the caption fire as a grid of heat bytes, one per pixel, stored line by line from the
 * bottom. Each step spreads heat upward and cools it, then stamps new blobs near the bottom.
 * picture flips the grid into an indexed image coloured by the built-in fire palette.
 */
#include "dialog/CaptionFire.h"

#include "renderer/ColorTable.h"

#include <algorithm>
#include <cstdlib>

namespace torvik {

// Negative sizes become 0 and the width rounds down, so 473 becomes 472; the grid starts cold.
CaptionFire::CaptionFire(int width, int height)
    : width_(std::max(width, 0) / 4 * 4), height_(std::max(height, 0)), heat_(std::size_t(width_) * height_)
{
}

CaptionFire CaptionFire::forBox(int boxWidth, int frameWidth, int captionHeight)
{
    return CaptionFire(boxWidth - 2 * frameWidth - 20, captionHeight + 10);
}

void CaptionFire::step(Random& random)
{
    spread();
    seed(random);
}

void CaptionFire::spread()
{
    const auto cell = [this](int line, int x) -> std::uint8_t& { return heat_[std::size_t(line) * width_ + x]; };
    // Top-down order reads each line before the one below overwrites it, so heat rises one line a
    // step.
    for (int line = height_ - 2; line >= 1; --line) {
        for (int x = 1; x <= width_ - 2; ++x) {
            const int sum = cell(line, x - 1) + cell(line, x) + cell(line, x + 1) + cell(line - 1, x);
            cell(line + 1, x) = std::uint8_t(sum / 4);
            std::uint8_t& here = cell(line, x);
            if (here > 12)
                here -= 12;
            else if (here > 3)
                here -= 3;
        }
    }
}

void CaptionFire::seed(Random& random)
{
    // With spacing 12, half is 6 and a blob is 6 plus draw() % 6 wide.
    const int spacing = 10 + random.draw() % 5;
    for (int x0 = 0; x0 < width_; x0 += spacing) {
        if (random.draw() % 5 == 0)
            continue;
        const int half = spacing / 2;
        stampBlob(x0, half + random.draw() % half);
    }
}

void CaptionFire::stampBlob(int x0, int n)
{
    // Products above 16 overflow the byte and wrap, which speckles the
    // corners of the larger blobs.
    for (int i = 0; i < n; ++i) {
        if (i <= 1 || i >= height_)
            continue;
        for (int j = 0; j < n && x0 + j < width_; ++j) {
            // With n 8, row 2 column 0 gets 4 × 2 = 8, stored as 127; the middle row and column
            // get 0.
            const int product = std::abs(j - n / 2) * std::abs(i - n / 2);
            heat_[std::size_t(i) * width_ + x0 + j] = std::uint8_t(int(product * 15.9375));
        }
    }
}

QImage CaptionFire::picture() const
{
    const int shown = std::max(height_ - 12, 0);
    QImage image(width_, shown, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = qRgb(builtInFirePalette[i].red, builtInFirePalette[i].green, builtInFirePalette[i].blue);
    image.setColorTable(colours);
    for (int row = 0; row < shown; ++row)
        std::copy_n(heat_.begin() + std::ptrdiff_t(height_ - 1 - row) * width_, width_, image.scanLine(row));
    return image;
}

} // namespace torvik
