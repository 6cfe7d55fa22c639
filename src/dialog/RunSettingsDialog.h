#pragma once

// The setup call: open the settings dialog modally on the host's record.

#include "dialog/DialogContext.h"

namespace torvik {

// The dialog's end code (0 for OK, 1 for Cancel), or -1 when no dialog can
// be shown (the process runs a non-graphical Qt application). A process
// without any Qt application gets one, kept until the module is unloaded.
int runSettingsDialog(HostFrameRecord** record, const DialogContext& context);

} // namespace torvik
