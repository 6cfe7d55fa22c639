/*
 * A widget painted with the glow colour it refers to, so that colour must outlive it. A left click
 * opens a chooser on that colour with one shared set of 16 custom colours and signals changed when
 * a choice is made.
 */
#include "controls/ColorRect.h"

#include "controls/InterfaceControl.h"

#include <QMouseEvent>
#include <QPainter>

namespace torvik {

std::array<Colour, 16>& glowCustomColors()
{
    static std::array<Colour, 16> colours{};
    return colours;
}

void resetGlowCustomColors(Colour glowColor)
{
    std::array<Colour, 16>& custom = glowCustomColors();
    custom[0] = glowColor;
    // Slot 0 takes the glow colour and slots 7 to 15 become white; slots 1 to 6 keep what earlier
    // choosers left.
    for (std::size_t i = 7; i < custom.size(); ++i)
        custom[i] = 0xFFFFFF;
}

ColorRect::ColorRect(Colour& glowColor, QWidget* parent) : QWidget(parent), glowColor_(glowColor)
{
    setObjectName(QStringLiteral("ColorRect"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::SizeAllCursor);
    resetGlowCustomColors(glowColor);
}

void ColorRect::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), toQColor(glowColor_)); }

void ColorRect::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (chooseColor(this, glowColor_, glowCustomColors()))
        Q_EMIT changed();
    repaintNow(this);
}

} // namespace torvik
