#pragma once

// A wave file played over and over while a box is open. Without the file,
// or without a sound device, the box is simply silent: nothing is reported
// and nothing waits for a device.

#include <QString>

#include <filesystem>
#include <memory>

class QSoundEffect;

namespace torvik {

class LoopingSound {
  public:
    explicit LoopingSound(std::filesystem::path file);
    ~LoopingSound();
    LoopingSound(const LoopingSound&) = delete;
    LoopingSound& operator=(const LoopingSound&) = delete;

    // Start the loop from its beginning (again, when it runs).
    void play();
    void stop();

    // Whether the loop has been asked to play and not stopped since; a
    // silent machine still reports the request.
    bool playing() const { return playing_; }

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    std::unique_ptr<QSoundEffect> effect_;
    bool playing_ = false;
};

} // namespace torvik
