/*
 * Turns template rows into Qt widgets parented to a page. makeWidget chooses the widget class for
 * a row's type and translates its text, and createControl names, sizes and places that widget in
 * dialog units. createControls does so for every row and keeps the widgets in row order, so
 * TemplateControls::at can pair an identifier with its widget.
 */
#include "dialog/DialogTemplate.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>

namespace torvik {
namespace {

QWidget* makeWidget(QWidget* parent, const ControlTemplate& control, const char* context)
{
    // Rows with empty text skip the translation lookup and get an empty string.
    const QString text = *control.text != '\0' ? QCoreApplication::translate(context, control.text) : QString();
    switch (control.type) {
    case ControlType::groupBox:
        return new QGroupBox(text, parent);
    case ControlType::label:
        return new QLabel(text, parent);
    case ControlType::button: {
        auto* button = new QPushButton(text, parent);
        // Enter in a field must not press a button: these dialogs have no
        // default button.
        button->setAutoDefault(false);
        return button;
    }
    case ControlType::checkBox:
        return new QCheckBox(text, parent);
    case ControlType::radio: {
        auto* radio = new QRadioButton(text, parent);
        // Groups are kept by button groups, which may also have no button
        // checked.
        radio->setAutoExclusive(false);
        return radio;
    }
    case ControlType::trackbar: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setTickPosition(QSlider::TicksAbove);
        return slider;
    }
    case ControlType::numberField:
        return new QLineEdit(parent);
    case ControlType::digitsField: {
        auto* field = new QLineEdit(parent);
        // Accepts only ASCII digits, or nothing; the validator is owned by the field and deleted
        // with it.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        return field;
    }
    case ControlType::readOnlyField: {
        auto* field = new QLineEdit(parent);
        field->setReadOnly(true);
        return field;
    }
    case ControlType::frame:
        return new QWidget(parent);
    }
    // Reached only for a value outside the enumerators, and gives a blank widget rather than null.
    return new QWidget(parent);
}

} // namespace

QString controlName(int id) { return QString::number(id); }

QWidget* createControl(QWidget* parent, const ControlTemplate& control, const DialogUnits& units, const char* context)
{
    QWidget* widget = makeWidget(parent, control, context);
    // Unnamed rows may share an identifier such as -1 without clashing names.
    if (control.id > 0)
        widget->setObjectName(controlName(control.id));
    widget->setFont(parent->font());
    // Only width decides: 0 takes sizeHint. With baseX 6 and baseY 13, 82 × 14 units become 123 ×
    // 23 pixels.
    const QSize size = control.width > 0 ? units.size(control.width, control.height) : widget->sizeHint();
    widget->setGeometry(QRect(units.point(control.x, control.y), size));
    return widget;
}

TemplateControls createControls(QWidget* parent, std::span<const ControlTemplate> controls, const DialogUnits& units,
                                const char* context)
{
    std::vector<QWidget*> widgets;
    widgets.reserve(controls.size());
    for (const ControlTemplate& control : controls)
        widgets.push_back(createControl(parent, control, units, context));
    // The span points at the caller's template array, which must outlive the result.
    return {controls, std::move(widgets)};
}

} // namespace torvik
