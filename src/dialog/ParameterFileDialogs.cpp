/*
 * Runs the Save and Open file dialogs for parameter files and passes the chosen file to the
 * parameter file's save and load routines. Both dialogs are set up by setUpFileDialog, and
 * chosenFile completes the chosen name. Failures from the file routines go to warn, which shows
 * their title and text translated in the parameter file's own context. Save uses SaveDialog, whose
 * accept asks before a new file is created; Open attaches the fire preview panel before it runs.
 * Cancelling either dialog, or an empty selection, ends without touching any file or track.
 */
#include "dialog/ParameterFileDialogs.h"

#include "dialog/FilePreview.h"

#include "effect/ParameterFile.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <filesystem>
#include <string>
#include <string_view>

namespace torvik {
namespace {

// Looks up texts marked with QT_TRANSLATE_NOOP in the ParameterFileDialogs context; a text with no
// translation comes back as given.
QString translated(const char* text) { return QCoreApplication::translate("torvik::ParameterFileDialogs", text); }

// The parameter file's messages, which it words for every caller, are
// translated in its own context.
QString fileMessage(std::string_view text)
{
    // The view is copied into a std::string because translate needs a null-terminated source text.
    return QCoreApplication::translate("torvik::ParameterFile", std::string(text).c_str());
}

// Parameter files are listed by the "*.tvk" in the name field; the type
// list shows only the type's name.
void setUpFileDialog(QFileDialog& chooser, const std::filesystem::path& folder, const char* title)
{
    chooser.setWindowTitle(translated(title));
    // Non-native, so that FilePreviewPanel::attach can place its panel among the dialog's own
    // controls.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setOption(QFileDialog::HideNameFilterDetails);
    chooser.setNameFilter(translated(QT_TRANSLATE_NOOP("torvik::ParameterFileDialogs", "Torvik Params (*.tvk)")));
    chooser.setDirectory(QString::fromStdString(folder.string()));
    // Putting the pattern in the name field filters the list at once; typing a name replaces it.
    chooser.selectFile(QStringLiteral("*.tvk"));
}

// The chosen file's name with ".tvk" added where it has no extension.
std::filesystem::path chosenFile(const QFileDialog& chooser)
{
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty())
        return {};
    // Only the first selection is used, since both dialogs pick a single file;
    // completeParameterFileName turns "fire" into "fire.tvk".
    return std::filesystem::path(completeParameterFileName(chosen.front().toStdString()));
}

// The Save dialog asks before it creates a file, and replaces one without
// asking.
class SaveDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        // The name that will be written, ".tvk" included.
        const std::filesystem::path file = chosenFile(*this);
        std::error_code error;
        // exists returns false when the check itself fails, so such a name is asked about too; an
        // existing file passes straight on, because saveParameters turns off the dialog's own
        // overwrite question.
        if (!file.empty() && !std::filesystem::exists(file, error)) {
            QMessageBox question(
                QMessageBox::Question, windowTitle(),
                translated(QT_TRANSLATE_NOOP("torvik::ParameterFileDialogs",
                                             "%1\nThis file does not exist.\nDo you want to create it?"))
                    .arg(QString::fromStdString(file.filename().string())),
                QMessageBox::Yes | QMessageBox::No, this);
            // Any answer but Yes, including closing the box, keeps the file dialog open for
            // another name.
            if (question.exec() != QMessageBox::Yes)
                return;
        }
        QFileDialog::accept();
    }
};

// Title and text both come from the status.
void warn(ParameterFileStatus status)
{
    QMessageBox box(QMessageBox::Warning, fileMessage(messageTitle(status)), fileMessage(messageText(status)),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace

void saveParameters(QWidget* parent, const std::filesystem::path& folder, const KeyTrack& track,
                    std::int32_t frameCount)
{
    SaveDialog chooser(parent);
    setUpFileDialog(chooser, folder, saveDialogTitle);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setOption(QFileDialog::DontConfirmOverwrite);
    if (chooser.exec() != QDialog::Accepted)
        return;
    const std::filesystem::path file = chosenFile(chooser);
    if (file.empty())
        return;
    if (const ParameterFileResult saved = saveParameterFile(file, track, frameCount); !saved)
        warn(saved.status);
}

std::optional<KeyTrack> loadParameters(QWidget* parent, const std::filesystem::path& folder, const KeyTrack& track,
                                       std::int32_t frameCount, ExecutePath* executePath,
                                       const std::filesystem::path& soundPath)
{
    QFileDialog chooser(parent);
    setUpFileDialog(chooser, folder, openDialogTitle);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    FilePreviewPanel::attach(chooser, executePath, soundPath);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    const std::filesystem::path file = chosenFile(chooser);
    if (file.empty())
        return std::nullopt;
    // The load works on a copy, so a failed read leaves the caller's track as it was and nullopt
    // is returned.
    KeyTrack loaded = track;
    if (const ParameterFileResult result = loadParameterFile(file, frameCount, loaded); !result) {
        warn(result.status);
        return std::nullopt;
    }
    return loaded;
}

} // namespace torvik
