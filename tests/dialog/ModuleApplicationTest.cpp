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
    Host host;
    HostServices services{sizeof(HostServices), &host, &Host::mainWindow, nullptr, nullptr, &Host::ended, nullptr};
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
