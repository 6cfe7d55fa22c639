#include "Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cstdint>
#include <string_view>

namespace torvik::artwork {
namespace {

// A small generator of our own, so the pictures come out the same on every
// build.
class Scatter {
  public:
    // A number in [low, high).
    double next(double low, double high)
    {
        state_ = state_ * 1664525u + 1013904223u;
        return low + (high - low) * double(state_ >> 8) / double(1u << 24);
    }

  private:
    std::uint32_t state_ = 20240601u;
};

// Block letters on a 5 × 7 grid, one string a row, '#' for a filled cell.
using Glyph = std::array<std::string_view, 7>;

Glyph glyphOf(char letter)
{
    switch (letter) {
    case 'K':
        return {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"};
    case 'O':
        return {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
    case 'R':
        return {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
    case 'T':
        return {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
    case 'V':
        return {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."};
    case 'I':
        return {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."};
    default:
        return {".....", ".....", ".....", ".....", ".....", ".....", "....."};
    }
}

// The reds of the lettering, light at the top of each letter, and the dark
// red of its shadow: with black, fewer than 16 colours in all.
QColor letterRed(int row) { return QColor(255 - row * 14, row * 3, 0); }
const QColor shadowRed(0x48, 0x00, 0x00);

// A word in block letters with cells of `cell` pixels, a shadow one cell
// down and to the right, starting at (x, y).
void drawWord(QPainter& painter, std::string_view word, int x, int y, int cell)
{
    for (const bool shadow : {true, false}) {
        const int offset = shadow ? cell / 2 + 1 : 0;
        for (std::size_t letter = 0; letter < word.size(); ++letter) {
            const Glyph glyph = glyphOf(word[letter]);
            const int left = x + int(letter) * 6 * cell + offset;
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (glyph[std::size_t(row)][std::size_t(column)] == '#')
                        painter.fillRect(left + column * cell, y + row * cell + offset, cell, cell,
                                         shadow ? shadowRed : letterRed(row));
        }
    }
}

int wordWidth(std::string_view word, int cell) { return (int(word.size()) * 6 - 1) * cell; }

// The picture the Open dialog's previews burn over: the name in red block
// letters on black, in 16 colours.
QImage previewPicture()
{
    QImage image(120, 130, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    drawWord(painter, "KOR", (120 - wordWidth("KOR", 5)) / 2, 22, 5);
    drawWord(painter, "TORVIK", (120 - wordWidth("TORVIK", 3)) / 2, 70, 3);
    // A bar under the name for the flames to stand on.
    for (int row = 0; row < 3; ++row)
        painter.fillRect(12, 100 + row * 2, 96, 2, letterRed(row * 2));
    painter.end();
    // Kept as a 16-colour picture; only unblended reds and black are drawn.
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

// One tongue of flame standing on baseY: a curved point of the given
// height, filled from a hot base to a transparent tip.
void drawTongue(QPainter& painter, double x, double baseY, double halfWidth, double height, double sway,
                const QColor& base, const QColor& tip)
{
    QPainterPath path;
    path.moveTo(x - halfWidth, baseY);
    path.cubicTo(x - halfWidth * 1.1, baseY - height * 0.45, x + sway * 0.2 - halfWidth * 0.3, baseY - height * 0.7,
                 x + sway, baseY - height);
    path.cubicTo(x + sway * 0.4 + halfWidth * 0.4, baseY - height * 0.65, x + halfWidth * 1.1, baseY - height * 0.4,
                 x + halfWidth, baseY);
    path.closeSubpath();
    QLinearGradient fill(0, baseY, 0, baseY - height);
    fill.setColorAt(0.0, base);
    fill.setColorAt(0.55, tip);
    QColor clear = tip;
    clear.setAlpha(0);
    fill.setColorAt(1.0, clear);
    painter.fillPath(path, fill);
}

// Layers of flame tongues across the bottom of a picture, the largest and
// darkest behind.
void drawFlames(QPainter& painter, int width, int height, Scatter& scatter)
{
    struct Layer {
        int count;
        double minHeight, maxHeight, halfWidth;
        QColor base, tip;
    };
    const Layer layers[] = {
        {22, 0.45, 0.80, 26, QColor(0xB0, 0x10, 0x00), QColor(0x70, 0x00, 0x00)},
        {30, 0.30, 0.60, 18, QColor(0xF0, 0x60, 0x00), QColor(0xD0, 0x20, 0x00)},
        {36, 0.15, 0.40, 12, QColor(0xFF, 0xC8, 0x30), QColor(0xFF, 0x70, 0x00)},
        {40, 0.05, 0.20, 7, QColor(0xFF, 0xFF, 0xD0), QColor(0xFF, 0xC0, 0x40)},
    };
    for (const Layer& layer : layers) {
        for (int tongue = 0; tongue < layer.count; ++tongue) {
            const double x = (tongue + scatter.next(0.1, 0.9)) * width / layer.count;
            const double h = height * scatter.next(layer.minHeight, layer.maxHeight);
            drawTongue(painter, x, height + 4, layer.halfWidth * scatter.next(0.8, 1.3), h,
                       scatter.next(-0.25, 0.25) * h, layer.base, layer.tip);
        }
    }
}

// The About box's picture: the name over a wall of flames at night.
QImage aboutPicture()
{
    constexpr int width = 500;
    constexpr int height = 309;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(0x05, 0x04, 0x10));
    sky.setColorAt(0.6, QColor(0x30, 0x08, 0x04));
    sky.setColorAt(1.0, QColor(0x90, 0x20, 0x00));
    painter.fillRect(image.rect(), sky);
    QRadialGradient glow(width / 2.0, height, width * 0.6);
    glow.setColorAt(0.0, QColor(0xFF, 0x80, 0x10, 160));
    glow.setColorAt(1.0, QColor(0xFF, 0x40, 0x00, 0));
    painter.fillRect(image.rect(), glow);

    Scatter scatter;
    // Embers rising above the flames.
    for (int ember = 0; ember < 90; ++ember) {
        const QPointF at(scatter.next(0, width), scatter.next(height * 0.15, height * 0.75));
        const double size = scatter.next(0.8, 2.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, int(scatter.next(0x80, 0xE0)), 0x20, int(scatter.next(90, 230))));
        painter.drawEllipse(at, size, size);
    }
    drawFlames(painter, width, height, scatter);

    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(64);
    title.setBold(true);
    QPainterPath name;
    name.addText(0, 0, title, QStringLiteral("KOR Torvik"));
    const QRectF bounds = name.boundingRect();
    name.translate(width / 2.0 - bounds.center().x(), 105 - bounds.center().y());
    QLinearGradient letters(0, name.boundingRect().top(), 0, name.boundingRect().bottom());
    letters.setColorAt(0.0, QColor(0xFF, 0xF4, 0xB0));
    letters.setColorAt(0.5, QColor(0xFF, 0xB0, 0x20));
    letters.setColorAt(1.0, QColor(0xE0, 0x30, 0x00));
    painter.setPen(QPen(QColor(0x20, 0x04, 0x00), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(name);
    painter.fillPath(name, letters);

    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(16);
    line.setItalic(true);
    painter.setFont(line);
    painter.setPen(QColor(0xFF, 0xE0, 0xC0));
    painter.drawText(QRect(0, 140, width, 24), Qt::AlignCenter,
                     QStringLiteral("fire for titles, mattes and transitions"));
    painter.end();
    return image;
}

// The Open dialog panel's decoration: a flame on a dark tile.
QImage decoration()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(QColor(0x10, 0x08, 0x08));
    painter.drawRoundedRect(QRectF(2.5, 2.5, 59, 59), 8, 8);
    drawTongue(painter, 32, 56, 16, 48, 4, QColor(0xE0, 0x30, 0x00), QColor(0xA0, 0x10, 0x00));
    drawTongue(painter, 31, 56, 11, 34, -3, QColor(0xFF, 0x90, 0x10), QColor(0xF0, 0x50, 0x00));
    drawTongue(painter, 32, 56, 6, 18, 2, QColor(0xFF, 0xF8, 0xC0), QColor(0xFF, 0xC0, 0x40));
    painter.end();
    return image;
}

} // namespace

std::vector<Bitmap> boxArtwork() { return {{101, decoration()}, {102, aboutPicture()}, {129, previewPicture()}}; }

} // namespace torvik::artwork
