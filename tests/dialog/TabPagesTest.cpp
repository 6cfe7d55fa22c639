// The five tab pages: what they show, what each control edits, and that a
// refresh only shows.

#include "DialogHost.h"

#include "effect/ParameterTable.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace torvik {
namespace {

using testing::click;
using testing::DialogHost;
using testing::keyFrames;
using testing::pageControl;
using testing::showTab;
using testing::typeAndLeave;

// Looks up by id on the page being shown, which matters because the same id is used on more than
// one page.
bool checked(const SettingsDialog& dialog, int id) { return pageControl<QAbstractButton>(dialog, id)->isChecked(); }

int sliderValue(const SettingsDialog& dialog, int id) { return pageControl<QSlider>(dialog, id)->value(); }

QString fieldText(const SettingsDialog& dialog, int id) { return pageControl<QLineEdit>(dialog, id)->text(); }

TEST(TabPages, FivePagesBuiltOnceAndShownOneAtATime)
{
    DialogHost host(100);
    auto dialog = host.open();
    QTabWidget* tabs = dialog->tabs().tabWidget;
    // Expects five tabs in the order Fire, Color, Mask, Transitions, Addition. The fire page,
    // named 1001, is shown first.
    ASSERT_EQ(tabs->count(), 5);
    const char* texts[] = {"Fire", "Color", "Mask", "Transitions", "Addition"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tabs->tabText(i), texts[i]);
    EXPECT_EQ(shownPage(dialog->tabs())->objectName(), "1001");

    // A QPointer becomes null if its page is deleted. The check at the end therefore fails if the
    // page was rebuilt rather than kept.
    QPointer<QWidget> firePage = shownPage(dialog->tabs());
    for (int i : {2, 4, 0}) {
        tabs->setCurrentIndex(i);
        const QWidget* shown = shownPage(dialog->tabs());
        // Each page is named after its template id. Only the selected tab's page may be visible.
        EXPECT_EQ(shown->objectName(), QString::number(pageTemplateIds[std::size_t(i)]));
        for (int page = 0; page < 5; ++page)
            EXPECT_EQ(tabs->widget(page)->isVisible(), page == i) << page;
    }
    EXPECT_EQ(shownPage(dialog->tabs()), firePage.data()) << "the page shown again is the one built first";
    // The page lies at the top left of the tab widget's display area, inside
    // its frame, right of the preview, at the size of its template.
    const QWidget* page = shownPage(dialog->tabs());
    // The page sits 2 pixels inside the frame, below the tab bar.
    EXPECT_EQ(page->mapTo(tabs, QPoint(0, 0)), QPoint(2, tabs->tabBar()->height() + 2));
    EXPECT_EQ(page->size(), dialog->units().size(189, 123));
    // The page's left edge must lie more than 20 pixels to the right of the preview's right edge.
    EXPECT_GT(page->mapTo(dialog.get(), QPoint(0, 0)).x(), dialog->previewRect().right() + 20);
}

// A page hidden while the frame moves shows the new frame's values when its
// tab is selected again, without storing a key.
TEST(TabPages, APageShownAgainShowsTheFrameMovedToMeanwhile)
{
    DialogHost host(100);
    FilterParameters parameters = defaultParameters();
    KeyTrack track = makeTrack(parameters);
    // The frame-0 key keeps the defaults: velocity 50 and phase 50. The key at 100 has velocity 90
    // and phase 200.
    parameters.velocity = 90;
    parameters.phase = 200;
    setKey(track, 100, parameters);
    host.useSettings(track);
    auto dialog = host.open();
    showTab(*dialog, TabIndex::transitions);
    showTab(*dialog, TabIndex::fire);
    dialog->goToFrame(100);
    EXPECT_EQ(sliderValue(*dialog, 1086), 90);
    // The transitions page was hidden while the frame moved to 100. Showing it again must show
    // phase 200 on both slider 1112 and field 1113.
    showTab(*dialog, TabIndex::transitions);
    EXPECT_EQ(sliderValue(*dialog, 1112), 200);
    EXPECT_EQ(fieldText(*dialog, 1113), "200");
    dialog->goToFrame(0);
    showTab(*dialog, TabIndex::fire);
    EXPECT_EQ(sliderValue(*dialog, 1086), 50);
    EXPECT_EQ(fieldText(*dialog, 1087), "50");
    // Neither refresh stored a key, so the keys are still only at 0 and 100.
    EXPECT_EQ(keyFrames(dialog->track()), (std::vector<std::int32_t>{0, 100}));
}

// A dialog destroyed while still open, with an edit typed into a page's
// field: the pages go before the parameters and the callback they write
// into, so the field's losing the focus as the window goes commits nothing
// into a dialog half destroyed.
TEST(TabPages, ADialogDestroyedWhileAFieldIsEditedCommitsNothing)
{
    DialogHost host(100);
    auto dialog = host.open();
    QLineEdit* field = testing::pageControl<QLineEdit>(*dialog, 1087);
    // Typing "7" with the focus in the velocity field leaves an edit that is not committed.
    // Destroying the dialog then takes the focus away from it.
    field->setFocus();
    QTest::keyClicks(field, "7");
    const KeyTrack stored = host.settingsTrack();
    const int renders = host.renders;
    dialog.reset();
    // Neither the handle's track nor the render count may change as the dialog goes.
    EXPECT_EQ(host.settingsTrack(), stored);
    EXPECT_EQ(host.renders, renders);
}

// Every row of the parameter table finds its controls on its page, of the
// kind its row says, and its label as the caption of a label, group box or
// check box there.
TEST(TabPages, EveryParameterFindsItsControlsAndLabelOnItsPage)
{
    DialogHost host(100);
    auto dialog = host.open();
    for (const ParameterInfo& row : parameterTable()) {
        SCOPED_TRACE(std::string(row.name));
        showTab(*dialog, TabIndex(int(row.page)));
        const QWidget* page = shownPage(dialog->tabs());
        ASSERT_NE(page, nullptr);
        // inherits walks the control's class chain by name, so subclasses of the named Qt class
        // also pass.
        auto has = [page](int id, const char* type) {
            const QWidget* control = testing::controlOnPage(page, id);
            return control != nullptr && control->inherits(type);
        };
        switch (row.control) {
        case ControlKind::slider:
            EXPECT_TRUE(has(row.controls[0], "QSlider")) << row.controls[0];
            EXPECT_TRUE(has(row.controls[1], "QLineEdit")) << row.controls[1];
            break;
        case ControlKind::checkBox:
            EXPECT_TRUE(has(row.controls[0], "QCheckBox")) << row.controls[0];
            break;
        case ControlKind::radios:
            // One radio button per value, from 0 to the row's maximum, taken in the row's order of
            // controls.
            for (int value = 0; value <= int(row.maximum); ++value)
                EXPECT_TRUE(has(row.controls[std::size_t(value)], "QRadioButton")) << value;
            break;
        case ControlKind::colourSwatch:
            EXPECT_TRUE(has(row.controls[0], "QPushButton")) << row.controls[0];
            break;
        case ControlKind::paletteEditor:
        case ControlKind::rotationDial:
            // Palette editors and rotation dials only need to exist as some kind of widget.
            EXPECT_TRUE(has(row.controls[0], "QWidget")) << row.controls[0];
            break;
        }
        if (row.label.empty())
            continue;
        const QString label = QString::fromUtf8(row.label.data(), qsizetype(row.label.size()));
        int captions = 0;
        // A caption counts only if its text matches the row's label exactly. It may be on a label,
        // a group box title or any button.
        for (const QWidget* child : page->findChildren<QWidget*>()) {
            const auto* text = qobject_cast<const QLabel*>(child);
            const auto* box = qobject_cast<const QGroupBox*>(child);
            const auto* button = qobject_cast<const QAbstractButton*>(child);
            if ((text != nullptr && text->text() == label) || (box != nullptr && box->title() == label) ||
                (button != nullptr && button->text() == label))
                ++captions;
        }
        EXPECT_GE(captions, 1) << label.toStdString();
    }
}

TEST(TabPages, DefaultsAsEachPageShowsThem)
{
    DialogHost host(100);
    auto dialog = host.open();

    // Each fire slider has its field at the next id, showing the same number.
    const std::pair<int, int> fire[] = {{1086, 50}, {1088, 10}, {1090, 100}, {1092, 100}, {1094, 14}, {1096, 20}};
    for (auto [slider, value] : fire) {
        EXPECT_EQ(sliderValue(*dialog, slider), value) << slider;
        EXPECT_EQ(fieldText(*dialog, slider + 1), QString::number(value)) << slider;
    }
    EXPECT_EQ(pageControl<QSlider>(*dialog, 1086)->maximum(), 100);
    EXPECT_EQ(pageControl<QSlider>(*dialog, 1086)->tickInterval(), 10);
    EXPECT_EQ(pageControl<QSlider>(*dialog, 1088)->maximum(), 255);
    EXPECT_EQ(pageControl<QSlider>(*dialog, 1088)->tickInterval(), 25);

    showTab(*dialog, TabIndex::color);
    EXPECT_EQ(sliderValue(*dialog, 1098), 250);
    EXPECT_EQ(fieldText(*dialog, 1099), "250");
    EXPECT_FALSE(pageControl(*dialog, 2190)->isEnabled());

    showTab(*dialog, TabIndex::mask);
    // These four are the mask-type radios for values 0 to 3. By default 1111, value 2, is checked.
    for (int id : {1109, 1110, 1111, 1064})
        EXPECT_EQ(checked(*dialog, id), id == 1111) << id;
    // These are the eight flame-direction radios for values 0 to 7 in this order. The default 1101
    // is value 0, and 1102 is value 7.
    for (int id : {1101, 1100, 1104, 1106, 1105, 1107, 1103, 1102})
        EXPECT_EQ(checked(*dialog, id), id == 1101) << id;
    EXPECT_FALSE(checked(*dialog, 1059));
    EXPECT_FALSE(checked(*dialog, 1108));
    EXPECT_TRUE(checked(*dialog, 1058));
    EXPECT_EQ(pageControl<QCheckBox>(*dialog, 1058)->text(), "Use Alpha Chanal");

    showTab(*dialog, TabIndex::transitions);
    for (int id : {1178, 1079, 1080, 1081})
        EXPECT_EQ(checked(*dialog, id), id == 1178) << id;
    // On the transitions page, 1090 and 1088 are effect-direction radios, not the fire page's
    // sliders with the same ids.
    for (int id : {1184, 1083, 1090, 1187, 1088, 1189, 1092, 1185})
        EXPECT_EQ(checked(*dialog, id), id == 1184) << id;
    EXPECT_FALSE(checked(*dialog, 1077));
    EXPECT_EQ(sliderValue(*dialog, 1112), 50);
    EXPECT_EQ(fieldText(*dialog, 1113), "50");

    showTab(*dialog, TabIndex::addition);
    for (int id : {1082, 1084, 1085})
        EXPECT_FALSE(checked(*dialog, id)) << id;
    const std::pair<int, int> addition[] = {{1065, 20},  {1066, 200}, {1067, 50}, {1068, 30},
                                            {1069, 200}, {1070, 50},  {1077, 50}};
    for (auto [slider, value] : addition)
        EXPECT_EQ(sliderValue(*dialog, slider), value) << slider;
    // Field 1078 belongs with the drop-density slider, 1077.
    EXPECT_EQ(fieldText(*dialog, 1078), "50");
}

TEST(TabPages, ADigitsFieldKeepsTheLowByteAndItsText)
{
    struct Case {
        const char* typed;
        std::uint8_t stored;
        int slider;
    };
    // Velocity ranges 0..100: the slider shows its end for more.
    const Case cases[] = {{"300", 44, 44}, {"150", 150, 100}, {"20", 20, 20}, {"", 0, 0}};
    DialogHost host(100);
    auto dialog = host.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeAndLeave(*dialog, pageControl<QLineEdit>(*dialog, 1087), c.typed);
        EXPECT_EQ(dialog->parameters().velocity, c.stored);
        EXPECT_EQ(sliderValue(*dialog, 1086), c.slider);
        // The field keeps exactly what was typed, even when the stored byte differs from it.
        EXPECT_EQ(fieldText(*dialog, 1087), c.typed);
        FilterParameters key;
        evaluateAt(0, dialog->track(), key);
        EXPECT_EQ(key.velocity, c.stored);
    }
}

TEST(TabPages, AnAdditionFieldCommitsItsLeadingNumber)
{
    struct Case {
        const char* typed;
        std::uint8_t stored;
    };
    // Only the leading number is read, and its low byte is kept. "  -1" stores 255, "+300" stores
    // 44, and "12 34" stores 12.
    const Case cases[] = {{"37abc", 37}, {"abc", 0}, {"", 0}, {"  -1", 255}, {"+300", 44}, {"12 34", 12}};
    DialogHost host(100);
    auto dialog = host.open();
    showTab(*dialog, TabIndex::addition);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeAndLeave(*dialog, pageControl<QLineEdit>(*dialog, 1071), c.typed);
        EXPECT_EQ(dialog->parameters().sparkDensity, c.stored);
        EXPECT_EQ(fieldText(*dialog, 1071), c.typed);
    }
}

TEST(TabPages, LeadingNumberReadsAtMostFifteenCharacters)
{
    // Only the first 15 characters are read, giving 123456789012345. Leading tabs and spaces are
    // skipped, and a lone minus sign gives 0.
    EXPECT_EQ(leadingNumber("1234567890123456789"), 123456789012345LL);
    EXPECT_EQ(leadingNumber(" \t42x"), 42);
    EXPECT_EQ(leadingNumber("-"), 0);
}

TEST(TabPages, ASliderMoveStoresItsValueAndAKey)
{
    DialogHost host(100);
    auto dialog = host.open();
    dialog->goToFrame(30);
    QSlider* oxygen = pageControl<QSlider>(*dialog, 1088);
    oxygen->setFocus();
    // One step right moves oxygen from its default of 10 to 11. The slider move writes field 1089
    // and adds a key at frame 30.
    QTest::keyClick(oxygen, Qt::Key_Right);
    EXPECT_EQ(dialog->parameters().oxygen, 11);
    EXPECT_EQ(fieldText(*dialog, 1089), "11");
    EXPECT_TRUE(hasKey(dialog->track(), 30));
}

TEST(TabPages, TheSameNumberOnTwoPagesEditsEachPagesOwnParameter)
{
    DialogHost host(100);
    auto dialog = host.open();
    const FilterParameters before = dialog->parameters();

    showTab(*dialog, TabIndex::transitions);
    // On the transitions page, 1077 is the use-transition box. On the addition page it is the
    // drop-density slider, so each edit must leave the other parameter as it was.
    click(pageControl(*dialog, 1077));
    EXPECT_EQ(dialog->parameters().useTransition, 1);
    EXPECT_EQ(dialog->parameters().dropDensity, before.dropDensity);
    // On the transitions page, 1090 is the effect-direction radio for value 2. Checking it
    // unchecks 1184 in the same group and leaves the fire page's turbulence alone.
    click(pageControl(*dialog, 1090));
    EXPECT_EQ(dialog->parameters().effectDirection, 2);
    EXPECT_EQ(dialog->parameters().turbulence, before.turbulence);
    EXPECT_FALSE(checked(*dialog, 1184));

    showTab(*dialog, TabIndex::addition);
    QSlider* dropDensity = pageControl<QSlider>(*dialog, 1077);
    dropDensity->setFocus();
    QTest::keyClick(dropDensity, Qt::Key_Right);
    EXPECT_EQ(dialog->parameters().dropDensity, before.dropDensity + 1);
    EXPECT_EQ(dialog->parameters().useTransition, 1);

    showTab(*dialog, TabIndex::fire);
    QSlider* turbulence = pageControl<QSlider>(*dialog, 1090);
    turbulence->setFocus();
    QTest::keyClick(turbulence, Qt::Key_Left);
    EXPECT_EQ(dialog->parameters().turbulence, before.turbulence - 1);
    EXPECT_EQ(dialog->parameters().effectDirection, 2);
}

TEST(TabPages, CheckBoxesAndRadiosStoreTheirValues)
{
    DialogHost host(100);
    auto dialog = host.open();
    showTab(*dialog, TabIndex::mask);
    click(pageControl(*dialog, 1059));
    EXPECT_EQ(dialog->parameters().invert, 1);
    click(pageControl(*dialog, 1058));
    EXPECT_EQ(dialog->parameters().useAlphaChannel, 0);
    // Radio 1064 is mask type 3. Since the radios form one group, checking it unchecks the default
    // 1111.
    click(pageControl(*dialog, 1064));
    EXPECT_EQ(dialog->parameters().maskType, 3);
    EXPECT_FALSE(checked(*dialog, 1111));
    click(pageControl(*dialog, 1102));
    EXPECT_EQ(dialog->parameters().flameDirection, 7);

    showTab(*dialog, TabIndex::addition);
    click(pageControl(*dialog, 1084));
    EXPECT_EQ(dialog->parameters().useGlow, 1);
    showTab(*dialog, TabIndex::transitions);
    // In the effect-type group, 1178, 1079, 1080 and 1081 stand for values 0 to 3.
    click(pageControl(*dialog, 1081));
    EXPECT_EQ(dialog->parameters().effectType, 3);
}

TEST(TabPages, AValueOutsideAGroupChecksNoneUntilOneIsTouched)
{
    DialogHost host(100);
    FilterParameters parameters = defaultParameters();
    // 4 and 9 lie past the last radio of their groups, so no radio matches either value.
    parameters.maskType = 4;
    parameters.effectType = 9;
    host.useSettings(makeTrack(parameters));
    auto dialog = host.open();
    showTab(*dialog, TabIndex::mask);
    for (int id : {1109, 1110, 1111, 1064})
        EXPECT_FALSE(checked(*dialog, id)) << id;
    // Touching a radio stores its own value, here 1 for 1110, no matter what the stored value was
    // before.
    click(pageControl(*dialog, 1110));
    EXPECT_EQ(dialog->parameters().maskType, 1);

    showTab(*dialog, TabIndex::transitions);
    for (int id : {1178, 1079, 1080, 1081})
        EXPECT_FALSE(checked(*dialog, id)) << id;
}

TEST(TabPages, UseBoxesShowAnyNonZeroValueAsOn)
{
    DialogHost host(100);
    FilterParameters parameters = defaultParameters();
    parameters.useSpark = 2;
    parameters.invert = 2;
    host.useSettings(makeTrack(parameters));
    auto dialog = host.open();
    showTab(*dialog, TabIndex::addition);
    // The use-spark box shows the stored value 2 as checked. The invert box is expected unchecked
    // at the same value.
    EXPECT_TRUE(checked(*dialog, 1082));
    showTab(*dialog, TabIndex::mask);
    EXPECT_FALSE(checked(*dialog, 1059));
}

TEST(TabPages, ARefreshAfterAFrameMoveShowsTheFrameAndStoresNoKey)
{
    DialogHost host(100);
    FilterParameters parameters = defaultParameters();
    KeyTrack track = makeTrack(parameters);
    parameters.velocity = 100;
    parameters.phase = 250;
    parameters.useSpark = 1;
    setKey(track, 100, parameters);
    host.useSettings(track);
    auto dialog = host.open();
    // The frame moves on both the fire and the transitions pages. Each page refreshes while it is
    // shown and must still not store any key.
    for (TabIndex tab : {TabIndex::fire, TabIndex::transitions}) {
        showTab(*dialog, tab);
        dialog->goToFrame(0);
        dialog->goToFrame(50);
    }
    // Phase at frame 50 is halfway between 50 and 250, which gives 150.
    EXPECT_EQ(sliderValue(*dialog, 1112), 150);
    EXPECT_EQ(fieldText(*dialog, 1113), "150");
    showTab(*dialog, TabIndex::fire);
    dialog->goToFrame(25);
    // Velocity at frame 25 is 50 + 50 × 25 / 100 = 62.5, which shows as 63.
    EXPECT_EQ(sliderValue(*dialog, 1086), 63);
    EXPECT_EQ(fieldText(*dialog, 1087), "63");
    showTab(*dialog, TabIndex::addition);
    dialog->goToFrame(100);
    EXPECT_TRUE(checked(*dialog, 1082));
    // The only change to the track is the dialog frame, stored as a positive 100 by the last
    // preview. No key was added.
    KeyTrack expected = track;
    expected.setDialogFrame(100);
    EXPECT_EQ(dialog->track(), expected);
}

} // namespace
} // namespace torvik
