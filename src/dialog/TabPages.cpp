#include "dialog/TabPages.h"

#include "controls/ColorRect.h"
#include "controls/ControlCreation.h"
#include "resources/Bitmaps.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvik {
namespace {

using T = ControlType;

// A control of a page. One that edits a parameter names its row and which of
// the row's controls it is (0 the slider and 1 its field, v the radio for
// value v); its identifier, and the text of a label, group box or check box,
// come from the row, so each lives in the parameter table alone. Controls of
// no parameter give their text here, as radios give their captions.
struct PageControl {
    ControlType type;
    std::string_view parameter;
    int part;
    int x;
    int y;
    int width = 0;
    int height = 0;
    const char* text = "";
};

// clang-format off
constexpr PageControl firePage[] = {
    {T::trackbar, "velocity", 0, 7, 7, 104, 15},    {T::digitsField, "velocity", 1, 115, 8, 20, 12},    {T::label, "velocity", 0, 138, 10},
    {T::trackbar, "oxygen", 0, 7, 25, 104, 15},     {T::digitsField, "oxygen", 1, 115, 26, 20, 12},     {T::label, "oxygen", 0, 138, 28},
    {T::trackbar, "turbulence", 0, 7, 43, 104, 15}, {T::digitsField, "turbulence", 1, 115, 44, 20, 12}, {T::label, "turbulence", 0, 138, 46},
    {T::trackbar, "amplitude", 0, 7, 61, 104, 15},  {T::digitsField, "amplitude", 1, 115, 62, 20, 12},  {T::label, "amplitude", 0, 138, 64},
    {T::trackbar, "speckle", 0, 7, 79, 104, 15},    {T::digitsField, "speckle", 1, 115, 80, 20, 12},    {T::label, "speckle", 0, 138, 82},
    {T::trackbar, "density", 0, 7, 98, 104, 15},    {T::digitsField, "density", 1, 115, 99, 20, 12},    {T::label, "density", 0, 138, 101},
};

constexpr PageControl colorPage[] = {
    {T::trackbar, "alpha", 0, 7, 90, 105, 15},  {T::digitsField, "alpha", 1, 122, 90, 28, 12},  {T::label, "alpha", 0, 154, 92},
    // The frame of the glow colour swatch, and its caption under it.
    {T::button, "glowColor", 0, 151, 14, 41, 14},  {T::label, "glowColor", 0, 151, 30},
};

constexpr PageControl maskPage[] = {
    {T::groupBox, "maskType", 0, 4, 84, 190, 25},
    {T::radio, "maskType", 0, 13, 95, 0, 0, QT_TRANSLATE_NOOP("torvik::TabPages", "In")},  {T::radio, "maskType", 1, 53, 94, 0, 0, QT_TRANSLATE_NOOP("torvik::TabPages", "Out")},
    {T::radio, "maskType", 2, 98, 94, 0, 0, QT_TRANSLATE_NOOP("torvik::TabPages", "Both")}, {T::radio, "maskType", 3, 147, 94, 0, 0, QT_TRANSLATE_NOOP("torvik::TabPages", "Contour")},
    {T::groupBox, "flameDirection", 0, 134, 7, 60, 59},
    {T::radio, "flameDirection", 0, 160, 17}, {T::radio, "flameDirection", 1, 142, 17}, {T::radio, "flameDirection", 2, 142, 34},
    {T::radio, "flameDirection", 3, 142, 51}, {T::radio, "flameDirection", 4, 160, 53}, {T::radio, "flameDirection", 5, 177, 51},
    {T::radio, "flameDirection", 6, 177, 34}, {T::radio, "flameDirection", 7, 177, 17},
    {T::checkBox, "invert", 0, 132, 74}, {T::checkBox, "birth", 0, 168, 74},
    {T::checkBox, "useAlphaChannel", 0, 11, 70},
};

constexpr PageControl transitionsPage[] = {
    {T::groupBox, "effectType", 0, 7, 7, 66, 69},
    {T::radio, "effectType", 0, 13, 19, 0, 0, QT_TRANSLATE_NOOP("torvik::TabPages", "Blend")}, {T::radio, "effectType", 1, 13, 33, 0, 0, QT_TRANSLATE_NOOP("torvik::TabPages", "Page")},
    {T::radio, "effectType", 2, 13, 47, 0, 0, QT_TRANSLATE_NOOP("torvik::TabPages", "Gate")}, {T::radio, "effectType", 3, 13, 61, 0, 0, QT_TRANSLATE_NOOP("torvik::TabPages", "Hole")},
    {T::groupBox, "effectDirection", 0, 77, 7, 60, 59},
    {T::radio, "effectDirection", 0, 103, 17}, {T::radio, "effectDirection", 1, 85, 17}, {T::radio, "effectDirection", 2, 85, 34},
    {T::radio, "effectDirection", 3, 85, 51}, {T::radio, "effectDirection", 4, 103, 52}, {T::radio, "effectDirection", 5, 120, 51},
    {T::radio, "effectDirection", 6, 120, 34}, {T::radio, "effectDirection", 7, 120, 17},
    {T::checkBox, "useTransition", 0, 77, 70},
    {T::trackbar, "phase", 0, 13, 85, 92, 16}, {T::digitsField, "phase", 1, 110, 87, 22, 12}, {T::label, "phase", 0, 135, 89},
};

constexpr PageControl additionPage[] = {
    {T::groupBox, "", 0, 4, 3, 197, 62, QT_TRANSLATE_NOOP("torvik::TabPages", "Spark")},     {T::checkBox, "useSpark", 0, 161, 3},
    {T::trackbar, "sparkDensity", 0, 7, 13, 115, 16},  {T::numberField, "sparkDensity", 1, 126, 15, 26, 12}, {T::label, "sparkDensity", 0, 155, 17},
    {T::trackbar, "sparkHeight", 0, 7, 30, 115, 16},   {T::numberField, "sparkHeight", 1, 126, 32, 26, 12},  {T::label, "sparkHeight", 0, 155, 34},
    {T::trackbar, "sparkChaos", 0, 7, 47, 115, 16},    {T::numberField, "sparkChaos", 1, 126, 49, 26, 12},   {T::label, "sparkChaos", 0, 155, 51},
    {T::groupBox, "", 0, 4, 67, 196, 48, QT_TRANSLATE_NOOP("torvik::TabPages", "Glow")},      {T::checkBox, "useGlow", 0, 161, 67},
    {T::trackbar, "glowSize", 0, 7, 77, 115, 16},      {T::numberField, "glowSize", 1, 126, 79, 26, 12},     {T::label, "glowSize", 0, 155, 81},
    {T::trackbar, "glowVolume", 0, 7, 94, 115, 16},    {T::numberField, "glowVolume", 1, 126, 96, 26, 12},   {T::label, "glowVolume", 0, 155, 98},
    {T::groupBox, "", 0, 4, 116, 196, 46, QT_TRANSLATE_NOOP("torvik::TabPages", "Droplet")},  {T::checkBox, "useDroplet", 0, 161, 116},
    {T::trackbar, "dropSize", 0, 7, 126, 115, 16},     {T::numberField, "dropSize", 1, 126, 128, 26, 12},    {T::label, "dropSize", 0, 155, 130},
    {T::trackbar, "dropDensity", 0, 7, 143, 115, 16},  {T::numberField, "dropDensity", 1, 126, 145, 26, 12}, {T::label, "dropDensity", 0, 155, 147},
};
// clang-format on

struct PageTemplate {
    const char* tabText;
    Page page;
    int width;
    int height;
    std::span<const PageControl> controls;
};

const std::array<PageTemplate, 5> pageTemplates{{
    {QT_TRANSLATE_NOOP("torvik::TabPages", "Fire"), Page::fire, 189, 123, firePage},
    {QT_TRANSLATE_NOOP("torvik::TabPages", "Color"), Page::color, 207, 119, colorPage},
    {QT_TRANSLATE_NOOP("torvik::TabPages", "Mask"), Page::mask, 201, 116, maskPage},
    {QT_TRANSLATE_NOOP("torvik::TabPages", "Transitions"), Page::transitions, 184, 117, transitionsPage},
    {QT_TRANSLATE_NOOP("torvik::TabPages", "Addition"), Page::addition, 209, 164, additionPage},
}};

// Create a page's controls, each with its row's identifier and text, and
// return each against its row and part. The row labels are translated in
// the parameter table's own context.
std::vector<PageWidget> createPageControls(QWidget* page, std::span<const PageControl> controls,
                                           const DialogUnits& units)
{
    std::vector<PageWidget> made;
    for (const PageControl& control : controls) {
        const ParameterInfo* row = control.parameter.empty() ? nullptr : findParameter(control.parameter);
        if (!control.parameter.empty() && row == nullptr) {
            qCritical("torvik: page %s names no parameter \"%.*s\"", qPrintable(page->objectName()),
                      int(control.parameter.size()), control.parameter.data());
            continue;
        }
        int id = 0;
        std::string text = control.text;
        const char* context = "torvik::TabPages";
        if (row != nullptr) {
            const bool captioned =
                control.type == T::label || control.type == T::groupBox || control.type == T::checkBox;
            if (captioned) {
                text = std::string(row->label);
                context = "torvik::ParameterTable";
            }
            if (control.type != T::label && control.type != T::groupBox)
                id = row->controls[std::size_t(control.part)];
        }
        QWidget* widget =
            createControl(page, {control.type, id, text.c_str(), control.x, control.y, control.width, control.height},
                          units, context);
        made.push_back({row, control.part, control.type, widget});
    }
    return made;
}

// A control a row names that its page does not have: a page and the table
// out of step, said where it shows rather than left unbound in silence.
void reportMissing(const QWidget* page, const ParameterInfo& row, int part)
{
    qCritical("torvik: page %s has no control %d for %.*s", qPrintable(page->objectName()),
              row.controls[std::size_t(part)], int(row.name.size()), row.name.data());
}

// The custom controls' identifiers, as their rows give them.
const ParameterInfo& rowOf(std::string_view parameter) { return *findParameter(parameter); }
const int paletteEditorId = rowOf("useCustomPalette").controls[0];
const int rotationDialId = rowOf("rotationAngle").controls[0];

// The editor's values from the parameters: the stops, the limits each pair
// of neighbours sets (the outer two are the editor's own), the colours and
// the toggle.
void fillPaletteValues(PaletteEditorRecord& record, const FilterParameters& parameters)
{
    const std::array<std::uint8_t, 4>& stops = parameters.paletteStops;
    for (int stop = 0; stop < 4; ++stop) {
        stopSlider(record, stop).value = stops[std::size_t(stop)];
        colorSwatch(record, stop).color = parameters.paletteColors[std::size_t(stop)];
    }
    record.stopSlider0.lowLimit = stops[1];
    record.stopSlider1.lowLimit = stops[2];
    record.stopSlider1.highLimit = stops[0];
    record.stopSlider2.lowLimit = stops[3];
    record.stopSlider2.highLimit = stops[1];
    record.stopSlider3.highLimit = stops[2];
    record.useToggle.state = parameters.useCustomPalette != 0 ? controlState::active : controlState::normal;
}

// The dial's elevation for a tilt: 0 tilt is the knob in the middle.
float elevationOf(float rotationTilt) { return (255.0f - rotationTilt) / 255.0f * 90.0f; }

// One page: its controls, each bound to the parameter it edits as it is
// made. Sliders are told apart from buttons of the same number by their
// rows, so 1077 on the Transitions page is never the Drop Density slider.
class TabPage : public QWidget {
  public:
    TabPage(TabPageSet& tabs, int index);
    ~TabPage() override;

    std::span<const PageWidget> widgets() const { return widgets_; }

    void fill();
    // Show the page as the tab switch shows it: the custom controls start
    // afresh from the parameters, as when their page was first made.
    void reload();
    // Reload the controls and the custom controls' records.
    void refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct SliderBinding {
        const ParameterInfo* row;
        QSlider* slider;
        QLineEdit* field;
    };
    struct ButtonsBinding {
        const ParameterInfo* row;
        std::vector<QAbstractButton*> buttons; // by value
        QButtonGroup* group;                   // radios only
    };

    // The widget of a row's part of a type, or null.
    template <class Widget>
    Widget* widgetOf(const ParameterInfo& row, int part) const;
    void bindSlider(const ParameterInfo& row);
    void bindCheckBox(const ParameterInfo& row);
    void bindRadios(const ParameterInfo& row);
    void sliderMoved(const SliderBinding& binding);
    void commitField(const SliderBinding& binding);
    void radioClicked(const ButtonsBinding& binding);
    void setUpColorControls();
    void setUpMaskControls();
    void startPaletteEditor();
    void startRotationDial();
    void readPaletteEditor();
    void readRotationDial();
    FilterParameters& parameters() const { return *tabs_.input.parameters; }
    std::uint8_t& byteOf(const ParameterInfo& row) { return fieldOf<std::uint8_t>(parameters(), row); }
    void changed() { tabs_.input.changed(); }

    TabPageSet& tabs_;
    CustomControlRecords& records_;
    std::vector<PageWidget> widgets_;
    std::vector<SliderBinding> sliders_;
    std::vector<ButtonsBinding> checkBoxes_;
    std::vector<ButtonsBinding> radioGroups_;
    // The page's custom controls, on the pages that have them.
    PaletteEditor* paletteEditor_ = nullptr;
    RotationRect* rotationDial_ = nullptr;
};

TabPage::TabPage(TabPageSet& tabs, int index) : tabs_(tabs), records_(tabs.records)
{
    const PageTemplate& page = pageTemplates[std::size_t(index)];
    setObjectName(controlName(pageTemplateIds[std::size_t(index)]));
    setFont(dialogFont());
    const DialogUnits units(font());
    // A page keeps the size of its template in the tab widget's stack.
    setFixedSize(units.size(page.width, page.height));
    widgets_ = createPageControls(this, page.controls, units);
    for (const ParameterInfo& row : parameterTable()) {
        if (row.page != page.page)
            continue;
        switch (row.control) {
        case ControlKind::slider:
            bindSlider(row);
            break;
        case ControlKind::checkBox:
            bindCheckBox(row);
            break;
        case ControlKind::radios:
            bindRadios(row);
            break;
        case ControlKind::paletteEditor:
        case ControlKind::colourSwatch:
        case ControlKind::rotationDial:
            break;
        }
    }
    if (page.page == Page::color)
        setUpColorControls();
    else if (page.page == Page::mask)
        setUpMaskControls();
    fill();
}

template <class Widget>
Widget* TabPage::widgetOf(const ParameterInfo& row, int part) const
{
    for (const PageWidget& made : widgets_)
        if (made.row == &row && made.part == part && made.type != T::label && made.type != T::groupBox)
            return qobject_cast<Widget*>(made.widget);
    return nullptr;
}

void TabPage::setUpColorControls()
{
    const ParameterInfo& glowRow = rowOf("glowColor");
    if (QWidget* swatchFrame = widgetOf<QWidget>(glowRow, 0)) {
        swatchFrame->setEnabled(false);
        // Inside the button's border.
        const QRect frame = swatchFrame->geometry();
        auto* swatch = new ColorRect(parameters().glowColor, this);
        swatch->setGeometry(QRect(frame.topLeft() + QPoint(2, 2), frame.bottomRight() - QPoint(3, 3)));
        records_.glowColorSwatch = swatch;
        // The swatch has stored the colour already.
        connect(swatch, &ColorRect::changed, this, [this] { changed(); });
    } else {
        reportMissing(this, glowRow, 0);
    }

    const PageBitmaps& bitmaps = tabs_.bitmaps;
    PaletteEditorRecord& record = records_.paletteEditor;
    record.x = 2;
    record.y = 2;
    record.width = 125;
    record.height = 140;
    record.id = paletteEditorId;
    record.kind = paletteEditorKind;
    record.extraStyle = 0;
    record.trackBitmap = &bitmaps.track;
    record.trackHoverBitmap = &bitmaps.track;
    record.thumbBitmapLeft = &bitmaps.thumb;
    record.thumbBitmapRight = &bitmaps.thumb;
    record.faceNormalBitmap = &bitmaps.faceNormal;
    record.faceHoverBitmap = &bitmaps.faceHover;
    record.faceActiveBitmap = &bitmaps.faceActive;
    record.labelBitmap = &bitmaps.label;
    fillPaletteValues(record, parameters());
    paletteEditor_ = createPaletteEditor(record, this);
    widgets_.push_back({&rowOf("useCustomPalette"), 0, T::frame, paletteEditor_});
    connect(paletteEditor_, &PaletteEditor::changed, this, &TabPage::readPaletteEditor);
}

void TabPage::setUpMaskControls()
{
    const PageBitmaps& bitmaps = tabs_.bitmaps;
    RotationRecord& record = records_.rotationDial;
    record.kind = 3;
    record.x = 5;
    record.y = 5;
    record.width = 60;
    record.height = 60;
    record.id = std::uint32_t(rotationDialId);
    record.bitmapNormal = &bitmaps.dial;
    record.bitmapHover = &bitmaps.dial;
    record.bitmapKnob = &bitmaps.knob;
    rotationDial_ = createRotationControl(record, this);
    widgets_.push_back({&rowOf("rotationAngle"), 0, T::frame, rotationDial_});
    connect(rotationDial_, &RotationRect::changed, this, &TabPage::readRotationDial);
    startRotationDial();
}

void TabPage::startPaletteEditor()
{
    // The look of a fresh editor: nothing hovered or held.
    PaletteEditorRecord& record = records_.paletteEditor;
    for (int stop = 0; stop < 4; ++stop) {
        stopSlider(record, stop).state = controlState::normal;
        colorSwatch(record, stop).state = controlState::normal;
    }
    fillPaletteValues(record, parameters());
    paletteEditor_->showRecord();
    paletteEditor_->update();
}

void TabPage::startRotationDial()
{
    // A fresh dial: no turns counted, the knob shown at the parameters'.
    RotationRecord& record = records_.rotationDial;
    record.state = 1;
    record.turns = 0;
    record.elevation = 0.0f;
    record.knobRadius = 0.0f;
    record.angleInTurn = 0.0f;
    record.angle = 0.0f;
    setRotationValue(record, parameters().rotationAngle, elevationOf(parameters().rotationTilt));
    rotationDial_->update();
}

void TabPage::readPaletteEditor()
{
    FilterParameters& parameters = this->parameters();
    PaletteEditorRecord& record = records_.paletteEditor;
    parameters.useCustomPalette = record.useToggle.state == controlState::active ? 1 : 0;
    for (int stop = 0; stop < 4; ++stop) {
        parameters.paletteStops[std::size_t(stop)] = std::uint8_t(stopSlider(record, stop).value);
        parameters.paletteColors[std::size_t(stop)] = colorSwatch(record, stop).color;
    }
    changed();
}

void TabPage::readRotationDial()
{
    FilterParameters& parameters = this->parameters();
    parameters.rotationTilt = (1.0f - records_.rotationDial.elevation / 90.0f) * 255.0f;
    parameters.rotationAngle = records_.rotationDial.angle;
    changed();
}

void TabPage::reload()
{
    if (records_.glowColorSwatch != nullptr)
        resetGlowCustomColors(parameters().glowColor);
    if (paletteEditor_ != nullptr)
        startPaletteEditor();
    if (rotationDial_ != nullptr)
        startRotationDial();
    fill();
}

void TabPage::refresh()
{
    const FilterParameters& parameters = this->parameters();
    if (paletteEditor_ != nullptr) {
        repaintNow(records_.glowColorSwatch);
        fillPaletteValues(records_.paletteEditor, parameters);
        paletteEditor_->repaint();
        paletteEditor_->showRecord();
    }
    if (rotationDial_ != nullptr) {
        setRotationValue(records_.rotationDial, parameters.rotationAngle, elevationOf(parameters.rotationTilt));
        repaintNow(rotationDial_);
    }
    fill();
}

TabPage::~TabPage()
{
    // A field that loses the focus while the page goes must not commit into
    // a page that is half destroyed.
    for (const SliderBinding& binding : sliders_)
        if (binding.field != nullptr)
            binding.field->removeEventFilter(this);
}

void TabPage::bindSlider(const ParameterInfo& row)
{
    auto* slider = widgetOf<QSlider>(row, 0);
    auto* field = widgetOf<QLineEdit>(row, 1);
    if (slider == nullptr || field == nullptr) {
        reportMissing(this, row, slider == nullptr ? 0 : 1);
        return;
    }
    sliders_.push_back({&row, slider, field});
    const SliderBinding binding = sliders_.back();
    // Filling the page sets values with signals blocked, so only the user
    // reaches these.
    connect(slider, &QSlider::valueChanged, this, [this, binding] { sliderMoved(binding); });
    field->installEventFilter(this);
}

void TabPage::bindCheckBox(const ParameterInfo& row)
{
    auto* box = widgetOf<QCheckBox>(row, 0);
    if (box == nullptr) {
        reportMissing(this, row, 0);
        return;
    }
    checkBoxes_.push_back({&row, {box}, nullptr});
    const ParameterInfo* parameter = &row;
    connect(box, &QCheckBox::clicked, this, [this, parameter, box] {
        byteOf(*parameter) = box->isChecked() ? 1 : 0;
        changed();
    });
}

void TabPage::bindRadios(const ParameterInfo& row)
{
    ButtonsBinding binding{&row, {}, new QButtonGroup(this)};
    const int values = int(row.maximum) + 1;
    for (int value = 0; value < values; ++value) {
        auto* radio = widgetOf<QAbstractButton>(row, value);
        if (radio == nullptr) {
            reportMissing(this, row, value);
            return;
        }
        binding.buttons.push_back(radio);
        binding.group->addButton(radio, value);
    }
    radioGroups_.push_back(binding);
    connect(binding.group, &QButtonGroup::buttonClicked, this, [this, binding] { radioClicked(binding); });
}

void TabPage::sliderMoved(const SliderBinding& binding)
{
    const std::uint8_t value = std::uint8_t(binding.slider->value());
    byteOf(*binding.row) = value;
    binding.field->setText(QString::number(value));
    changed();
}

void TabPage::commitField(const SliderBinding& binding)
{
    // The parameter keeps the low byte of what was typed; the slider shows
    // it within its range, and the field keeps the text as typed.
    const std::uint8_t value = std::uint8_t(leadingNumber(binding.field->text()) & 0xFF);
    byteOf(*binding.row) = value;
    {
        const QSignalBlocker quiet(binding.slider);
        binding.slider->setValue(value);
    }
    changed();
}

void TabPage::radioClicked(const ButtonsBinding& binding)
{
    // The last checked button in value order wins; none checked keeps the
    // value.
    for (std::size_t value = 0; value < binding.buttons.size(); ++value)
        if (binding.buttons[value]->isChecked())
            byteOf(*binding.row) = std::uint8_t(value);
    changed();
}

bool TabPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        for (const SliderBinding& binding : sliders_)
            if (binding.field == watched)
                commitField(binding);
    return QWidget::eventFilter(watched, event);
}

void TabPage::fill()
{
    const FilterParameters& parameters = this->parameters();
    for (const SliderBinding& binding : sliders_) {
        const std::uint8_t value = fieldOf<std::uint8_t>(parameters, *binding.row);
        const QSignalBlocker quiet(binding.slider);
        const int maximum = int(binding.row->maximum);
        binding.slider->setRange(0, maximum);
        binding.slider->setTickInterval(maximum / 10);
        // A page is a fifth of the range, as trackbars have always had it.
        binding.slider->setPageStep(maximum / 5);
        binding.slider->setValue(value);
        binding.field->setText(QString::number(value));
    }
    for (const ButtonsBinding& binding : checkBoxes_) {
        const std::uint8_t value = fieldOf<std::uint8_t>(parameters, *binding.row);
        // The "Use" boxes of the Addition page show any non-zero value as
        // on; the others only 1.
        const bool on = binding.row->page == Page::addition ? value != 0 : value == 1;
        binding.buttons[0]->setChecked(on);
    }
    for (const ButtonsBinding& binding : radioGroups_) {
        const std::uint8_t value = fieldOf<std::uint8_t>(parameters, *binding.row);
        // An exclusive group cannot be emptied, and a value outside the
        // group checks nothing.
        binding.group->setExclusive(false);
        for (QAbstractButton* button : binding.buttons)
            button->setChecked(false);
        if (value < binding.buttons.size())
            binding.buttons[value]->setChecked(true);
        binding.group->setExclusive(true);
    }
}

// The raised panel under the tabs that holds a page where pages have
// always lain: two pixels inside the panel's frame, whatever room the style
// gives the tab widget's stack. The Addition page is taller than the panel
// and reaches over its lower edge, as it always has, so the holder may be
// taller than the frame it draws.
class PageHolder : public QFrame {
  public:
    PageHolder(TabPage* page, QWidget& tabWidget) : tabWidget_(tabWidget), page_(page)
    {
        setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        page->setParent(this);
    }
    TabPage* page() const { return page_; }

    // The panel's frame, and where the page lies inside it, in the tab
    // widget's coordinates.
    void setPlace(QRect panel, QPoint origin)
    {
        panel_ = panel;
        origin_ = origin;
        place();
    }

  protected:
    void moveEvent(QMoveEvent*) override { place(); }
    void resizeEvent(QResizeEvent*) override { place(); }

  private:
    void place()
    {
        const QPoint at = mapTo(&tabWidget_, QPoint(0, 0));
        setFrameRect(panel_.translated(-at));
        page_->move(origin_ - at);
    }

    QWidget& tabWidget_;
    TabPage* page_;
    QRect panel_;
    QPoint origin_;
};

TabPage* pageAt(const TabPageSet& tabs, int index)
{
    const auto* holder = tabs.tabWidget != nullptr ? dynamic_cast<PageHolder*>(tabs.tabWidget->widget(index)) : nullptr;
    return holder != nullptr ? holder->page() : nullptr;
}

// Tabs as wide as the whole tab widget, shared out among them, and drawn as
// tabs over a panel of their own, as the tab control has always drawn them
// (a tab widget's tabs would take the lighter shade of its frame).
class FullWidthTabBar : public QTabBar {
  public:
    using QTabBar::QTabBar;

  protected:
    QSize sizeHint() const override
    {
        QSize size = QTabBar::sizeHint();
        if (parentWidget() != nullptr)
            size.setWidth(std::max(size.width(), parentWidget()->width()));
        return size;
    }
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override
    {
        QTabBar::initStyleOption(option, tabIndex);
        option->features &= ~QStyleOptionTab::HasFrame;
    }
};

// A tab widget whose tabs take the focus when clicked, so that a field
// being edited commits before its page is hidden.
class PageTabs : public QTabWidget {
  public:
    explicit PageTabs(QWidget* parent) : QTabWidget(parent)
    {
        setTabBar(new FullWidthTabBar(this));
        tabBar()->setFocusPolicy(Qt::StrongFocus);
        // The tabs are the one stop of the Tab key between the dialog's
        // buttons and the page.
        setFocusPolicy(Qt::NoFocus);
        // The pages' holders draw the panel under the tabs, as a frame of
        // their own, and the tabs draw no base line over it.
        setDocumentMode(true);
        tabBar()->setDrawBase(false);
        tabBar()->setExpanding(true);
    }
};

} // namespace

long long leadingNumber(const QString& text)
{
    const QString head = text.left(15);
    int at = 0;
    while (at < head.size() && (head[at] == u' ' || head[at] == u'\t'))
        ++at;
    bool negative = false;
    if (at < head.size() && (head[at] == u'-' || head[at] == u'+'))
        negative = head[at++] == u'-';
    long long number = 0;
    for (; at < head.size() && head[at] >= u'0' && head[at] <= u'9'; ++at)
        number = number * 10 + (head[at].unicode() - u'0');
    return negative ? -number : number;
}

void createTabControl(QWidget& owner, TabPageSet& tabs, const QRect& room, PageInput input)
{
    tabs.input = std::move(input);
    const int verticalUnit = DialogUnits(owner.font()).baseY() / 8;
    tabs.bitmaps = {loadBitmap(119), loadBitmap(121), loadBitmap(122), loadBitmap(123),
                    loadBitmap(124), loadBitmap(125), loadBitmap(126), loadBitmap(128)};

    auto* tabWidget = new PageTabs(&owner);
    tabWidget->setFont(owner.font());
    tabs.tabWidget = tabWidget;
    std::vector<PageHolder*> holders;
    for (std::size_t index = 0; index < pageTemplates.size(); ++index) {
        holders.push_back(new PageHolder(new TabPage(tabs, int(index)), *tabWidget));
        tabWidget->addTab(holders.back(),
                          QCoreApplication::translate("torvik::TabPages", pageTemplates[index].tabText));
    }

    // The control fills the room, a dialog unit below its top edge.
    const int header = tabWidget->tabBar()->sizeHint().height();
    constexpr int border = 2;
    QRect area = room;
    area.adjust(-border, -(header + border), border, border);
    const int down = verticalUnit - area.top();
    area.setBottom(area.bottom() - (2 * down + 10));
    area.translate(0, down);
    // The panel under the tabs, and the pages two pixels inside it.
    const QRect panel(0, header, area.width(), area.height() - header);
    const QPoint origin(border, header + border);
    int bottom = area.bottom();
    for (PageHolder* holder : holders) {
        holder->setPlace(panel, origin);
        bottom = std::max(bottom, area.top() + origin.y() + holder->page()->height() - 1);
    }
    area.setBottom(bottom);
    tabWidget->setGeometry(area);

    QObject::connect(tabWidget, &QTabWidget::currentChanged, &owner, [&tabs](int index) {
        // A control of a page now hidden keeps no hover look.
        HoverProtocol& hover = hoverProtocol();
        if (hover.hoverWindow != nullptr && !hover.hoverWindow->isVisible())
            hover.hoverWindow = nullptr;
        if (TabPage* page = pageAt(tabs, index))
            page->reload();
    });
}

TabPageSet::~TabPageSet()
{
    if (tabWidget == nullptr)
        return;
    // Nothing the tab widget says while it goes reaches this set; a field
    // that loses the focus as its page goes commits nothing.
    tabWidget->disconnect();
    const std::unique_ptr<QTabWidget> pages(tabWidget);
}

QWidget* shownPage(const TabPageSet& tabs)
{
    return tabs.tabWidget != nullptr ? pageAt(tabs, tabs.tabWidget->currentIndex()) : nullptr;
}

std::span<const PageWidget> pageWidgets(const QWidget* page)
{
    if (const auto* tabPage = dynamic_cast<const TabPage*>(page))
        return tabPage->widgets();
    return {};
}

void refreshCurrentPage(TabPageSet& tabs)
{
    if (TabPage* page = pageAt(tabs, tabs.tabWidget != nullptr ? tabs.tabWidget->currentIndex() : 0))
        page->refresh();
}

} // namespace torvik
