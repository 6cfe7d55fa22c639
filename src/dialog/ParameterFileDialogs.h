#pragma once

// "Save" and "Open" of the settings dialog: the whole key track to and from
// a parameter file (.tvk), chosen in the file dialogs that start in the
// presets folder beside the module.

#include <QString>

class QFileDialog;

namespace torvik {

class SettingsDialog;

inline constexpr const char* saveDialogTitle = "Save Filter Params";
inline constexpr const char* openDialogTitle = "Open Filter Params";

// Ask for a name and write the dialog's track with its frame count. A
// failure is reported in a message box; cancelling does nothing.
void saveParameters(SettingsDialog& dialog);

// Ask for a file, read it into the dialog's track fitted to the dialog's
// frame count, and show the frame it was saved at. The file dialog carries
// the fire preview panel (FilePreview.h). A file that cannot be
// read, or is not a parameter file, is reported and leaves the track as it
// was.
void loadParameters(SettingsDialog& dialog);

} // namespace torvik
