#pragma once

// The tab control to the right of the preview and the one page it shows:
// "Fire", "Color", "Mask", "Transitions", "Addition". A page is built anew
// each time its tab is selected. Its controls write straight into the
// parameters it was given and then call its one change callback (the
// dialog stores the key and renders the preview); a refresh after a frame
// change only reloads the controls and calls nobody.

#include "controls/PaletteEditor.h"
#include "controls/RotationRect.h"
#include "effect/FilterParameters.h"

#include <QImage>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>

class QFrame;
class QTabBar;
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
// is made; each dialog has its own.
struct CustomControlRecords {
    PaletteEditorRecord paletteEditor;
    RotationRecord rotationDial;
    // The glow colour swatch of the shown Color page, repainted on refresh.
    QPointer<ColorRect> glowColorSwatch;
};

struct TabPageSet {
    PageInput input;
    QTabBar* tabWindow = nullptr;
    // The tab control's display area, under the tabs.
    QFrame* panel = nullptr;
    // The page shown, or null before the first one exists.
    QWidget* pageWindow = nullptr;
    // Where pages go, in the dialog's coordinates; a page keeps the size of
    // its template.
    QRect pageRect;
    PageBitmaps bitmaps;
    CustomControlRecords records;
};

// Create the tab control in owner, over area (in owner's coordinates, the
// tabs at its top), and show the first page, editing input.
void createTabControl(QWidget& owner, TabPageSet& tabs, const QRect& area, PageInput input);

// Replace the page by the one of the selected tab.
void showSelectedPage(TabPageSet& tabs);

// Reload the shown page's controls from the parameters.
void refreshCurrentPage(TabPageSet& tabs);

// The leading decimal number of a field's text, as the pages read it: at
// most 15 characters, leading blanks and a sign allowed, 0 when there are no
// digits.
long long leadingNumber(const QString& text);

} // namespace torvik
