#pragma once

// Dialogs and pages are built from templates in code: one row a control,
// with its kind, identifier, text and place in dialog units. Each control
// keeps its identifier as its object name ("1086"), which is how the
// dialog's code and the tests find it.

#include "dialog/DialogUnits.h"

#include <QString>
#include <QWidget>

#include <span>

namespace torvik {

enum class ControlType {
    groupBox,
    label,
    button,
    checkBox,
    radio,
    trackbar,    // horizontal, ticks above
    numberField, // any characters
    digitsField, // digits only
    readOnlyField,
    frame, // a blank place that a custom control fills
};

struct ControlTemplate {
    ControlType type;
    int id; // 0 or below: a control no code refers to
    const char* text;
    int x;
    int y;
    // 0 × 0: the control's natural size.
    int width = 0;
    int height = 0;
};

// The control's object name for an identifier.
QString controlName(int id);

// Create one control as a child of parent, placed and named.
QWidget* createControl(QWidget* parent, const ControlTemplate& control, const DialogUnits& units);

void createControls(QWidget* parent, std::span<const ControlTemplate> controls, const DialogUnits& units);

// A direct child of parent by identifier, or null. Only direct children are
// searched: the same numbers name other controls on the pages.
template <class Widget = QWidget>
Widget* controlOf(const QWidget* parent, int id)
{
    return parent->findChild<Widget*>(controlName(id), Qt::FindDirectChildrenOnly);
}

} // namespace torvik
