/*
 * Builds the modal settings dialog from a control template and ties its frame trackbar, key
 * buttons, parameter tabs and file commands to a key track stored in the host's settings block.
 * Every move to a frame, whether by trackbar, field, buttons or animation, ends in trackbarMoved.
 * It evaluates the track at that frame into the parameters, refreshes the tabs and repaints the
 * preview. Editing a parameter sets a key at the current frame. The preview is rendered on each
 * paint: paintPreview fetches a source frame from the host, writes the track into the block and
 * runs the execute callback on a copy of the host record.
 */
#include "dialog/SettingsDialog.h"

#include "dialog/AboutBox.h"
#include "dialog/DialogTemplate.h"
#include "dialog/ParameterFileDialogs.h"

#include "host/ExecutePath.h"
#include "host/FilterEntry.h"
#include "host/FrameRecord.h"

#include <QDesktopServices>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace torvik {
namespace {

namespace id = settingsControl;
using T = ControlType;

// Dialog size in template units; units_ converts it to pixels for the dialog font.
constexpr int dialogWidth = 385;
constexpr int dialogHeight = 207;

// clang-format off
constexpr ControlTemplate settingsTemplate[] = {
    {T::groupBox, id::previewFrame, "", 1, 0, 151, 113},
    {T::trackbar, id::trackbar, "", 5, 146, 82, 15},
    {T::groupBox, -1, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Keys Seting"), 2, 116, 152, 71},
    {T::digitsField, id::frameField, "", 8, 127, 34, 12},
    {T::button, id::go, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "go"), 42, 127, 13, 12},
    {T::readOnlyField, id::frameCountField, "", 53, 127, 34, 12},
    {T::button, id::toStart, QT_TRANSLATE_NOOP("torvik::SettingsDialog", " <<"), 4, 164, 20, 14},
    {T::button, id::play, QT_TRANSLATE_NOOP("torvik::SettingsDialog", ">"), 25, 164, 20, 14},
    {T::button, id::stop, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "| |"), 46, 164, 20, 14},
    {T::button, id::toEnd, QT_TRANSLATE_NOOP("torvik::SettingsDialog", ">>"), 67, 164, 20, 14},
    {T::button, id::removeAll, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Remove All"), 101, 126, 47, 14},
    {T::button, id::removeKey, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Remove Key"), 101, 140, 47, 14},
    {T::button, id::previousKey, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Prev Key"), 101, 154, 47, 14},
    {T::button, id::nextKey, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Next Key"), 101, 168, 47, 14},
    {T::button, id::ok, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "OK"), 5, 189, 46, 14},
    {T::button, id::cancel, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Cancel"), 59, 189, 46, 14},
    {T::button, id::open, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Open"), 113, 189, 46, 14},
    {T::button, id::save, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Save"), 167, 189, 46, 14},
    {T::button, id::reset, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Reset"), 221, 189, 46, 14},
    {T::button, id::help, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "Help"), 275, 189, 46, 14},
    {T::button, id::about, QT_TRANSLATE_NOOP("torvik::SettingsDialog", "About"), 329, 189, 46, 14},
};
// clang-format on

// The preview, drawn over the frame of group box 666.
class PreviewArea : public QWidget {
  public:
    // WA_OpaquePaintEvent stops Qt from clearing the background first; everything shown comes from
    // paintPreview.
    PreviewArea(SettingsDialog& dialog, const QRect& rect) : QWidget(&dialog), dialog_(dialog)
    {
        setObjectName(QStringLiteral("preview"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(rect);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Painting is handed to the dialog, which holds the track and the host record the render
        // needs.
        dialog_.paintPreview(painter);
    }

  private:
    SettingsDialog& dialog_;
};

} // namespace

// Lays out the template and places the preview. It then reads an existing settings block, or asks
// the host for a new one and starts from defaults. The frame controls, key buttons and tabs are
// set up next. The buttons and trackbar are connected last, once every value they read is in
// place.
SettingsDialog::SettingsDialog(HostFrameRecord** hostRecord, DialogContext context, QWidget* parent)
    : QDialog(parent), hostHandle_(hostRecord), context_(std::move(context)), units_(dialogFont()),
      animation_([this] { trackbarMoved(); })
{
    setWindowTitle(tr("KOR Torvik"));
    setFont(dialogFont());
    setFixedSize(units_.size(dialogWidth, dialogHeight));
    controls_ = createControls(this, settingsTemplate, units_, "torvik::SettingsDialog");

    // The preview lies inside the group box's frame, below its caption line.
    const QWidget* frame = control(id::previewFrame);
    // Example: a frame at (2, 3) sized 226×170 gives a preview at (3, 11) sized 223×161, moved 1
    // in on the left, 8 down for the caption, 2 in on the right and 1 up.
    previewRect_ = frame->geometry().adjusted(1, 8, -2, -1);
    preview_ = new PreviewArea(*this, previewRect_);

    frameCount_ = record().frameCount;
    // A handle with a block holds a track saved earlier; shownFrame picks the frame to open on,
    // and the parameters are evaluated there.
    if (record().settingsHandle != nullptr && *record().settingsHandle != nullptr) {
        loadTrack(std::span<const std::uint8_t, KeyTrack::size>(settingsBlock(), KeyTrack::size), track_);
        track_.setDialogFrame(shownFrame(track_));
        currentFrame_ = track_.dialogFrame();
        evaluateAt(currentFrame_, track_, parameters_);
    } else {
        // Without a host the handle stays null, and every saveTrack into the block is then
        // skipped.
        record().settingsHandle = context_.host != nullptr ? context_.host->newHandle(KeyTrack::size) : nullptr;
        startWithDefaults();
    }
    setUpFrameControls();
    control(id::stop)->setEnabled(false);
    // Remove Key is enabled only where the current frame carries a key.
    control(id::removeKey)->setEnabled(hasKey(track_, currentFrame_));
    // The tab control fills the room right of the preview, down to the
    // buttons at the bottom.
    const QWidget* cancel = control(id::cancel);
    // Example: a preview ending at x 226 in a dialog 700 wide gives a room from x 246 to 680, from
    // the top down to Cancel's top.
    const QRect room(QPoint(previewRect_.x() + previewRect_.width() + 20, 0),
                     QPoint(width() - 20, cancel != nullptr ? cancel->y() : height()));
    createTabControl(*this, tabs_, room, {&parameters_, [this] { parameterChanged(); }});

    helpPath_ = context_.moduleDirectory / "torvikprm.pdf";
    soundPath_ = context_.moduleDirectory / "fire1.wav";
    parameterFolder_ = context_.moduleDirectory / "Velmora";
    connectCommands();
}

// Stops the timer so that no further step calls trackbarMoved.
SettingsDialog::~SettingsDialog() { animation_.stop(); }

// Resets parameters, frame and track only; callers update the controls afterwards, through
// goToFrame or setUpFrameControls.
void SettingsDialog::startWithDefaults()
{
    parameters_ = defaultParameters();
    currentFrame_ = 0;
    track_ = makeTrack(parameters_);
    track_.setDialogFrame(0);
}

void SettingsDialog::setUpFrameControls()
{
    control<QLineEdit>(id::frameCountField)->setText(QString::number(frameCount_));
    showFrameInField();
    QSlider* bar = trackbar();
    const QSignalBlocker quiet(bar);
    // The whole count: a clip longer than 65535 frames keeps every frame in
    // reach.
    bar->setRange(0, std::max(frameCount_, 0));
    // Ticks and page steps every 25 frames.
    bar->setTickInterval(25);
    bar->setPageStep(25);
    bar->setValue(currentFrame_);
}

void SettingsDialog::connectCommands()
{
    const auto onClick = [this](int button, void (SettingsDialog::*command)()) {
        connect(control<QPushButton>(button), &QPushButton::clicked, this, command);
    };
    connect(trackbar(), &QSlider::valueChanged, this, &SettingsDialog::trackbarMoved);
    onClick(id::go, &SettingsDialog::go);
    // << goes to frame 0 and >> to frameCount_, the trackbar's maximum.
    connect(control<QPushButton>(id::toStart), &QPushButton::clicked, this, [this] { goToFrame(0); });
    connect(control<QPushButton>(id::toEnd), &QPushButton::clicked, this, [this] { goToFrame(frameCount_); });
    onClick(id::play, &SettingsDialog::play);
    onClick(id::stop, &SettingsDialog::stopAnimation);
    onClick(id::removeAll, &SettingsDialog::removeAll);
    onClick(id::removeKey, &SettingsDialog::removeKey);
    connect(control<QPushButton>(id::previousKey), &QPushButton::clicked, this, [this] {
        // The key-track functions, not these member commands; the key found is remembered as the
        // track's dialog frame before moving there.
        track_.setDialogFrame(torvik::previousKey(track_, currentFrame_));
        goToFrame(track_.dialogFrame());
    });
    connect(control<QPushButton>(id::nextKey), &QPushButton::clicked, this, [this] {
        track_.setDialogFrame(torvik::nextKey(track_, currentFrame_));
        goToFrame(track_.dialogFrame());
    });
    onClick(id::reset, &SettingsDialog::reset);
    onClick(id::save, &SettingsDialog::saveParameterFile);
    onClick(id::open, &SettingsDialog::openParameterFile);
    onClick(id::help, &SettingsDialog::help);
    onClick(id::about, &SettingsDialog::about);
    onClick(id::ok, &SettingsDialog::accept);
    onClick(id::cancel, &SettingsDialog::reject);
}

QSlider* SettingsDialog::trackbar() const { return control<QSlider>(id::trackbar); }

QLineEdit* SettingsDialog::frameField() const { return control<QLineEdit>(id::frameField); }

// Null when the record has no handle or the handle points at nothing.
std::uint8_t* SettingsDialog::settingsBlock() const
{
    std::uint8_t** handle = record().settingsHandle;
    return handle != nullptr ? *handle : nullptr;
}

void SettingsDialog::showFrameInField() { frameField()->setText(QString::number(currentFrame_)); }

// The trackbar is set with its signal blocked and trackbarMoved is called once directly, so the
// update runs even when the value does not change (setValue then emits nothing).
void SettingsDialog::goToFrame(std::int32_t frame)
{
    currentFrame_ = frame;
    {
        const QSignalBlocker quiet(trackbar());
        trackbar()->setValue(frame);
    }
    trackbarMoved();
}

void SettingsDialog::trackbarMoved()
{
    // Read back from the trackbar, so a frame outside its range comes back clamped:
    // goToFrame(frameCount_ + 5) lands on frameCount_.
    currentFrame_ = trackbar()->value();
    showFrameInField();
    evaluateAt(currentFrame_, track_, parameters_);
    refreshCurrentPage(tabs_);
    control(id::removeKey)->setEnabled(hasKey(track_, currentFrame_));
    repaintPreview();
}

void SettingsDialog::parameterChanged()
{
    // An edit always becomes a key at the current frame, so Remove Key is enabled without asking
    // the track.
    control(id::removeKey)->setEnabled(true);
    setKey(track_, currentFrame_, parameters_);
    repaintPreview();
}

void SettingsDialog::go()
{
    // The field's leading number, kept between 0 and frameCount_; a clipped value is written back,
    // so 120 in a 100-frame clip shows 100.
    std::int64_t frame = std::max<long long>(leadingNumber(frameField()->text()), 0);
    if (frame > frameCount_) {
        frame = frameCount_;
        frameField()->setText(QString::number(frame));
    }
    goToFrame(std::int32_t(frame));
}

void SettingsDialog::play()
{
    // Play and Stop enable each other, so only one of them can be clicked.
    control(id::play)->setEnabled(false);
    control(id::stop)->setEnabled(true);
    animation_.start(trackbar(), frameCount_);
}

void SettingsDialog::stopAnimation()
{
    control(id::stop)->setEnabled(false);
    control(id::play)->setEnabled(true);
    animation_.stop();
}

void SettingsDialog::removeAll()
{
    removeAllKeys(track_);
    // Re-evaluated so that the preview renders the track as it now stands.
    evaluateAt(currentFrame_, track_, parameters_);
    repaintPreview();
}

void SettingsDialog::removeKey()
{
    control(id::removeKey)->setEnabled(false);
    torvik::removeKey(track_, currentFrame_);
    evaluateAt(currentFrame_, track_, parameters_);
    repaintPreview();
}

void SettingsDialog::reset()
{
    // goToFrame then updates the trackbar, field, tabs and preview.
    startWithDefaults();
    goToFrame(0);
}

void SettingsDialog::help()
{
    // The PDF goes to the desktop's default viewer; when that fails, the box names the path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(helpPath_.string())))) {
        QMessageBox box(QMessageBox::Warning, tr("Help"),
                        tr("Cannot open the help document %1").arg(QString::fromStdString(helpPath_.string())),
                        QMessageBox::Ok);
        box.exec();
    }
}

void SettingsDialog::about()
{
    // The caption fire draws from the renderer's generator, as the previews
    // do; without the module's execute path the box keeps one of its own.
    Random own;
    // own lives in this scope, so it outlives the box that uses it.
    AboutBox box(context_.executePath != nullptr ? context_.executePath->renderer.random : own, soundPath_, this);
    box.exec();
}

void SettingsDialog::saveParameterFile() { saveParameters(this, parameterFolder_, track_, frameCount_); }

void SettingsDialog::openParameterFile()
{
    const std::optional<KeyTrack> loaded =
        loadParameters(this, parameterFolder_, track_, frameCount_, context_.executePath, soundPath_);
    // The track is kept as it was; only the preview is redrawn.
    if (!loaded) {
        repaintPreview();
        return;
    }
    track_ = *loaded;
    // goToFrame evaluates the loaded track at its dialog frame and shows it.
    goToFrame(track_.dialogFrame());
}

void SettingsDialog::accept()
{
    // A record without a handle gets one now, and the host adopts it.
    if (record().settingsHandle == nullptr && context_.host != nullptr) {
        record().settingsHandle = context_.host->newHandle(KeyTrack::size);
        context_.host->adoptHandle(record().settingsHandle);
    }
    if (std::uint8_t* block = settingsBlock()) {
        // From now on the host's frames follow their own numbers.
        track_.setDialogFrame(-track_.dialogFrame());
        saveTrack(track_, std::span<std::uint8_t, KeyTrack::size>(block, KeyTrack::size));
    }
    done(settingsAccepted);
}

void SettingsDialog::reject() { done(settingsCancelled); }

// Both OK and Cancel end here, so the animation always stops and Play is enabled again.
void SettingsDialog::done(int code)
{
    stopAnimation();
    QDialog::done(code);
}

void SettingsDialog::repaintPreview() { preview_->repaint(); }

// Without a getSourceFrame callback the full size is returned and source stays the blank map.
// Otherwise the host fills in bounds: (0, 0, 160, 120) for a 220×165 request gives 160×120, and
// (0, 0, 300, 200) gives 220×165.
QSize SettingsDialog::deliverSource(PixelMap*& source, int width, int height)
{
    const HostFrameRecord& host = record();
    if (host.getSourceFrame == nullptr)
        return {width, height};
    std::int32_t bounds[4] = {0, 0, width, height};
    // The host may point source at a map of its own.
    host.getSourceFrame(currentFrame_, &source, bounds, host.callbackData);
    // A host that claims to have delivered more than was asked for cannot
    // make the picture read past the frame that was rendered.
    return {std::clamp(bounds[2] - bounds[0], 0, width), std::clamp(bounds[3] - bounds[1], 0, height)};
}

void SettingsDialog::renderPreview(PixelMap* source, PixelMap* destination)
{
    // The track is written into the block first, so the execute callback renders the current frame
    // with the current keys.
    track_.setDialogFrame(currentFrame_);
    if (std::uint8_t* block = settingsBlock())
        saveTrack(track_, std::span<std::uint8_t, KeyTrack::size>(block, KeyTrack::size));
    // The host's record with the preview's pictures in it; the host's own
    // record keeps its maps.
    HostFrameRecord& host = record();
    host.previewByte = 0;
    // The copy points at local pointers to the maps, so the host's own record never holds the
    // addresses of these stack maps.
    HostFrameRecord previewRecord = host;
    previewRecord.sourceMap = &source;
    previewRecord.destinationMap = &destination;
    HostFrameRecord* previewHandle = &previewRecord;
    // Without an execute callback the destination stays zero-filled.
    if (context_.execute)
        context_.execute(&previewHandle);
}

void SettingsDialog::paintPreview(QPainter& painter)
{
    const int width = previewRect_.width();
    // 4:3 height, rounded: a width of 223 gives 223 / 1.333 + 0.5 = 167.79, so 167.
    const int height = int(width / 1.333 + 0.5);
    if (width <= 0 || height <= 0)
        return;
    // Four bytes per pixel; both buffers start zero-filled.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    std::vector<std::uint8_t> sourcePixels(bytes);
    std::vector<std::uint8_t> destinationPixels(bytes);
    PixelMap sourceMap = frameMap(width, height, sourcePixels.data());
    PixelMap destinationMap = frameMap(width, height, destinationPixels.data());
    PixelMap* source = &sourceMap;

    // A frame delivered smaller than asked for is rendered at its size, so
    // that rows are rendered, read and shown equally wide.
    const QSize shown = deliverSource(source, width, height);
    // An empty delivered size skips the resize: the render still runs at full size, but nothing is
    // drawn.
    if (!shown.isEmpty())
        for (PixelMap* map : {&sourceMap, &destinationMap}) {
            map->right = shown.width();
            map->bottom = shown.height();
            map->rowBytes = shown.width() * 4;
        }
    renderPreview(source, &destinationMap);
    if (shown.isEmpty())
        return;

    // The rendered pixels as a bottom-up picture of the delivered size, its
    // alpha ignored, stretched onto the preview without smoothing.
    QImage picture(shown, QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y) {
        // Picture row 0 comes from the last rendered row, and each pixel's bytes run blue, green,
        // red.
        const std::uint8_t* from =
            destinationPixels.data() + std::size_t(shown.height() - 1 - y) * std::size_t(shown.width()) * 4;
        auto* to = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < shown.width(); ++x, from += 4)
            to[x] = qRgb(from[2], from[1], from[0]);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Stretched over the whole preview rectangle, whose height need not match the 4:3 render.
    painter.drawImage(QRect(QPoint(0, 0), previewRect_.size()), picture);
}

} // namespace torvik
