#pragma once

// Dialogs and pages are built from templates in code: one row a control,
// with its kind, identifier, text and place in dialog units. The code keeps
// the widgets it is handed as they are made; each control also carries its
// identifier as its object name ("1086"), for tests and accessibility tools
// that drive the dialog from outside.

#include "dialog/DialogUnits.h"

#include <QString>
#include <QWidget>

#include <span>
#include <vector>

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

// Create one control as a child of parent, placed and named, its text
// translated in the given context (the text is marked for translation where
// the template is written).
QWidget* createControl(QWidget* parent, const ControlTemplate& control, const DialogUnits& units, const char* context);

// The controls of a template, one widget a row in the template's order.
class TemplateControls {
  public:
    TemplateControls() = default;
    TemplateControls(std::span<const ControlTemplate> rows, std::vector<QWidget*> widgets)
        : rows_(rows), widgets_(std::move(widgets))
    {
    }

    // The widget made for the template's row with this identifier, or null.
    template <class Widget = QWidget>
    Widget* at(int id) const
    {
        for (std::size_t row = 0; row < rows_.size(); ++row)
            if (rows_[row].id == id)
                return qobject_cast<Widget*>(widgets_[row]);
        return nullptr;
    }

  private:
    std::span<const ControlTemplate> rows_;
    std::vector<QWidget*> widgets_;
};

TemplateControls createControls(QWidget* parent, std::span<const ControlTemplate> controls, const DialogUnits& units,
                                const char* context);

} // namespace torvik
