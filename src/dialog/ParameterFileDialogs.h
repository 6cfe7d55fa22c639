#pragma once

// "Save" and "Open" of the settings dialog: a whole key track to and from a
// parameter file (.tvk), chosen in file dialogs that start in the presets
// folder beside the module.

#include "effect/KeyTrack.h"

#include <QtGlobal>

#include <cstdint>
#include <filesystem>
#include <optional>

class QWidget;

namespace torvik {

class ExecutePath;

// Shown translated in the ParameterFileDialogs context.
inline constexpr const char* saveDialogTitle = QT_TRANSLATE_NOOP("torvik::ParameterFileDialogs", "Save Filter Params");
inline constexpr const char* openDialogTitle = QT_TRANSLATE_NOOP("torvik::ParameterFileDialogs", "Open Filter Params");

// Ask for a name in folder and write the track with its frame count. A
// failure is reported in a message box; cancelling does nothing.
void saveParameters(QWidget* parent, const std::filesystem::path& folder, const KeyTrack& track,
                    std::int32_t frameCount);

// Ask for a file in folder and read it over the track, fitted to the frame
// count. The file dialog carries the fire preview panel (FilePreview.h),
// rendering through executePath (null: one of its own) with the sound at
// soundPath. A file that cannot be read, or is not a parameter file, is
// reported; it and a cancelled dialog give nothing.
std::optional<KeyTrack> loadParameters(QWidget* parent, const std::filesystem::path& folder, const KeyTrack& track,
                                       std::int32_t frameCount, ExecutePath* executePath,
                                       const std::filesystem::path& soundPath);

} // namespace torvik
