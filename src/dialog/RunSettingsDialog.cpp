#include "dialog/RunSettingsDialog.h"

#include "dialog/SettingsDialog.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace torvik {
namespace {

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt ends the whole process when it cannot open its platform, so a host
// without a display gets its failure here instead: without a platform named
// in QT_QPA_PLATFORM, Qt opens an X11 or Wayland display.
bool platformAvailable()
{
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
#endif
}

// A host that is not a Qt program has no application object; the module
// makes one the first time and keeps it for the life of the process. It is
// never destroyed: by the time the process runs its exit handlers Qt's own
// globals are gone, and the module is never unloaded, so it stays reachable.
bool ensureApplication()
{
    static int argc = 1;
    static char name[] = "torvik";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (!platformAvailable()) {
            std::fputs("torvik: the settings dialog cannot be shown: there is no display "
                       "(neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM is set)\n",
                       stderr);
            return false;
        }
        [[maybe_unused]] static const QApplication* const own = new QApplication(argc, argv);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fputs("torvik: the settings dialog cannot be shown: the host runs a Qt application without widgets\n",
                   stderr);
        return false;
    }
    return true;
}

} // namespace

int runSettingsDialog(HostFrameRecord** record, const DialogContext& context)
{
    if (record == nullptr || *record == nullptr || !ensureApplication())
        return -1;
    // The host's main window (a QWidget in a Qt host) owns the dialog, or
    // rather its last active pop-up.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr && context.host != nullptr)
        owner = static_cast<QWidget*>(context.host->mainWindow());
    SettingsDialog dialog(record, context, owner);
    return dialog.exec();
}

} // namespace torvik
