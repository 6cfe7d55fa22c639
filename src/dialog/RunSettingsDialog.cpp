#include "dialog/RunSettingsDialog.h"

#include "dialog/SettingsDialog.h"

#include <QApplication>

namespace torvik {
namespace {

// A host that is not a Qt program has no application object; the module
// makes one the first time and keeps it for the life of the process. It is
// never destroyed: by the time the process runs its exit handlers Qt's own
// globals are gone, and the module is never unloaded, so it stays reachable.
bool ensureApplication()
{
    static int argc = 1;
    static char name[] = "torvik";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) [[maybe_unused]]
        static const QApplication* const own = new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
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
