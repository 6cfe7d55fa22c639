#include "dialog/TabPages.h"

#include "dialog/DialogTemplate.h"

#include "controls/ColorRect.h"
#include "controls/ControlCreation.h"
#include "effect/ParameterTable.h"
#include "resources/Bitmaps.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
    {T::radio, "maskType", 0, 13, 95, 0, 0, "In"},  {T::radio, "maskType", 1, 53, 94, 0, 0, "Out"},
    {T::radio, "maskType", 2, 98, 94, 0, 0, "Both"}, {T::radio, "maskType", 3, 147, 94, 0, 0, "Contour"},
    {T::groupBox, "flameDirection", 0, 134, 7, 60, 59},
    {T::radio, "flameDirection", 0, 160, 17}, {T::radio, "flameDirection", 1, 142, 17}, {T::radio, "flameDirection", 2, 142, 34},
    {T::radio, "flameDirection", 3, 142, 51}, {T::radio, "flameDirection", 4, 160, 53}, {T::radio, "flameDirection", 5, 177, 51},
    {T::radio, "flameDirection", 6, 177, 34}, {T::radio, "flameDirection", 7, 177, 17},
    {T::checkBox, "invert", 0, 132, 74}, {T::checkBox, "birth", 0, 168, 74},
    {T::checkBox, "useAlphaChannel", 0, 11, 70},
};

constexpr PageControl transitionsPage[] = {
    {T::groupBox, "effectType", 0, 7, 7, 66, 69},
    {T::radio, "effectType", 0, 13, 19, 0, 0, "Blend"}, {T::radio, "effectType", 1, 13, 33, 0, 0, "Page"},
    {T::radio, "effectType", 2, 13, 47, 0, 0, "Gate"}, {T::radio, "effectType", 3, 13, 61, 0, 0, "Hole"},
    {T::groupBox, "effectDirection", 0, 77, 7, 60, 59},
    {T::radio, "effectDirection", 0, 103, 17}, {T::radio, "effectDirection", 1, 85, 17}, {T::radio, "effectDirection", 2, 85, 34},
    {T::radio, "effectDirection", 3, 85, 51}, {T::radio, "effectDirection", 4, 103, 52}, {T::radio, "effectDirection", 5, 120, 51},
    {T::radio, "effectDirection", 6, 120, 34}, {T::radio, "effectDirection", 7, 120, 17},
    {T::checkBox, "useTransition", 0, 77, 70},
    {T::trackbar, "phase", 0, 13, 85, 92, 16}, {T::digitsField, "phase", 1, 110, 87, 22, 12}, {T::label, "phase", 0, 135, 89},
};

constexpr PageControl additionPage[] = {
    {T::groupBox, "", 0, 4, 3, 197, 62, "Spark"},     {T::checkBox, "useSpark", 0, 161, 3},
    {T::trackbar, "sparkDensity", 0, 7, 13, 115, 16},  {T::numberField, "sparkDensity", 1, 126, 15, 26, 12}, {T::label, "sparkDensity", 0, 155, 17},
    {T::trackbar, "sparkHeight", 0, 7, 30, 115, 16},   {T::numberField, "sparkHeight", 1, 126, 32, 26, 12},  {T::label, "sparkHeight", 0, 155, 34},
    {T::trackbar, "sparkChaos", 0, 7, 47, 115, 16},    {T::numberField, "sparkChaos", 1, 126, 49, 26, 12},   {T::label, "sparkChaos", 0, 155, 51},
    {T::groupBox, "", 0, 4, 67, 196, 48, "Glow"},      {T::checkBox, "useGlow", 0, 161, 67},
    {T::trackbar, "glowSize", 0, 7, 77, 115, 16},      {T::numberField, "glowSize", 1, 126, 79, 26, 12},     {T::label, "glowSize", 0, 155, 81},
    {T::trackbar, "glowVolume", 0, 7, 94, 115, 16},    {T::numberField, "glowVolume", 1, 126, 96, 26, 12},   {T::label, "glowVolume", 0, 155, 98},
    {T::groupBox, "", 0, 4, 116, 196, 46, "Droplet"},  {T::checkBox, "useDroplet", 0, 161, 116},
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
    {"Fire", Page::fire, 189, 123, firePage},
    {"Color", Page::color, 207, 119, colorPage},
    {"Mask", Page::mask, 201, 116, maskPage},
    {"Transitions", Page::transitions, 184, 117, transitionsPage},
    {"Addition", Page::addition, 209, 164, additionPage},
}};

// Create a page's controls, each with its row's identifier and text.
void createPageControls(QWidget* page, std::span<const PageControl> controls, const DialogUnits& units)
{
    for (const PageControl& control : controls) {
        const ParameterInfo* row = control.parameter.empty() ? nullptr : findParameter(control.parameter);
        if (!control.parameter.empty() && row == nullptr) {
            qCritical("torvik: page %s names no parameter \"%.*s\"", qPrintable(page->objectName()),
                      int(control.parameter.size()), control.parameter.data());
            continue;
        }
        int id = 0;
        std::string text = control.text;
        if (row != nullptr) {
            const bool captioned =
                control.type == T::label || control.type == T::groupBox || control.type == T::checkBox;
            if (captioned)
                text = std::string(row->label);
            if (control.type != T::label && control.type != T::groupBox)
                id = row->controls[std::size_t(control.part)];
        }
        createControl(page, {control.type, id, text.c_str(), control.x, control.y, control.width, control.height},
                      units);
    }
}

// A control a row names that its page does not have: a page and the table
// out of step, said where it shows rather than left unbound in silence.
void reportMissing(const QWidget* page, const ParameterInfo& row, int id)
{
    qCritical("torvik: page %s has no control %d for %.*s", qPrintable(page->objectName()), id, int(row.name.size()),
              row.name.data());
}

// The custom controls' identifiers, as their rows give them.
int firstControlOf(std::string_view parameter) { return findParameter(parameter)->controls[0]; }
const int paletteEditorId = firstControlOf("useCustomPalette");
const int rotationDialId = firstControlOf("rotationAngle");
const int glowColorFrameId = firstControlOf("glowColor");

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

// One page: its controls, each bound to the parameter it edits. Sliders
// are told apart from buttons of the same number by being bound to their
// own rows, so 1077 on the Transitions page is never the Drop Density
// slider.
class TabPage : public QWidget {
  public:
    TabPage(QWidget& owner, TabPageSet& tabs, int index);
    ~TabPage() override;

    void fill();
    // Reload the controls and the custom controls' records.
    void refresh();

  protected:
    bool event(QEvent* event) override;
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

    void bindSlider(const ParameterInfo& row);
    void bindCheckBox(const ParameterInfo& row);
    void bindRadios(const ParameterInfo& row);
    void sliderMoved(const SliderBinding& binding);
    void commitField(const SliderBinding& binding);
    void radioClicked(const ButtonsBinding& binding);
    void setUpColorControls();
    void setUpMaskControls();
    void readPaletteEditor();
    void readRotationDial();
    FilterParameters& parameters() const { return *tabs_.input.parameters; }
    std::uint8_t& byteOf(const ParameterInfo& row) { return fieldOf<std::uint8_t>(parameters(), row); }
    void changed() { tabs_.input.changed(); }

    TabPageSet& tabs_;
    CustomControlRecords& records_;
    std::vector<SliderBinding> sliders_;
    std::vector<ButtonsBinding> checkBoxes_;
    std::vector<ButtonsBinding> radioGroups_;
    // The page's custom controls, on the pages that have them.
    PaletteEditor* paletteEditor_ = nullptr;
    RotationRect* rotationDial_ = nullptr;
};

TabPage::TabPage(QWidget& owner, TabPageSet& tabs, int index) : QWidget(&owner), tabs_(tabs), records_(tabs.records)
{
    const PageTemplate& page = pageTemplates[std::size_t(index)];
    setObjectName(controlName(pageTemplateIds[std::size_t(index)]));
    setFont(dialogFont());
    const DialogUnits units(font());
    resize(units.size(page.width, page.height));
    createPageControls(this, page.controls, units);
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
    if (QWidget* swatchFrame = controlOf(this, glowColorFrameId))
        swatchFrame->setEnabled(false);
    if (page.page == Page::color)
        setUpColorControls();
    else if (page.page == Page::mask)
        setUpMaskControls();
}

void TabPage::setUpColorControls()
{
    const PageBitmaps& bitmaps = tabs_.bitmaps;
    if (QWidget* swatchFrame = controlOf(this, glowColorFrameId)) {
        // Inside the button's border.
        const QRect frame = swatchFrame->geometry();
        auto* swatch = new ColorRect(parameters().glowColor, this);
        swatch->setGeometry(QRect(frame.topLeft() + QPoint(2, 2), frame.bottomRight() - QPoint(3, 3)));
        swatch->show();
        records_.glowColorSwatch = swatch;
    }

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
}

void TabPage::setUpMaskControls()
{
    const PageBitmaps& bitmaps = tabs_.bitmaps;
    RotationRecord& record = records_.rotationDial;
    record.kind = 3;
    record.state = 1;
    record.x = 5;
    record.y = 5;
    record.width = 60;
    record.height = 60;
    record.id = rotationDialId;
    record.bitmapNormal = &bitmaps.dial;
    record.bitmapHover = &bitmaps.dial;
    record.bitmapKnob = &bitmaps.knob;
    record.elevation = 0.0f;
    record.knobRadius = 0.0f;
    record.angleInTurn = 0.0f;
    record.angle = 0.0f;
    rotationDial_ = createRotationControl(record, this);
    setRotationValue(record, parameters().rotationAngle, elevationOf(parameters().rotationTilt));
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

bool TabPage::event(QEvent* event)
{
    if (event->type() != CommandEvent::eventType())
        return QWidget::event(event);
    const int id = static_cast<CommandEvent*>(event)->id() & 0xFFFF;
    if (id == paletteEditorId)
        readPaletteEditor();
    else if (id == rotationDialId)
        readRotationDial();
    else if (id == glowColorFrameId)
        changed(); // the swatch has stored the colour already
    return true;
}

void TabPage::refresh()
{
    const FilterParameters& parameters = this->parameters();
    if (paletteEditor_ != nullptr) {
        repaintNow(records_.glowColorSwatch);
        fillPaletteValues(records_.paletteEditor, parameters);
        paletteEditor_->repaint();
        sendCommand(paletteEditor_, 0);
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
    auto* slider = controlOf<QSlider>(this, row.controls[0]);
    auto* field = controlOf<QLineEdit>(this, row.controls[1]);
    if (slider == nullptr || field == nullptr) {
        reportMissing(this, row, slider == nullptr ? row.controls[0] : row.controls[1]);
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
    auto* box = controlOf<QCheckBox>(this, row.controls[0]);
    if (box == nullptr) {
        reportMissing(this, row, row.controls[0]);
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
        auto* radio = controlOf<QAbstractButton>(this, row.controls[std::size_t(value)]);
        if (radio == nullptr) {
            reportMissing(this, row, row.controls[std::size_t(value)]);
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

int selectedIndex(const TabPageSet& tabs) { return tabs.tabWindow != nullptr ? tabs.tabWindow->currentIndex() : 0; }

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

    tabs.panel = new QFrame(&owner);
    tabs.panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    tabs.tabWindow = new QTabBar(&owner);
    tabs.tabWindow->setFont(owner.font());
    // Clicking a tab takes the focus, so that a field being edited commits
    // before its page goes.
    tabs.tabWindow->setFocusPolicy(Qt::StrongFocus);
    tabs.tabWindow->setDrawBase(false);
    for (const PageTemplate& page : pageTemplates)
        tabs.tabWindow->addTab(QString::fromLatin1(page.tabText));

    // The control fills the room, a dialog unit below its top edge.
    const int header = tabs.tabWindow->sizeHint().height();
    constexpr int border = 2;
    QRect area = room;
    area.adjust(-border, -(header + border), border, border);
    const int down = verticalUnit - area.top();
    area.setBottom(area.bottom() - (2 * down + 10));
    area.translate(0, down);
    tabs.pageRect = area.adjusted(border, header + border, -border, -border);

    tabs.tabWindow->setGeometry(area.left(), area.top(), area.width(), header);
    tabs.panel->setGeometry(area.left(), area.top() + header, area.width(), area.height() - header);

    QObject::connect(tabs.tabWindow, &QTabBar::currentChanged, &owner, [&tabs] { showSelectedPage(tabs); });
    showSelectedPage(tabs);
}

void showSelectedPage(TabPageSet& tabs)
{
    if (tabs.pageWindow != nullptr) {
        // Deleted at once, so that no control of the old page is found by
        // its number beside those of the new one.
        const std::unique_ptr<QWidget> old(std::exchange(tabs.pageWindow, nullptr));
        old->hide();
    }
    auto* page = new TabPage(*tabs.panel->parentWidget(), tabs, selectedIndex(tabs));
    page->move(tabs.pageRect.topLeft());
    page->fill();
    page->show();
    page->raise();
    tabs.pageWindow = page;
}

void refreshCurrentPage(TabPageSet& tabs)
{
    if (auto* page = dynamic_cast<TabPage*>(tabs.pageWindow))
        page->refresh();
}

} // namespace torvik
