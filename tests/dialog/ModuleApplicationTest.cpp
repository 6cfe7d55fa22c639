// A host that is no Qt program, as torvik edit is: the module makes its own
// application object for the dialog, and the host can close the dialog,
// unload the module and end cleanly.

#include "dialog/SettingsDialog.h"
#include "host/ModuleLoader.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace torvik {
namespace {

struct Host {
    // The dialog asks for the host's main window just before it opens: the
    // application exists by then, so the host can queue its clicks.
    static void* mainWindow(void* context)
    {
        auto* host = static_cast<Host*>(context);
        ++host->asked;
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                poll->deleteLater();
                QTest::mouseClick(
                    dialog->findChild<QWidget*>(QString::number(settingsControl::cancel), Qt::FindDirectChildrenOnly),
                    Qt::LeftButton);
            }
        });
        poll->start(10);
        return nullptr;
    }
    static void ended(void* context, std::int32_t code) { static_cast<Host*>(context)->endCode = code; }

    int asked = 0;
    int endCode = -2;
};

TEST(ModuleApplication, TheModuleRunsItsDialogInAHostWithoutQt)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // The application the module makes wants a runtime folder; this one is
    // the test's own and goes with it.
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("torvik-runtime-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    struct RemoveRuntime {
        std::filesystem::path folder;
        ~RemoveRuntime()
        {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    } removeRuntime{runtime};
    Host host;
    HostServices services{
        sizeof(HostServices), &host, &Host::mainWindow, nullptr, nullptr, &Host::ended, nullptr, nullptr};
    {
        auto loaded = loadModule(TORVIK_MODULE);
        ASSERT_TRUE(loaded) << loaded.error();
        loaded.value().setHostServices(&services);
        HostFrameRecord record{};
        record.frameCount = 20;
        HostFrameRecord* pointer = &record;
        for (int opening = 0; opening < 2; ++opening)
            EXPECT_EQ(loaded.value().xFilter(1, &pointer), 0);
        loaded.value().setHostServices(nullptr);
    }
    EXPECT_EQ(host.asked, 2);
    EXPECT_EQ(host.endCode, 1);
}

} // namespace
} // namespace torvik
