#include "dialog/RunSettingsDialog.h"

#include "dialog/SettingsDialog.h"

#include <QApplication>

#include <memory>

namespace torvik {
namespace {

// A host that is not a Qt program has no application object; the module
// makes one the first time and keeps it, since Qt allows only one for the
// life of the process.
bool ensureApplication()
{
    static int argc = 1;
    static char name[] = "torvik";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> own;
    if (QCoreApplication::instance() == nullptr)
        own = std::make_unique<QApplication>(argc, argv);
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
