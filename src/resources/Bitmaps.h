#pragma once

// The dialogs' pictures, compiled into the module and found by their
// resource numbers.

#include <QImage>

namespace torvik {

// The picture numbered `number`, as 32-bit RGB; a null image when there is
// none of that number.
QImage loadBitmap(int number);

} // namespace torvik
