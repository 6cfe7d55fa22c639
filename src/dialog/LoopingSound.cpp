#include "dialog/LoopingSound.h"

#include <QSoundEffect>
#include <QUrl>

#include <system_error>

namespace torvik {

LoopingSound::LoopingSound(std::filesystem::path file) : file_(std::move(file)) {}

LoopingSound::~LoopingSound() { stop(); }

void LoopingSound::play()
{
    playing_ = true;
    // The effect is made on first use, so that a box that never plays
    // never opens the audio system.
    if (effect_ == nullptr) {
        std::error_code error;
        if (file_.empty() || !std::filesystem::is_regular_file(file_, error))
            return;
        effect_ = std::make_unique<QSoundEffect>();
        effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(file_.string())));
        effect_->setLoopCount(QSoundEffect::Infinite);
    }
    effect_->stop();
    effect_->play();
}

void LoopingSound::stop()
{
    playing_ = false;
    if (effect_ != nullptr)
        effect_->stop();
}

} // namespace torvik
