#include "dialog/TabPages.h"

#include "dialog/DialogTemplate.h"
#include "dialog/SettingsDialog.h"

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
#include <utility>
#include <vector>

namespace torvik {
namespace {

using T = ControlType;

// clang-format off
constexpr ControlTemplate firePage[] = {
    {T::trackbar, 1086, "", 7, 7, 104, 15},   {T::digitsField, 1087, "", 115, 8, 20, 12},   {T::label, 0, "Velocity", 138, 10},
    {T::trackbar, 1088, "", 7, 25, 104, 15},  {T::digitsField, 1089, "", 115, 26, 20, 12},  {T::label, 0, "Oxygen", 138, 28},
    {T::trackbar, 1090, "", 7, 43, 104, 15},  {T::digitsField, 1091, "", 115, 44, 20, 12},  {T::label, 0, "Turbulense", 138, 46},
    {T::trackbar, 1092, "", 7, 61, 104, 15},  {T::digitsField, 1093, "", 115, 62, 20, 12},  {T::label, 0, "Amplitude", 138, 64},
    {T::trackbar, 1094, "", 7, 79, 104, 15},  {T::digitsField, 1095, "", 115, 80, 20, 12},  {T::label, 0, "Speckle", 138, 82},
    {T::trackbar, 1096, "", 7, 98, 104, 15},  {T::digitsField, 1097, "", 115, 99, 20, 12},  {T::label, 0, "Density", 138, 101},
};

constexpr ControlTemplate colorPage[] = {
    {T::trackbar, 1098, "", 7, 90, 105, 15},  {T::digitsField, 1099, "", 122, 90, 28, 12},  {T::label, 0, "Alpha", 154, 92},
    // The frame of the glow colour swatch, and its caption under it.
    {T::button, 2190, "", 151, 14, 41, 14},   {T::label, 0, "Glow Color", 151, 30},
};

constexpr ControlTemplate maskPage[] = {
    {T::groupBox, 0, "Mask Type", 4, 84, 190, 25},
    {T::radio, 1109, "In", 13, 95},  {T::radio, 1110, "Out", 53, 94},
    {T::radio, 1111, "Both", 98, 94}, {T::radio, 1064, "Contour", 147, 94},
    {T::groupBox, 0, "Flame Direction", 134, 7, 60, 59},
    {T::radio, 1101, "", 160, 17}, {T::radio, 1100, "", 142, 17}, {T::radio, 1104, "", 142, 34},
    {T::radio, 1106, "", 142, 51}, {T::radio, 1105, "", 160, 53}, {T::radio, 1107, "", 177, 51},
    {T::radio, 1103, "", 177, 34}, {T::radio, 1102, "", 177, 17},
    {T::checkBox, 1059, "Invert", 132, 74}, {T::checkBox, 1108, "Birth", 168, 74},
    {T::checkBox, 1058, "Use Alpha Chanal", 11, 70},
};

constexpr ControlTemplate transitionsPage[] = {
    {T::groupBox, 0, "Effect Type", 7, 7, 66, 69},
    {T::radio, 1178, "Blend", 13, 19}, {T::radio, 1079, "Page", 13, 33},
    {T::radio, 1080, "Gate", 13, 47}, {T::radio, 1081, "Hole", 13, 61},
    {T::groupBox, 0, "Effect Direction", 77, 7, 60, 59},
    {T::radio, 1184, "", 103, 17}, {T::radio, 1083, "", 85, 17}, {T::radio, 1090, "", 85, 34},
    {T::radio, 1187, "", 85, 51}, {T::radio, 1088, "", 103, 52}, {T::radio, 1189, "", 120, 51},
    {T::radio, 1092, "", 120, 34}, {T::radio, 1185, "", 120, 17},
    {T::checkBox, 1077, "Use Transition", 77, 70},
    {T::trackbar, 1112, "", 13, 85, 92, 16}, {T::digitsField, 1113, "", 110, 87, 22, 12}, {T::label, 0, "Phase", 135, 89},
};

constexpr ControlTemplate additionPage[] = {
    {T::groupBox, 0, "Spark", 4, 3, 197, 62},   {T::checkBox, 1082, "Use", 161, 3},
    {T::trackbar, 1065, "", 7, 13, 115, 16},  {T::numberField, 1071, "", 126, 15, 26, 12}, {T::label, 0, "Spark Density", 155, 17},
    {T::trackbar, 1066, "", 7, 30, 115, 16},  {T::numberField, 1072, "", 126, 32, 26, 12}, {T::label, 0, "Spark Height", 155, 34},
    {T::trackbar, 1067, "", 7, 47, 115, 16},  {T::numberField, 1073, "", 126, 49, 26, 12}, {T::label, 0, "Spark Chaos", 155, 51},
    {T::groupBox, 0, "Glow", 4, 67, 196, 48},   {T::checkBox, 1084, "Use", 161, 67},
    {T::trackbar, 1068, "", 7, 77, 115, 16},  {T::numberField, 1074, "", 126, 79, 26, 12}, {T::label, 0, "Glow Size", 155, 81},
    {T::trackbar, 1069, "", 7, 94, 115, 16},  {T::numberField, 1075, "", 126, 96, 26, 12}, {T::label, 0, "Glow Volume", 155, 98},
    {T::groupBox, 0, "Droplet", 4, 116, 196, 46}, {T::checkBox, 1085, "Use", 161, 116},
    {T::trackbar, 1070, "", 7, 126, 115, 16}, {T::numberField, 1076, "", 126, 128, 26, 12}, {T::label, 0, "Drop Size", 155, 130},
    {T::trackbar, 1077, "", 7, 143, 115, 16}, {T::numberField, 1078, "", 126, 145, 26, 12}, {T::label, 0, "Drop Density", 155, 147},
};
// clang-format on

struct PageTemplate {
    const char* tabText;
    Page page;
    int width;
    int height;
    std::span<const ControlTemplate> controls;
};

const std::array<PageTemplate, 5> pageTemplates{{
    {"Fire", Page::fire, 189, 123, firePage},
    {"Color", Page::color, 207, 119, colorPage},
    {"Mask", Page::mask, 201, 116, maskPage},
    {"Transitions", Page::transitions, 184, 117, transitionsPage},
    {"Addition", Page::addition, 209, 164, additionPage},
}};

// The records of the custom controls are process-wide, refilled each time
// their page is made.
PaletteEditorRecord paletteEditorRecord;
RotationRecord rotationRecord;
// The glow colour swatch of the shown Color page, repainted on refresh.
QPointer<ColorRect> glowColorSwatch;

constexpr int paletteEditorId = 1001;
constexpr int rotationDialId = 1002;
constexpr int glowColorFrameId = 2190;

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
    TabPage(SettingsDialog& dialog, int index);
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
    std::uint8_t& byteOf(const ParameterInfo& row) { return fieldOf<std::uint8_t>(dialog_.parameters(), row); }

    SettingsDialog& dialog_;
    std::vector<SliderBinding> sliders_;
    std::vector<ButtonsBinding> checkBoxes_;
    std::vector<ButtonsBinding> radioGroups_;
    // The page's custom controls, on the pages that have them.
    PaletteEditor* paletteEditor_ = nullptr;
    RotationRect* rotationDial_ = nullptr;
};

TabPage::TabPage(SettingsDialog& dialog, int index) : QWidget(&dialog), dialog_(dialog)
{
    const PageTemplate& page = pageTemplates[std::size_t(index)];
    setObjectName(controlName(pageTemplateIds[std::size_t(index)]));
    setFont(dialogFont());
    const DialogUnits units(font());
    resize(units.size(page.width, page.height));
    createControls(this, page.controls, units);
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
    const PageBitmaps& bitmaps = dialog_.tabs().bitmaps;
    if (QWidget* swatchFrame = controlOf(this, glowColorFrameId)) {
        // Inside the button's border.
        const QRect frame = swatchFrame->geometry();
        auto* swatch = new ColorRect(dialog_.parameters().glowColor, this);
        swatch->setGeometry(QRect(frame.topLeft() + QPoint(2, 2), frame.bottomRight() - QPoint(3, 3)));
        swatch->show();
        glowColorSwatch = swatch;
    }

    PaletteEditorRecord& record = paletteEditorRecord;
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
    fillPaletteValues(record, dialog_.parameters());
    paletteEditor_ = createPaletteEditor(record, this);
}

void TabPage::setUpMaskControls()
{
    const PageBitmaps& bitmaps = dialog_.tabs().bitmaps;
    RotationRecord& record = rotationRecord;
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
    const FilterParameters& parameters = dialog_.parameters();
    setRotationValue(record, parameters.rotationAngle, elevationOf(parameters.rotationTilt));
}

void TabPage::readPaletteEditor()
{
    FilterParameters& parameters = dialog_.parameters();
    PaletteEditorRecord& record = paletteEditorRecord;
    parameters.useCustomPalette = record.useToggle.state == controlState::active ? 1 : 0;
    for (int stop = 0; stop < 4; ++stop) {
        parameters.paletteStops[std::size_t(stop)] = std::uint8_t(stopSlider(record, stop).value);
        parameters.paletteColors[std::size_t(stop)] = colorSwatch(record, stop).color;
    }
    dialog_.parameterChanged();
}

void TabPage::readRotationDial()
{
    FilterParameters& parameters = dialog_.parameters();
    parameters.rotationTilt = (1.0f - rotationRecord.elevation / 90.0f) * 255.0f;
    parameters.rotationAngle = rotationRecord.angle;
    dialog_.parameterChanged();
}

bool TabPage::event(QEvent* event)
{
    if (event->type() != CommandEvent::eventType())
        return QWidget::event(event);
    switch (static_cast<CommandEvent*>(event)->id() & 0xFFFF) {
    case paletteEditorId:
        readPaletteEditor();
        break;
    case rotationDialId:
        readRotationDial();
        break;
    case glowColorFrameId:
        // The swatch has stored the colour already.
        dialog_.parameterChanged();
        break;
    default:
        break;
    }
    return true;
}

void TabPage::refresh()
{
    const FilterParameters& parameters = dialog_.parameters();
    if (paletteEditor_ != nullptr) {
        repaintNow(glowColorSwatch);
        fillPaletteValues(paletteEditorRecord, parameters);
        paletteEditor_->repaint();
        sendCommand(paletteEditor_, 0);
    }
    if (rotationDial_ != nullptr) {
        setRotationValue(rotationRecord, parameters.rotationAngle, elevationOf(parameters.rotationTilt));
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
    if (slider == nullptr || field == nullptr)
        return;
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
    if (box == nullptr)
        return;
    checkBoxes_.push_back({&row, {box}, nullptr});
    const ParameterInfo* parameter = &row;
    connect(box, &QCheckBox::clicked, this, [this, parameter, box] {
        byteOf(*parameter) = box->isChecked() ? 1 : 0;
        dialog_.parameterChanged();
    });
}

void TabPage::bindRadios(const ParameterInfo& row)
{
    ButtonsBinding binding{&row, {}, new QButtonGroup(this)};
    const int values = int(row.maximum) + 1;
    for (int value = 0; value < values; ++value) {
        auto* radio = controlOf<QAbstractButton>(this, row.controls[std::size_t(value)]);
        if (radio == nullptr)
            return;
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
    dialog_.parameterChanged();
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
    dialog_.parameterChanged();
}

void TabPage::radioClicked(const ButtonsBinding& binding)
{
    // The last checked button in value order wins; none checked keeps the
    // value.
    for (std::size_t value = 0; value < binding.buttons.size(); ++value)
        if (binding.buttons[value]->isChecked())
            byteOf(*binding.row) = std::uint8_t(value);
    dialog_.parameterChanged();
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
    const FilterParameters& parameters = dialog_.parameters();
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

int selectedIndex(const SettingsDialog& dialog)
{
    const TabPageSet& tabs = dialog.tabs();
    return tabs.tabWindow != nullptr ? tabs.tabWindow->currentIndex() : 0;
}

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

void createTabControl(SettingsDialog& dialog)
{
    TabPageSet& tabs = dialog.tabs();
    const int verticalUnit = dialog.units().baseY() / 8;
    tabs.bitmaps = {loadBitmap(119), loadBitmap(121), loadBitmap(122), loadBitmap(123),
                    loadBitmap(124), loadBitmap(125), loadBitmap(126), loadBitmap(128)};

    tabs.panel = new QFrame(&dialog);
    tabs.panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    tabs.tabWindow = new QTabBar(&dialog);
    tabs.tabWindow->setFont(dialog.font());
    // Clicking a tab takes the focus, so that a field being edited commits
    // before its page goes.
    tabs.tabWindow->setFocusPolicy(Qt::StrongFocus);
    tabs.tabWindow->setDrawBase(false);
    for (const PageTemplate& page : pageTemplates)
        tabs.tabWindow->addTab(QString::fromLatin1(page.tabText));

    // The control fills the room right of the preview, down to the buttons
    // at the bottom, a dialog unit below the top edge.
    const int header = tabs.tabWindow->sizeHint().height();
    constexpr int border = 2;
    const QWidget* cancel = controlOf(&dialog, settingsControl::cancel);
    QRect area(QPoint(dialog.previewRect().x() + dialog.previewRect().width() + 20, 0),
               QPoint(dialog.width() - 20, cancel != nullptr ? cancel->y() : dialog.height()));
    area.adjust(-border, -(header + border), border, border);
    const int down = verticalUnit - area.top();
    area.setBottom(area.bottom() - (2 * down + 10));
    area.translate(0, down);
    tabs.pageRect = area.adjusted(border, header + border, -border, -border);

    tabs.tabWindow->setGeometry(area.left(), area.top(), area.width(), header);
    tabs.panel->setGeometry(area.left(), area.top() + header, area.width(), area.height() - header);

    QObject::connect(tabs.tabWindow, &QTabBar::currentChanged, &dialog, [&dialog] { showSelectedPage(dialog); });
    showSelectedPage(dialog);
}

void showSelectedPage(SettingsDialog& dialog)
{
    TabPageSet& tabs = dialog.tabs();
    if (tabs.pageWindow != nullptr) {
        // Deleted at once, so that no control of the old page is found by
        // its number beside those of the new one.
        const std::unique_ptr<QWidget> old(std::exchange(tabs.pageWindow, nullptr));
        old->hide();
    }
    auto* page = new TabPage(dialog, selectedIndex(dialog));
    page->move(tabs.pageRect.topLeft());
    page->fill();
    page->show();
    page->raise();
    tabs.pageWindow = page;
}

void refreshCurrentPage(SettingsDialog& dialog)
{
    if (auto* page = dynamic_cast<TabPage*>(dialog.tabs().pageWindow))
        page->refresh();
}

} // namespace torvik
