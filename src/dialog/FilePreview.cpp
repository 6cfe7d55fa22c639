/*
 * Adds a preview panel to a file chooser that plays a saved parameter file's key track as fire
 * over a built-in picture. attach inserts the panel and routes the chooser's current-file changes
 * to selectionChanged, which reads the file and, with the option on, starts a timer and the sound.
 * Each tick renders one frame through the execute path into a bottom-up byte buffer, copies it
 * into display_ and repaints the square. Without an animation the square shows a grey cross. The
 * option is one flag shared by every panel, and hiding, destruction, a new selection and switching
 * the option off each stop the animation.
 */
#include "dialog/FilePreview.h"

#include "dialog/DialogTemplate.h"
#include "dialog/DialogUnits.h"

#include "effect/ParameterFile.h"
#include "resources/Bitmaps.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace torvik {
namespace {

namespace id = filePreviewControl;
using T = ControlType;

constexpr int panelWidth = 421;
constexpr int panelHeight = 98;

// clang-format off
constexpr ControlTemplate panelTemplate[] = {
    {T::frame, id::previewSquare, "", 24, 7, 80, 80},
    {T::checkBox, id::useAnimation, QT_TRANSLATE_NOOP("torvik::FilePreviewPanel", "Use Preview Fire Animation"), 178, 7, 102, 10},
};
// clang-format on

bool useAnimation = true;

} // namespace

// The flag outlives each panel, so the choice carries over to the next chooser.
bool filePreviewOption() { return useAnimation; }

void setFilePreviewOption(bool on) { useAnimation = on; }

FilePreviewPanel::FilePreviewPanel(ExecutePath* executePath, std::filesystem::path soundFile, QWidget* parent)
    : QWidget(parent), path_(executePath), sound_(std::move(soundFile))
{
    // Without a shared path the panel makes its own and owns it through ownPath_.
    if (path_ == nullptr) {
        ownPath_ = std::make_unique<ExecutePath>();
        path_ = ownPath_.get();
    }
    setObjectName(QStringLiteral("filePreview"));
    setFont(dialogFont());
    const DialogUnits units(font());
    setMinimumSize(units.size(panelWidth, panelHeight));
    controls_ = createControls(this, panelTemplate, units, "torvik::FilePreviewPanel");
    // A picture control takes its bitmap's own size.
    auto* decoration = new QLabel(this);
    decoration->setPixmap(QPixmap::fromImage(loadBitmap(previewDecorationBitmap)));
    decoration->setGeometry(QRect(units.point(181, 31), decoration->pixmap().size()));

    // Read once: every buffer is sized in pixels from this square.
    previewRect_ = controls_.at(id::previewSquare)->geometry();
    fillSourceImage();
    renderedImage_.assign(sourceImage_.size(), 0);

    QCheckBox* option = optionBox();
    option->setChecked(useAnimation);
    connect(option, &QCheckBox::toggled, this, &FilePreviewPanel::optionToggled);
    timer_.setInterval(previewTickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &FilePreviewPanel::tick);
}

FilePreviewPanel::~FilePreviewPanel() { stopAnimation(); }

FilePreviewPanel* FilePreviewPanel::attach(QFileDialog& chooser, ExecutePath* executePath,
                                           const std::filesystem::path& soundFile)
{
    auto* panel = new FilePreviewPanel(executePath, soundFile, &chooser);
    // A grid layout gets the panel in a new row spanning all columns, and other layouts append it;
    // with no layout it stays a child without a place.
    if (auto* grid = qobject_cast<QGridLayout*>(chooser.layout()))
        grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    else if (chooser.layout() != nullptr)
        chooser.layout()->addWidget(panel);
    // Each highlighted entry drives the preview, not only the accepted one.
    connect(&chooser, &QFileDialog::currentChanged, panel, &FilePreviewPanel::selectionChanged);
    return panel;
}

QCheckBox* FilePreviewPanel::optionBox() const { return controls_.at<QCheckBox>(id::useAnimation); }

// The picture as the renderer reads it: row 0 at the bottom, and the
// bitmap's red in byte 0, which the renderer takes for blue, so the red
// lettering burns blue. Beyond the bitmap every bit is set.
void FilePreviewPanel::fillSourceImage()
{
    const int w = previewRect_.width();
    const int h = previewRect_.height();
    sourceImage_.assign(std::size_t(w) * h * 4, 0);
    const QImage picture = loadBitmap(previewPictureBitmap);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const int y = h - i;
            const QRgb colour = picture.valid(j, y) ? picture.pixel(j, y) : 0xFFFFFFFFu;
            std::uint8_t* pixel = sourceImage_.data() + (std::size_t(i) * w + j) * 4;
            pixel[0] = std::uint8_t(qRed(colour));
            pixel[1] = std::uint8_t(qGreen(colour));
            pixel[2] = std::uint8_t(qBlue(colour));
            pixel[3] = 255;
        }
    }
}

void FilePreviewPanel::stopAnimation()
{
    timer_.stop();
    sound_.stop();
    animating_ = false;
}

void FilePreviewPanel::selectionChanged(const QString& path)
{
    current_ = path;
    // Stopping first means an unreadable selection leaves the grey cross.
    if (animating_)
        stopAnimation();
    if (useAnimation) {
        const std::filesystem::path file(completeParameterFileName(path.toStdString()));
        SavedParameters saved;
        // A cut-short file has no whole track to play.
        if (!path.isEmpty() && readParameterFile(file, saved)) {
            animating_ = true;
            savedFrameCount_ = saved.frameCount;
            previewKeyTrack_ = saved.track;
            frameCounter_ = 0;
            // -1 keeps the previous file's last frame from being drawn before this file's first
            // frame renders.
            shownFrame_ = -1;
            path_->renderer.buffers.reseedPending = true;
        }
    }
    if (animating_) {
        timer_.start();
        sound_.play();
    }
    repaint();
}

void FilePreviewPanel::optionToggled(bool on)
{
    if (on) {
        useAnimation = true;
        // Replays the current selection from frame 0.
        selectionChanged(current_);
        return;
    }
    stopAnimation();
    useAnimation = false;
    repaint();
}

void FilePreviewPanel::tick()
{
    if (!animating_)
        return;
    const int w = previewRect_.width();
    const int h = previewRect_.height();
    // With a saved count of 3 the frames run 0, 1, 2, 3, 0, so the count itself is shown.
    const std::int32_t frame = frameCounter_;
    // Frames 0 to the saved count are shown, then the loop starts again.
    frameCounter_ = frameCounter_ >= savedFrameCount_ ? 0 : frameCounter_ + 1;
    // The counter has already moved on, so a failed frame is skipped and the last picture stays.
    if (!path_->executeTrackFrame(previewKeyTrack_, frame, w, h, renderedImage_.data(), sourceImage_.data()))
        return;
    shownFrame_ = frame;
    // Bytes 0, 1 and 2 go to the screen unchanged as blue, green and red,
    // the bottom row first.
    if (display_.size() != previewRect_.size())
        display_ = QImage(w, h, QImage::Format_RGB32);
    // Image row y takes buffer row h - 1 - y, which turns the buffer the right way up.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = renderedImage_.data() + std::size_t(h - 1 - y) * w * 4;
        auto* to = reinterpret_cast<QRgb*>(display_.scanLine(y));
        for (int x = 0; x < w; ++x, from += 4)
            to[x] = qRgb(from[2], from[1], from[0]);
    }
    // Only the square is redrawn each tick.
    repaint(previewRect_);
}

void FilePreviewPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (animating_) {
        if (shownFrame_ >= 0)
            painter.drawImage(previewRect_.topLeft(), display_);
        return;
    }
    painter.fillRect(previewRect_, QColor(128, 128, 128));
    painter.setPen(Qt::black);
    painter.drawLine(previewRect_.topLeft(), previewRect_.bottomRight());
    painter.drawLine(previewRect_.topRight(), previewRect_.bottomLeft());
}

void FilePreviewPanel::hideEvent(QHideEvent* event)
{
    // A hidden chooser stops the timer and sound rather than rendering unseen.
    stopAnimation();
    QWidget::hideEvent(event);
}

} // namespace torvik
