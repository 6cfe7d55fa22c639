#include "Artwork.h"

#include <QFont>
#include <QPainter>
#include <QRadialGradient>

namespace torvik::artwork {
namespace {

// The colour of a dialog face. It is pixel (0, 0) of every skin the
// controls test the pointer against, so it must not appear inside a face:
// the controls read pixels of that colour as "not on me".
const QColor keyGrey(0xC0, 0xC0, 0xC0);
// The thumb's key is a colour no picture uses.
const QColor thumbKey(0xFF, 0x00, 0xFF);

QImage blank(int width, int height, const QColor& fill)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// A vertical groove down the middle of a 25 x 100 slider, with marks at
// the quarters of the scale beside it.
QImage sliderTrack()
{
    QImage image = blank(25, 100, keyGrey);
    QPainter painter(&image);
    const QRect groove(8, 4, 9, 92);
    painter.fillRect(groove, QColor(0x20, 0x18, 0x18));
    painter.setPen(QColor(0x50, 0x50, 0x50));
    painter.drawLine(groove.topLeft(), groove.topRight());
    painter.drawLine(groove.topLeft(), groove.bottomLeft());
    painter.setPen(Qt::white);
    painter.drawLine(groove.bottomLeft(), groove.bottomRight());
    painter.drawLine(groove.topRight(), groove.bottomRight());
    painter.setPen(QColor(0x60, 0x60, 0x60));
    for (int mark = 0; mark <= 4; ++mark) {
        const int y = 7 + mark * 85 / 4;
        painter.drawLine(2, y, 5, y);
        painter.drawLine(19, y, 22, y);
    }
    return image;
}

// A raised 15 x 15 grip in the corner of a 20 x 20 picture; its corners and
// the rest of the picture are the key colour, so only the grip is drawn.
QImage sliderThumb()
{
    QImage image = blank(20, 20, thumbKey);
    QPainter painter(&image);
    painter.fillRect(QRect(1, 1, 13, 13), QColor(0xD8, 0xD4, 0xCC));
    painter.setPen(Qt::white);
    painter.drawLine(1, 0, 13, 0);
    painter.drawLine(0, 1, 0, 13);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawLine(1, 14, 13, 14);
    painter.drawLine(14, 1, 14, 13);
    painter.setPen(QColor(0xC8, 0x20, 0x10));
    painter.drawLine(3, 6, 11, 6);
    painter.drawLine(3, 7, 11, 7);
    painter.drawLine(3, 8, 11, 8);
    return image;
}

enum class Face { raised, sunken, checked };

// A 25 x 20 button face. The corners stay the key colour.
QImage buttonFace(Face face)
{
    QImage image = blank(25, 20, keyGrey);
    QPainter painter(&image);
    const QColor body = face == Face::raised ? QColor(0xDC, 0xDA, 0xD4) : QColor(0xCE, 0xCA, 0xC2);
    const QColor light = face == Face::raised ? Qt::white : QColor(0x40, 0x40, 0x40);
    const QColor dark = face == Face::raised ? QColor(0x40, 0x40, 0x40) : Qt::white;
    painter.fillRect(QRect(1, 1, 23, 18), body);
    painter.setPen(light);
    painter.drawLine(1, 0, 23, 0);
    painter.drawLine(0, 1, 0, 18);
    painter.setPen(dark);
    painter.drawLine(1, 19, 23, 19);
    painter.drawLine(24, 1, 24, 18);
    if (face == Face::checked) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x10, 0x70, 0x10), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{QPointF(7.5, 10.0), QPointF(11.0, 13.5), QPointF(17.5, 6.0)});
    }
    return image;
}

// The captions over the palette editor's five columns.
QImage paletteCaptions()
{
    QImage image = blank(125, 20, keyGrey);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x28, 0x28, 0x28));
    const char* captions[] = {"Hi", "I", "USE", "II", "LOW"};
    for (int column = 0; column < 5; ++column)
        painter.drawText(QRect(column * 25, 0, 25, 20), Qt::AlignCenter, QString::fromLatin1(captions[column]));
    return image;
}

// A dark 60 x 60 disc with a ring where the dial stops reacting and marks
// every 30 degrees.
QImage dialFace()
{
    // Outside the disc it is the colour of the page it sits on.
    QImage image = blank(60, 60, QColor(0xEF, 0xEF, 0xEF));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(30.0, 30.0);
    QRadialGradient shade(centre, 29.0, QPointF(24.0, 22.0));
    shade.setColorAt(0.0, QColor(0x58, 0x50, 0x4C));
    shade.setColorAt(1.0, QColor(0x1C, 0x18, 0x18));
    painter.setBrush(shade);
    painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.0));
    painter.drawEllipse(centre, 28.5, 28.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x90, 0x38, 0x20), 1.0, Qt::DotLine));
    painter.drawEllipse(centre, 20.0, 20.0);
    painter.setPen(QPen(QColor(0xB0, 0xA8, 0xA0), 1.0));
    for (int mark = 0; mark < 12; ++mark) {
        painter.save();
        painter.translate(centre);
        painter.rotate(mark * 30.0);
        painter.drawLine(QPointF(23.5, 0.0), QPointF(mark % 3 == 0 ? 27.5 : 26.0, 0.0));
        painter.restore();
    }
    return image;
}

// A glowing ember on black: black lets the dial show through, bright
// pixels cover it.
QImage dialKnob()
{
    QImage image = blank(17, 17, Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(8.5, 8.5), 8.0, QPointF(6.5, 6.0));
    glow.setColorAt(0.0, QColor(0xFF, 0xF0, 0xA0));
    glow.setColorAt(0.45, QColor(0xFF, 0x90, 0x20));
    glow.setColorAt(0.85, QColor(0xB0, 0x20, 0x00));
    glow.setColorAt(1.0, Qt::black);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(8.5, 8.5), 8.0, 8.0);
    return image;
}

} // namespace

std::vector<Bitmap> controlArtwork()
{
    const QImage track = sliderTrack();
    return {
        {119, track},
        {121, sliderThumb()},
        {122, buttonFace(Face::raised)},
        {123, buttonFace(Face::sunken)},
        {124, buttonFace(Face::checked)},
        {125, paletteCaptions()},
        {126, dialFace()},
        {128, dialKnob()},
    };
}

} // namespace torvik::artwork
