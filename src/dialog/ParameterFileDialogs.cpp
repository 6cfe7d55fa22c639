#include "dialog/ParameterFileDialogs.h"

#include "dialog/FilePreview.h"
#include "dialog/SettingsDialog.h"

#include "effect/ParameterFile.h"

#include <QFileDialog>
#include <QMessageBox>

#include <filesystem>
#include <string>

namespace torvik {
namespace {

// Parameter files are listed by the "*.tvk" in the name field; the type
// list shows only the type's name.
void setUpFileDialog(QFileDialog& chooser, const SettingsDialog& dialog, const char* title)
{
    chooser.setWindowTitle(QString::fromLatin1(title));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setOption(QFileDialog::HideNameFilterDetails);
    chooser.setNameFilter(QStringLiteral("Torvik Params (*.tvk)"));
    chooser.setDirectory(QString::fromStdString(dialog.parameterFolder().string()));
    chooser.selectFile(QStringLiteral("*.tvk"));
}

// The chosen file's name with ".tvk" added where it has no extension.
std::filesystem::path chosenFile(const QFileDialog& chooser)
{
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty())
        return {};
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
        if (!file.empty() && !std::filesystem::exists(file, error)) {
            QMessageBox question(QMessageBox::Question, windowTitle(),
                                 QStringLiteral("%1\nThis file does not exist.\nDo you want to create it?")
                                     .arg(QString::fromStdString(file.filename().string())),
                                 QMessageBox::Yes | QMessageBox::No, this);
            if (question.exec() != QMessageBox::Yes)
                return;
        }
        QFileDialog::accept();
    }
};

void warn(ParameterFileStatus status)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(messageTitle(status)),
                    QString::fromUtf8(messageText(status)), QMessageBox::Ok);
    box.exec();
}

} // namespace

void saveParameters(SettingsDialog& dialog)
{
    SaveDialog chooser(&dialog);
    setUpFileDialog(chooser, dialog, saveDialogTitle);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setOption(QFileDialog::DontConfirmOverwrite);
    if (chooser.exec() != QDialog::Accepted)
        return;
    const std::filesystem::path file = chosenFile(chooser);
    if (file.empty())
        return;
    if (const ParameterFileResult saved = saveParameterFile(file, dialog.track(), dialog.frameCount()); !saved)
        warn(saved.status);
}

void loadParameters(SettingsDialog& dialog)
{
    QFileDialog chooser(&dialog);
    setUpFileDialog(chooser, dialog, openDialogTitle);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    FilePreviewPanel::attach(chooser, dialog.executePath(), dialog.soundPath());
    if (chooser.exec() != QDialog::Accepted)
        return;
    const std::filesystem::path file = chosenFile(chooser);
    if (file.empty())
        return;
    KeyTrack track = dialog.track();
    if (const ParameterFileResult loaded = loadParameterFile(file, dialog.frameCount(), track); !loaded) {
        warn(loaded.status);
        dialog.repaintPreview();
        return;
    }
    dialog.useLoadedTrack(track);
}

} // namespace torvik
