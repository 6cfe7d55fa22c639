/*
 * Loads a numbered resource picture as 32-bit RGB.
 */
#include "resources/Bitmaps.h"

#include <QString>

namespace torvik {

QImage loadBitmap(int number)
{
    const QImage image(QStringLiteral(":/bitmaps/%1.png").arg(number));
    // A missing picture comes back null, unconverted.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace torvik
