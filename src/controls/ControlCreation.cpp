/*
 * Each creator makes its widget as a child of parent, places it at the record's x, y, width and
 * height, shows or hides it, and then stores the widget and its parent back into the record.
 */
#include "controls/ControlCreation.h"

namespace torvik {

InterfaceControl* createInterfaceControl(InterfaceControlRecord& record, QWidget* parent)
{
    auto* control = new InterfaceControl(record, parent);
    control->setGeometry(record.x, record.y, record.width, record.height);
    control->show();
    record.hwnd = control;
    record.parent = parent;
    return control;
}

ContainerPanel* createContainer(ContainerRecord& record, QWidget* parent)
{
    auto* panel = new ContainerPanel(record, parent);
    panel->setGeometry(record.x, record.y, record.width, record.height);
    panel->setVisible(record.kind != 0);
    record.hwnd = panel;
    record.parent = parent;
    return panel;
}

RotationRect* createRotationControl(RotationRecord& record, QWidget* parent)
{
    auto* dial = new RotationRect(record, parent);
    dial->setGeometry(record.x, record.y, record.width, record.height);
    dial->show();
    // The dial's reading is reset here, whatever the owner wrote into these fields.
    record.angle = 0.0f;
    record.elevation = 0.0f;
    record.turns = 0;
    record.hwnd = dial;
    // Integer halves: a dial 51 pixels wide puts its knob at x 25.
    record.knobX = record.width / 2;
    record.knobY = record.height / 2;
    record.parent = parent;
    return dial;
}

} // namespace torvik
