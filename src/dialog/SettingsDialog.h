#pragma once

// The settings dialog that the setup call opens: a preview of the effect on
// the host's source frame, a frame trackbar with key buttons, the five tab
// pages, parameter files, a preview animation, and OK/Cancel. Every edit on
// a page becomes the key at the shown frame at once, and the preview is
// rendered by the module's execute path, so it shows what the host will
// render.

#include "dialog/DialogContext.h"
#include "dialog/DialogTemplate.h"
#include "dialog/DialogUnits.h"
#include "dialog/PreviewAnimation.h"
#include "dialog/TabPages.h"

#include "effect/FilterParameters.h"
#include "effect/KeyTrack.h"
#include "host/HostRecords.h"

#include <QCoreApplication>
#include <QDialog>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <filesystem>

class QLineEdit;
class QPainter;
class QSlider;

namespace torvik {

// Identifiers of the dialog's controls.
namespace settingsControl {
constexpr int previewFrame = 666;
constexpr int trackbar = 999;
constexpr int frameField = 9901;
constexpr int go = 9903;
constexpr int frameCountField = 9902;
constexpr int toStart = 9904;
constexpr int play = 9905;
constexpr int stop = 9906;
constexpr int toEnd = 9907;
constexpr int removeAll = 9908;
constexpr int removeKey = 9909;
constexpr int previousKey = 9910;
constexpr int nextKey = 9911;
constexpr int ok = 9900;
constexpr int cancel = 2;
constexpr int open = 556;
constexpr int save = 1042;
constexpr int reset = 559;
constexpr int help = 557;
constexpr int about = 558;
} // namespace settingsControl

// The dialog's end codes.
constexpr int settingsAccepted = 0;
constexpr int settingsCancelled = 1;

class SettingsDialog : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(torvik::SettingsDialog)

  public:
    // record is the host's frame record handle; it must outlive the dialog.
    SettingsDialog(HostFrameRecord** record, DialogContext context, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // What the pages edit, and the key track it is stored in.
    FilterParameters& parameters() { return parameters_; }
    const KeyTrack& track() const { return track_; }
    std::int32_t currentFrame() const { return currentFrame_; }
    std::int32_t frameCount() const { return frameCount_; }
    const TabPageSet& tabs() const { return tabs_; }
    TabPageSet& tabs() { return tabs_; }
    const DialogUnits& units() const { return units_; }
    QRect previewRect() const { return previewRect_; }

    const std::filesystem::path& helpPath() const { return helpPath_; }
    const std::filesystem::path& soundPath() const { return soundPath_; }
    const std::filesystem::path& parameterFolder() const { return parameterFolder_; }
    // The module's execute path, or null in a dialog opened without one.
    ExecutePath* executePath() const { return context_.executePath; }

    // A page changed a parameter: store the set as the key at the shown
    // frame and render the preview again.
    void parameterChanged();

    // Show another frame: move the trackbar there and handle it as a move.
    void goToFrame(std::int32_t frame);

    // The trackbar moved: evaluate the track at its frame, refresh the page,
    // render the preview.
    void trackbarMoved();

    // Render the preview now.
    void repaintPreview();

    // Render the preview and draw it onto the painter's whole device.
    void paintPreview(QPainter& painter);

    void done(int code) override;
    void reject() override;

    // The dialog's own control of an identifier, as its template made it.
    template <class Widget = QWidget>
    Widget* control(int id) const
    {
        return controls_.at<Widget>(id);
    }

  private:
    void setUpFrameControls();
    void connectCommands();
    void go();
    void play();
    void stopAnimation();
    void removeAll();
    void removeKey();
    void reset();
    void help();
    // Save the track to a parameter file, or replace it by one from a file.
    void saveParameterFile();
    void openParameterFile();
    void about();
    void accept() override;
    void startWithDefaults();
    void showFrameInField();

    // The host's source frame for the preview, in source; the size it
    // delivered, within the size asked for.
    QSize deliverSource(PixelMap*& source, int width, int height);
    // Store the track with the shown frame and render through the module.
    void renderPreview(PixelMap* source, PixelMap* destination);

    QSlider* trackbar() const;
    QLineEdit* frameField() const;
    HostFrameRecord& record() const { return **hostHandle_; }
    std::uint8_t* settingsBlock() const;

    HostFrameRecord** hostHandle_;
    DialogContext context_;
    DialogUnits units_;
    TemplateControls controls_;
    FilterParameters parameters_{};
    KeyTrack track_{};
    std::int32_t frameCount_ = 0;
    std::int32_t currentFrame_ = 0;
    QRect previewRect_;
    QWidget* preview_ = nullptr;
    PreviewAnimation animation_;
    TabPageSet tabs_;
    std::filesystem::path helpPath_;
    std::filesystem::path soundPath_;
    std::filesystem::path parameterFolder_;
};

} // namespace torvik
