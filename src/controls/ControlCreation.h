#pragma once

// The creators of the custom controls. Each makes the control from a record
// its owner has filled, then writes the control and its parent back into
// the record; from then on the record is the control's state and the place
// where the owner reads its results.

#include "controls/InterfaceControl.h"
#include "controls/PaletteEditor.h"
#include "controls/RotationRect.h"

namespace torvik {

InterfaceControl* createInterfaceControl(InterfaceControlRecord& record, QWidget* parent);

// A panel of kind 0 is made hidden.
ContainerPanel* createContainer(ContainerRecord& record, QWidget* parent);

// Starts the dial with no turns, at elevation 0 and angle 0, its knob in the
// middle; the owner then shows its value with setRotationValue.
RotationRect* createRotationControl(RotationRecord& record, QWidget* parent);

} // namespace torvik
