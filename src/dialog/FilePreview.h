#pragma once

// The panel below the Open dialog's file list: with "Use Preview Fire
// Animation" ticked, selecting a parameter file plays its fire over a
// built-in picture, looping, with the fire sound; anything else shows a grey
// placeholder. The frames go through the module's execute path at the
// panel's own size.

#include "dialog/DialogTemplate.h"
#include "dialog/LoopingSound.h"

#include "effect/KeyTrack.h"
#include "host/ExecutePath.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class QCheckBox;
class QFileDialog;

namespace torvik {

namespace filePreviewControl {
constexpr int previewSquare = 666;
constexpr int useAnimation = 667;
} // namespace filePreviewControl

// The built-in picture the previews burn over, and the panel's decoration.
constexpr int previewPictureBitmap = 129;
constexpr int previewDecorationBitmap = 101;
constexpr int previewTickMilliseconds = 50;

// "Use Preview Fire Animation": on when the module loads, then as the user
// last left it in any Open dialog.
bool filePreviewOption();
void setFilePreviewOption(bool on);

class FilePreviewPanel : public QWidget {
  public:
    // Without an execute path the panel renders through one of its own.
    FilePreviewPanel(ExecutePath* executePath, std::filesystem::path soundFile, QWidget* parent = nullptr);
    ~FilePreviewPanel() override;

    // Put a panel below a (non-native) file dialog's controls and follow its
    // selection.
    static FilePreviewPanel* attach(QFileDialog& chooser, ExecutePath* executePath,
                                    const std::filesystem::path& soundFile);

    // The file dialog's current item changed to path (a file, a folder or
    // nothing).
    void selectionChanged(const QString& path);

    // Render and show the next frame of the selected file.
    void tick();

    bool animating() const { return animating_; }
    bool ticking() const { return timer_.isActive(); }
    const LoopingSound& sound() const { return sound_; }
    // The frame the next tick shows, and the last one that was shown (−1
    // before any).
    std::int32_t frameCounter() const { return frameCounter_; }
    std::int32_t shownFrame() const { return shownFrame_; }
    std::int32_t savedFrameCount() const { return savedFrameCount_; }
    QRect previewRect() const { return previewRect_; }
    QCheckBox* optionBox() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void stopAnimation();
    void optionToggled(bool on);
    void fillSourceImage();

    ExecutePath* path_;
    std::unique_ptr<ExecutePath> ownPath_;
    LoopingSound sound_;
    QTimer timer_;
    QString current_;
    TemplateControls controls_;
    QRect previewRect_;
    bool animating_ = false;
    KeyTrack previewKeyTrack_{};
    std::int32_t savedFrameCount_ = 0;
    std::int32_t frameCounter_ = 0;
    std::int32_t shownFrame_ = -1;
    std::vector<std::uint8_t> sourceImage_;
    std::vector<std::uint8_t> renderedImage_;
    QImage display_;
};

} // namespace torvik
