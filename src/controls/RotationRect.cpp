#include "controls/RotationRect.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace torvik {
namespace {

// Degrees and radians convert with pi as 3.141592.
constexpr double degreesPerRadian = 57.29579143313326;
constexpr float pi = 3.141592f;
// Knob pixels brighter than this cover the dial; darker ones let it show
// through in proportion.
constexpr int knobThreshold = 113;

// A knob coordinate; a value that is no number (from a damaged track)
// leaves the knob at the fallback.
int knobCoordinate(double value, int fallback)
{
    return std::isfinite(value) && std::abs(value) < 1e9 ? int(value) : fallback;
}

} // namespace

void setRotationValue(RotationRecord& record, float a, float e)
{
    record.elevation = e;
    record.angle = a;
    // The angle within its turn keeps its sign: -30 stays -30.
    const double wholeTurns = std::trunc(std::trunc(double(a)) / 360.0);
    record.angleInTurn = a - 360.0f * float(wholeTurns);
    const int half = record.width / 2;
    record.knobRadius = float(std::cos(double(e * pi / 180.0f)) * double(half - 4));
    // The knob's offsets from the centre are floats, so that at elevation
    // 90 (a radius of a few millionths) the knob sits on the centre
    // whatever the angle, and not a pixel off where the offset is negative.
    const double direction = double((record.angleInTurn - 90.0f) * pi / 180.0f);
    const float across = float(std::sin(direction) * double(record.knobRadius));
    const float down = float(std::cos(direction) * double(record.knobRadius));
    record.knobX = knobCoordinate(double(float(half) - across), half);
    record.knobY = knobCoordinate(double(float(half) - down), half);
}

RotationRect::RotationRect(RotationRecord& record, QWidget* parent) : CustomControl(parent), record_(record)
{
    setObjectName(QString::number(record.id));
    record_.knobX = record_.width / 2;
    record_.knobY = record_.height / 2;
}

bool RotationRect::inReach(QPoint point) const
{
    const int x = record_.width - point.x();
    const int y = record_.height - point.y();
    const int dx = record_.width / 2 - x;
    const int dy = record_.height / 2 - y;
    const int reach = record_.width / 2 - 10;
    return dx * dx + dy * dy <= reach * reach;
}

void RotationRect::knobFromPointer(QPoint point)
{
    RotationRecord& r = record_;
    r.knobX = point.x();
    r.knobY = point.y();
    const int x = r.width - point.x();
    const int y = r.height - point.y();
    const int cx = r.width / 2;
    const int cy = r.height / 2;
    const float distance = float(std::sqrt(double((cx - x) * (cx - x) + (cy - y) * (cy - y))));
    r.elevation = float(std::acos(double(distance / float(r.width / 2 - 2))) * degreesPerRadian);
    // Level with the centre the direction is left as it was.
    if (y != cy) {
        double angle = std::atan(double(float(x - cx) / float(y - cy))) * degreesPerRadian + 90.0;
        if (y < cy)
            angle += 180.0;
        r.angleInTurn = float(angle);
    }
}

void RotationRect::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    if (!inReach(point))
        return;
    knobFromPointer(point);
    RotationRecord& r = record_;
    r.state = 4;
    r.angleAtPress = r.angleInTurn;
    r.angle = float(r.turns * 360) + r.angleInTurn;
    // The next move repaints.
}

void RotationRect::mouseMoveEvent(QMouseEvent* event)
{
    hoverStep(true);
    RotationRecord& r = record_;
    const QPoint point = event->position().toPoint();
    // The background colour at the corner is "off the dial".
    const QImage* face = r.bitmapNormal;
    const bool on = face == nullptr || !face->rect().contains(point) || face->pixel(point) != face->pixel(0, 0);
    if (!on && (r.state == 2 || r.state == 4))
        r.state = 1;
    else if (on && r.state == 1)
        r.state = 2;

    if (r.state == 4 || keyFlags(*event) == leftButtonFlag) {
        const float previous = r.angleInTurn;
        if (!inReach(point)) {
            // The drag pauses; the knob stays where it was.
            r.state = 2;
            r.angleInTurn = r.angleAtPress;
        } else {
            knobFromPointer(point);
        }
        // Crossing the right-hand horizontal counts a turn.
        if (previous > 300.0f && r.angleInTurn < 90.0f)
            r.turns += 1;
        if (previous < 90.0f && r.angleInTurn > 300.0f)
            r.turns -= 1;
        r.angle = float(r.turns * 360) + r.angleInTurn;
    }
    repaintNow(this);
}

void RotationRect::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    RotationRecord& r = record_;
    r.state = 2;
    r.angle = float(r.turns * 360) + r.angleInTurn;
    Q_EMIT changed();
    repaintNow(this);
}

void RotationRect::paintEvent(QPaintEvent*)
{
    RotationRecord& r = record_;
    if (takeHoverLeave())
        r.state = 1;
    QImage image(r.width, r.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        const QImage* background = r.state == 1 ? r.bitmapNormal : r.bitmapHover;
        if (background != nullptr)
            painter.drawImage(0, 0, *background);
        painter.setPen(Qt::black);
        painter.drawLine(r.width / 2, r.width / 2, r.knobX, r.knobY);
    }
    if (r.bitmapKnob != nullptr) {
        const QImage& knob = *r.bitmapKnob;
        for (int i = 0; i < 17 && i < knob.width(); ++i)
            for (int j = 0; j < 17 && j < knob.height(); ++j) {
                const QPoint target(r.knobX + i - 9, r.knobY + j - 9);
                if (!image.rect().contains(target))
                    continue;
                const QColor c = knob.pixelColor(i, j);
                const int v = std::max({c.red(), c.green(), c.blue()});
                if (v > knobThreshold) {
                    image.setPixelColor(target, c);
                    continue;
                }
                const float alpha = float(v) / 255.0f;
                const QColor under = image.pixelColor(target);
                const auto blend = [alpha](int knobChannel, int underChannel) {
                    return std::clamp(int(float(knobChannel) * alpha + float(underChannel) * (1.0f - alpha)), 0, 255);
                };
                image.setPixelColor(target, QColor(blend(c.red(), under.red()), blend(c.green(), under.green()),
                                                   blend(c.blue(), under.blue())));
            }
    }
    QPainter(this).drawImage(0, 0, image);
}

} // namespace torvik
