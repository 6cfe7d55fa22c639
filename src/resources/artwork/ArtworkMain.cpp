// Draws every picture of the dialogs into the folder given on the command
// line, one "<number>.png" each. Run by the build; the images are never
// kept in the source tree.

#include "Artwork.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    // Fonts need a GUI application, but the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "torvik-artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    std::vector<torvik::artwork::Bitmap> bitmaps = torvik::artwork::controlArtwork();
    for (torvik::artwork::Bitmap& bitmap : torvik::artwork::boxArtwork())
        bitmaps.push_back(std::move(bitmap));
    for (const torvik::artwork::Bitmap& bitmap : bitmaps) {
        const QString path = folder.filePath(QString::number(bitmap.number) + ".png");
        if (!bitmap.image.save(path, "PNG")) {
            std::fprintf(stderr, "torvik-artwork: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
