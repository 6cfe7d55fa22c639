#include "dialog/RunSettingsDialog.h"

#include "dialog/SettingsDialog.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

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
bool madeOwnApplication = false;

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
        madeOwnApplication = true;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fputs("torvik: the settings dialog cannot be shown: the host runs a Qt application without widgets\n",
                   stderr);
        return false;
    }
    return true;
}

// The dialog's texts in the system's language, from translations/ beside the
// module ("torvik_de.qm", "torvik_pt_BR.qm", as QTranslator finds them for
// the locale), and, in an application the module made, Qt's own for its
// standard dialogs and buttons (a Qt host chooses its own). Loaded once; a
// language without a file keeps the texts as they are.
void loadTranslations(const std::filesystem::path& moduleDirectory)
{
    static bool loaded = false;
    if (std::exchange(loaded, true))
        return;
    const QLocale locale = QLocale::system();
    // Owned by the application, like the application the module may make.
    auto* own = new QTranslator(QCoreApplication::instance());
    if (own->load(locale, QStringLiteral("torvik"), QStringLiteral("_"),
                  QString::fromStdString((moduleDirectory / "translations").string())))
        QCoreApplication::installTranslator(own);
    if (!madeOwnApplication)
        return;
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}

} // namespace

int runSettingsDialog(HostFrameRecord** record, const DialogContext& context)
{
    if (record == nullptr || *record == nullptr || !ensureApplication())
        return -1;
    loadTranslations(context.moduleDirectory);
    // The host's main window (a QWidget in a Qt host) owns the dialog, or
    // rather its last active pop-up.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr && context.host != nullptr)
        owner = static_cast<QWidget*>(context.host->mainWindow());
    SettingsDialog dialog(record, context, owner);
    return dialog.exec();
}

} // namespace torvik
