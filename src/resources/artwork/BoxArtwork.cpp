#include "Artwork.h"

#include <QPainter>

namespace torvik::artwork {

std::vector<Bitmap> boxArtwork()
{
    // Plain stand-ins until the boxes get their pictures.
    std::vector<Bitmap> bitmaps;
    for (const auto& [number, width, height] : {std::tuple{101, 64, 64}, {102, 500, 309}, {129, 120, 130}}) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::black);
        bitmaps.push_back({number, image});
    }
    return bitmaps;
}

} // namespace torvik::artwork
