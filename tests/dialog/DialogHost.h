#pragma once

// A host for the settings dialog in a test: a frame record with a settings
// handle, the source frames of a real clip, and the real execute path to
// render the preview through.

#include "DemoPicture.h"
#include "MediaOutput.h"
#include "OutputTarget.h"
#include "SourceFrames.h"

#include "dialog/DialogTemplate.h"
#include "dialog/SettingsDialog.h"
#include "host/ExecutePath.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace torvik::testing {

// A 12-frame clip of the title picture (light letters on black), written
// once per test program with the FFmpeg libraries.
// The folder goes when the program ends (but not with a death test's child,
// which shares it).
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix)
        : folder_(std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder_);
    }
    ~ScratchFolder()
    {
        std::error_code error;
        if (::getpid() == owner_)
            std::filesystem::remove_all(folder_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return folder_; }

  private:
    std::filesystem::path folder_;
    pid_t owner_ = ::getpid();
};

inline const std::filesystem::path& titleClip()
{
    static const ScratchFolder folder("torvik-dialog");
    static const std::filesystem::path clip = [] {
        const std::filesystem::path file = folder.path() / "title.mkv";
        cli::MediaOutput output(cli::parseOutputTarget(file.string()), 320, 240, {25, 1}, true);
        const cli::Frame picture = cli::paintTitlePicture(320, 240);
        for (int frame = 0; frame < 12; ++frame)
            output.write(picture);
        output.finish();
        return file;
    }();
    return clip;
}

// A fresh folder of this test's own with an empty "Velmora" in it, laid out
// as the folder beside a module.
inline std::filesystem::path freshModuleFolder(const std::string& prefix)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Velmora");
    return folder;
}

class DialogHost {
  public:
    explicit DialogHost(std::int32_t frameCount)
    {
        record.frameCount = frameCount;
        recordPointer = &record;
    }

    // The clip's settings, as a host keeps them.
    void useSettings(const KeyTrack& track)
    {
        settings.assign(track.bytes.begin(), track.bytes.end());
        master = settings.data();
        record.settingsHandle = &master;
    }

    void useClip(const std::filesystem::path& clip = titleClip())
    {
        source = std::make_unique<cli::SourceFrames>(clip);
        record.getSourceFrame = &cli::SourceFrames::deliver;
        record.callbackData = source.get();
    }

    // What the settings handle holds now.
    KeyTrack settingsTrack() const
    {
        KeyTrack track;
        if (record.settingsHandle != nullptr && *record.settingsHandle != nullptr)
            std::copy_n(*record.settingsHandle, KeyTrack::size, track.bytes.begin());
        return track;
    }

    DialogContext context(const std::filesystem::path& moduleDirectory = {})
    {
        return {[this](HostFrameRecord** frame) {
                    ++renders;
                    executePath.execute(**frame);
                },
                &library, moduleDirectory, &executePath};
    }

    // The dialog, shown and active, as the setup call opens it.
    std::unique_ptr<SettingsDialog> open(const std::filesystem::path& moduleDirectory = {})
    {
        auto dialog = std::make_unique<SettingsDialog>(&recordPointer, context(moduleDirectory));
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    ExecutePath executePath;
    int renders = 0;
    HostLibrary library;
    std::vector<std::uint8_t> settings;
    std::uint8_t* master = nullptr;
    HostFrameRecord record{};
    HostFrameRecord* recordPointer = nullptr;
    std::unique_ptr<cli::SourceFrames> source;
};

// The frames of a track's keys, in order.
inline std::vector<std::int32_t> keyFrames(const KeyTrack& track)
{
    std::vector<std::int32_t> frames;
    for (int slot = 0; slot < track.usedKeys(); ++slot)
        frames.push_back(track.keyFrame(slot));
    return frames;
}

// Controls by identifier: the dialog's own, or the shown page's, as the
// dialog made them.
template <class Widget = QWidget>
Widget* dialogControl(const SettingsDialog& dialog, int id)
{
    auto* widget = dialog.control<Widget>(id);
    EXPECT_NE(widget, nullptr) << "dialog control " << id;
    return widget;
}

// The control of a page whose row gives it identifier id, or null.
template <class Widget = QWidget>
Widget* controlOnPage(const QWidget* page, int id)
{
    for (const PageWidget& made : pageWidgets(page))
        if (made.row != nullptr && made.type != ControlType::label && made.type != ControlType::groupBox &&
            made.row->controls[std::size_t(made.part)] == id)
            return qobject_cast<Widget*>(made.widget);
    return nullptr;
}

template <class Widget = QWidget>
Widget* pageControl(const SettingsDialog& dialog, int id)
{
    auto* widget = controlOnPage<Widget>(shownPage(dialog.tabs()), id);
    EXPECT_NE(widget, nullptr) << "page control " << id;
    return widget;
}

// A control of a dialog the test reaches only as a window, as an outside
// tool does: by the identifier it carries as its object name.
template <class Widget = QWidget>
Widget* namedControl(const QWidget* window, int id)
{
    auto* widget = window->findChild<Widget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    EXPECT_NE(widget, nullptr) << "control named " << id;
    return widget;
}

// A translation of every text into itself between markers, which records
// the contexts it was asked in.
class MarkingTranslator : public QTranslator {
  public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        contexts.insert(context != nullptr ? context : "");
        return QStringLiteral("[[") + QString::fromUtf8(source) + QStringLiteral("]]");
    }
    mutable std::set<std::string> contexts;
};

inline bool marked(const QString& text) { return text.startsWith(u"[[") && text.endsWith(u"]]"); }

inline void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Type into a field and leave it, as a user does, which commits it.
inline void typeAndLeave(SettingsDialog& dialog, QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    dialogControl(dialog, settingsControl::frameField)->setFocus();
}

inline void showTab(SettingsDialog& dialog, TabIndex tab) { dialog.tabs().tabWidget->setCurrentIndex(int(tab)); }

// Run f as soon as a modal window of type Widget is open (a file dialog, a
// message box), from inside its modal loop. The watch ends once it ran, or
// when the returned timer is deleted.
template <class Widget>
QPointer<QTimer> whenModal(std::function<void(Widget*)> f)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, f] {
        if (auto* window = qobject_cast<Widget*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            f(window);
        }
    });
    poll->start(10);
    return poll;
}

// Run act on the next modal dialog once it is on screen: the preview
// paints, and stores the track, only on a window that is shown.
inline void whenDialogShown(std::function<void(QDialog*)> act)
{
    whenModal<QDialog>([act = std::move(act)](QDialog* dialog) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        act(dialog);
    });
}

} // namespace torvik::testing
