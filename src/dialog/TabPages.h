#pragma once

// The tab widget to the right of the preview and its five pages: "Fire",
// "Color", "Mask", "Transitions", "Addition". Each page is built once, its
// controls connected as they are made; selecting a tab reloads its page
// from the parameters as it is shown. The controls write straight into the
// parameters the pages were given and then call their one change callback
// (the dialog stores the key and renders the preview); a refresh after a
// frame change only reloads the controls and calls nobody.

#include "dialog/DialogTemplate.h"

#include "controls/PaletteEditor.h"
#include "controls/RotationRect.h"
#include "effect/FilterParameters.h"
#include "effect/ParameterTable.h"

#include <QImage>
#include <QPointer>

#include <array>
#include <functional>
#include <span>

class QTabWidget;
class QWidget;

namespace torvik {

class ColorRect;

enum class TabIndex { fire, color, mask, transitions, addition };

// The template number of each page, by tab index; a page's object name.
constexpr std::array<int, 5> pageTemplateIds{1001, 1002, 1003, 1004, 1005};

// The skins of the pages' custom controls, loaded when the dialog opens.
struct PageBitmaps {
    QImage track;      // 119, 25 x 100
    QImage thumb;      // 121, 20 x 20
    QImage faceNormal; // 122, 25 x 20
    QImage faceHover;  // 123
    QImage faceActive; // 124
    QImage label;      // 125, 125 x 20
    QImage dial;       // 126, 60 x 60
    QImage knob;       // 128, 17 x 17
};

// What the pages edit: the parameters they show, and the call that says one
// of them changed.
struct PageInput {
    FilterParameters* parameters = nullptr;
    std::function<void()> changed;
};

// The records of a dialog's custom controls, refilled each time their page
// is shown; each dialog has its own.
struct CustomControlRecords {
    PaletteEditorRecord paletteEditor;
    RotationRecord rotationDial;
    // The glow colour swatch of the Color page, repainted on refresh.
    QPointer<ColorRect> glowColorSwatch;
};

// A control a page made, against the parameter table's row it belongs to
// and which of the row's controls it is (0 the slider and 1 its field, v the
// radio for value v). Labels and group boxes name their row for their
// caption; a control of no parameter has no row.
struct PageWidget {
    const ParameterInfo* row = nullptr;
    int part = 0;
    ControlType type = ControlType::frame;
    QWidget* widget = nullptr;
};

struct TabPageSet {
    TabPageSet() = default;
    // The pages write into input's parameters and call back through it:
    // they go first, before whatever owns the set goes on to destroy them
    // as its children.
    ~TabPageSet();
    TabPageSet(const TabPageSet&) = delete;
    TabPageSet& operator=(const TabPageSet&) = delete;

    PageInput input;
    // The pages, by tab index, in the stack of this tab widget.
    QTabWidget* tabWidget = nullptr;
    PageBitmaps bitmaps;
    CustomControlRecords records;
};

// Create the tab widget in owner, over area (in owner's coordinates, the
// tabs at its top), with its five pages editing input; the first is shown.
void createTabControl(QWidget& owner, TabPageSet& tabs, const QRect& area, PageInput input);

// The page of the selected tab, or null before the tab widget exists.
QWidget* shownPage(const TabPageSet& tabs);

// The controls a page of the tab widget made, each with its row; empty for
// any other widget.
std::span<const PageWidget> pageWidgets(const QWidget* page);

// Reload the shown page's controls from the parameters.
void refreshCurrentPage(TabPageSet& tabs);

// The leading decimal number of a field's text, as the pages read it: at
// most 15 characters, leading blanks and a sign allowed, 0 when there are no
// digits.
long long leadingNumber(const QString& text);

} // namespace torvik
