#pragma once

// The pictures the dialogs show, drawn by us at build time. Each is drawn
// at its given size into an image; the build saves it as "<number>.png"
// and compiles it into the module's resources, where the dialogs find it
// by its number.

#include <QImage>

#include <vector>

namespace torvik::artwork {

struct Bitmap {
    int number;
    QImage image;
};

// The skins of the custom controls: slider track and thumb, button faces,
// palette captions, dial and knob.
std::vector<Bitmap> controlArtwork();

// The pictures of the Open dialog's preview panel and of the About box.
std::vector<Bitmap> boxArtwork();

} // namespace torvik::artwork
