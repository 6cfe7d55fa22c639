#pragma once

// The About box: the product's picture and line, a button that opens the
// maker's web page, and "Cancel". While it is open a small fire burns in a
// strip along its top (a window manager's caption cannot be painted by the
// program) and the fire sound loops.

#include "dialog/CaptionFire.h"
#include "dialog/LoopingSound.h"

#include "renderer/Random.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include <filesystem>

namespace torvik {

namespace aboutControl {
constexpr int webAddress = 7774;
constexpr int cancel = 2;
} // namespace aboutControl

constexpr int aboutPictureBitmap = 102;
constexpr int captionFireMilliseconds = 50;

// Shown translated in the AboutBox context.
inline constexpr const char* productLine = QT_TRANSLATE_NOOP(
    "torvik::AboutBox", "Velmora Torvik version 1.0, additional plug-in module for Adobe Premiere 4.x/5.x");

// The maker's web page, as the build was configured (TORVIK_WEB_ADDRESS).
QString makerWebAddress();

class AboutBox : public QDialog {
  public:
    // random is the generator the caption fire draws from (the module's
    // renderer's); it must outlive the box.
    AboutBox(Random& random, const std::filesystem::path& soundFile, QWidget* parent = nullptr);
    ~AboutBox() override;

    const CaptionFire& captionFire() const { return fire_; }
    const LoopingSound& sound() const { return sound_; }
    // The fire strip's place in the box: the caption bar below the frame.
    int frameWidth() const { return frameWidth_; }
    int stripHeight() const { return stripHeight_; }

    // One step of the caption fire, drawn at once.
    void burn();

    void done(int code) override;
    // Escape and the window's close button end the box as "Cancel" does.
    void reject() override;

  private:
    Random& random_;
    int frameWidth_ = 0;
    int stripHeight_ = 0;
    CaptionFire fire_;
    LoopingSound sound_;
    QTimer timer_;
    QWidget* strip_ = nullptr;
};

} // namespace torvik
