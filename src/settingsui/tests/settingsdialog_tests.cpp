/*
 * Drives the settings dialog through its widgets and checks what reaches the property owner and
 * the profile. A typical test fills an IPropertiesOwner with the program or document properties
 * and calls the fixture's Run, whose first callback works on the open dialog. Where a second
 * callback is given, it fetches control pointers that the first one uses, so it has to run before
 * it. Values move from widget to working copy to stored value, and Cancel drops what Apply or OK
 * has not stored. Hooks, providers and runners set here are global and are taken back by the test
 * that set them.
 */
#include "settingsui/dialogpropertiesmanager.h"

#include "framework/controls/sliderctrl.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/commondialogs.h"
#include "framework/windows/qmqtaction.h"
#include "resources/instrumenttemplates.h"
#include "settings/propertiesowner.h"
#include "settings/propertyitem.h"
#include "settings/propertymap.h"
#include "settings/propertypagebuilder.h"
#include "settings/settingsregistration.h"
#include "settingsdialogfixture.h"
#include "settingsui/languagemanager.h"
#include "settingsui/pages/colorpage.h"
#include "settingsui/pages/uipage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

using SettingsDialogTest = test::SettingsDialogFixture;

// The ids stand in the order of the dialog's rows, so position 2 here is row 2 there. Pages 53002,
// 53001 and 54019 occur in both lists, while 53017 is a document page only, which makes it a start
// page the program dialog does not have.
const std::vector<UINT> kSettingsProgramPages
    = { 50002, 50028, 50000, 50001, 50005, 50020, 50004, 50037, 64778, 54008, 53002, 53001, 54019 };
const std::vector<UINT> kSettingsDocumentPages = { 54005, 53002, 53001, 54019, 53017 };

// A page id is also the id of its title in the string resources, and the window titles are found
// the same way: 54017 gives "Program Preferences". The resource text is read as UTF-8.
QString SettingsTitle(UINT nId)
{
    CString text;
    text.LoadString(nId);
    return QString::fromUtf8(text.GetString());
}

// The dialog's own widgets, by their object names.
struct SettingsFormWidgets
{
    QListWidget* listWidget;
    QLabel* label;
    QStackedWidget* stackedWidget;
    QDialogButtonBox* buttonBox;
};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A missing widget is
// therefore reported here, but the caller still gets the struct with a null member.
std::unique_ptr<SettingsFormWidgets> SettingsForm(CDialogPropertiesManager& dialog)
{
    QWidget* pWindow = dialog.GetSafeHwnd();
    auto pForm = std::make_unique<SettingsFormWidgets>(
        SettingsFormWidgets { pWindow->findChild<QListWidget*>("listWidget"),
            pWindow->findChild<QLabel*>("label"), pWindow->findChild<QStackedWidget*>("stackedWidget"),
            pWindow->findChild<QDialogButtonBox*>("buttonBox") });
    EXPECT_TRUE(pForm->listWidget && pForm->label && pForm->stackedWidget && pForm->buttonBox);
    return pForm;
}

// The struct from SettingsForm dies at the end of the statement, but the button belongs to the
// dialog's button box, so the pointer is good while the dialog lives. It is null when the box has
// no such button.
QPushButton* SettingsBoxButton(CDialogPropertiesManager& dialog, QDialogButtonBox::StandardButton which)
{
    return SettingsForm(dialog)->buttonBox->button(which);
}

// Restores the colour dialog's test hook when the test ends.
struct SettingsColorHookScope
{
    // SetCommonDialogTestHook hands back the hook it replaces. Keeping that one, rather than
    // clearing the hook at the end, lets scopes nest.
    explicit SettingsColorHookScope(CommonDialogTestHook hook)
        : previous(SetCommonDialogTestHook(std::move(hook)))
    {
    }
    ~SettingsColorHookScope() { SetCommonDialogTestHook(previous); }
    CommonDialogTestHook previous;
};

// One start of the dialog: nStartPage is the page asked for, with -1 for no wish, and
// nExpectedPage is the page that must then be showing.
struct SettingsPageCase
{
    const char* label;
    bool bDocument;
    int nStartPage;
    UINT nExpectedPage;
};

// gtest finds this overload by argument-dependent lookup and prints the label instead of the bytes
// of the struct.
void PrintTo(const SettingsPageCase& c, std::ostream* pStream)
{
    *pStream << c.label;
}

// The fixture has no parameter of its own, so the parameter interface is mixed in beside it.
class SettingsDialogPageTest : public SettingsDialogTest,
                               public ::testing::WithParamInterface<SettingsPageCase>
{
};

// Three things must agree for the page showing: the selected row, the title label and the widget
// on top of the stack. They are checked for the start page and again after another row is chosen.
TEST_P(SettingsDialogPageTest, ListsTheMapsPagesAndOpensOnTheStartPage)
{
    const SettingsPageCase& param = GetParam();
    IPropertiesOwner owner;
    if (param.bDocument)
        RegisterDocumentProperties(owner);
    else
        RegisterSettings(owner);
    const std::vector<UINT>& pages = param.bDocument ? kSettingsDocumentPages : kSettingsProgramPages;

    Run(owner, param.bDocument, param.nStartPage, [&](CDialogPropertiesManager& dialog) {
        const auto pForm = SettingsForm(dialog);
        // Fatal, because item() returns null for a row that does not exist and the loop below
        // dereferences it.
        ASSERT_EQ(pForm->listWidget->count(), int(pages.size()));
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pForm->listWidget->item(int(i))->text(), SettingsTitle(pages[i])) << i;
        EXPECT_EQ(pForm->listWidget->currentItem()->text(), SettingsTitle(param.nExpectedPage));
        EXPECT_EQ(pForm->label->text(), SettingsTitle(param.nExpectedPage));
        EXPECT_EQ(pForm->stackedWidget->currentWidget(), dialog.GetPageWidget(param.nExpectedPage));
        EXPECT_EQ(dialog.GetDialogWidget()->windowTitle(), SettingsTitle(param.bDocument ? 54016 : 54017));

        // Choosing another row shows its page under its title.
        pForm->listWidget->setCurrentRow(2);
        EXPECT_EQ(pForm->label->text(), SettingsTitle(pages[2]));
        EXPECT_EQ(pForm->stackedWidget->currentWidget(), dialog.GetPageWidget(pages[2]));
    });
}

// A start page that the map does not hold falls back to the first row: 99999 is no page at all,
// and 53017 belongs to documents, so the program dialog opens on 50002 in both cases, just as with
// -1.
INSTANTIATE_TEST_SUITE_P(Pages, SettingsDialogPageTest,
    ::testing::Values(SettingsPageCase { "ProgramFirst", false, -1, 50002 },
        SettingsPageCase { "ProgramAutosave", false, 50020, 50020 },
        SettingsPageCase { "ProgramUnknownStart", false, 99999, 50002 },
        SettingsPageCase { "ProgramPageNotInMap", false, 53017, 50002 },
        SettingsPageCase { "DocumentFirst", true, -1, 54005 },
        SettingsPageCase { "DocumentPlayback", true, 53017, 53017 }),
    [](const auto& info) { return std::string(info.param.label); });

// Apply is final for what it stored. The box is checked and applied, then unchecked and cancelled,
// and the value stays true.
TEST_F(SettingsDialogTest, CancelAfterApplyKeepsTheAppliedValues)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    const int nResult = Run(owner, FALSE, 50001, [&](CDialogPropertiesManager& dialog) {
        auto* pPrint = Control<QCheckBox>(dialog.GetSafeHwnd(), 1539);
        ASSERT_NE(pPrint, nullptr);
        EXPECT_FALSE(pPrint->isChecked());
        pPrint->setChecked(true);
        EXPECT_FALSE(owner.GetDialogBool(1539)); // nothing changes before Apply
        SettingsBoxButton(dialog, QDialogButtonBox::Apply)->click();
        EXPECT_TRUE(owner.GetDialogBool(1539));
        pPrint->setChecked(false);
        SettingsBoxButton(dialog, QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_TRUE(owner.GetDialogBool(1539));
    // A property's profile entry is named by its id in hex: 1539 is 603.
    EXPECT_EQ(app->GetProfileInt("Settings", "603", -1), 1);
}

// The swatch follows the colour dialog at once, while the property waits for OK. Colours are
// stored with red in the lowest byte, so the swatch QColor(0xFF, 0xFF, 0xCC) is the value
// 0xCCFFFF, and the chosen 0x12, 0x34, 0x56 ends as 0x563412.
TEST_F(SettingsDialogTest, ColourButtonChangesTheSwatchAtOnceAndTheValueOnlyOnOk)
{
    // The colour page's error colour and the MIDI page's channel 12 work alike.
    struct Button
    {
        int nPage;
        UINT nId;
        QColor defaultSwatch;
        DWORD nDefault;
    };
    struct Case
    {
        bool bAccept;
        bool bChosenSwatch;
        DWORD nChosen;
    };
    for (const Button& b : { Button { 50001, 1553, QColor(0xFF, 0xFF, 0xCC), 0xCCFFFF },
             Button { 50005, 1295, QColor(0x00, 0x00, 0x80), 0x800000 } }) {
        // Cancelled first: the accepted colour is stored in the profile.
        for (const Case& c : { Case { false, false, b.nDefault }, Case { true, true, 0x563412 } }) {
            SCOPED_TRACE(testing::Message() << b.nId << (c.bAccept ? " accepted" : " cancelled"));
            IPropertiesOwner owner;
            RegisterSettings(owner);
            DWORD nOffered = 0;
            // The hook answers the colour dialog in place of a user, and its return value decides
            // between accepted and cancelled. It writes to nOffered by reference, so it is
            // declared after that variable and goes before it.
            SettingsColorHookScope hook([&](QDialog& colorDialog) {
                auto& picker = static_cast<QColorDialog&>(colorDialog);
                const QColor offered = picker.currentColor();
                // Packs the colour in the stored byte order, so that it can be compared with
                // nDefault directly.
                nOffered = DWORD(offered.red()) | DWORD(offered.green()) << 8 | DWORD(offered.blue()) << 16;
                // Set in the cancelled case too, so that an unchanged swatch proves that the pick
                // was thrown away and not merely that nothing was picked.
                picker.setCurrentColor(QColor(0x12, 0x34, 0x56));
                return c.bAccept;
            });
            const int nResult = Run(owner, FALSE, b.nPage, [&](CDialogPropertiesManager& dialog) {
                QWidget* pWindow = dialog.GetSafeHwnd();
                // A swatch's control id is its button's id plus 16384, so button 1553 has swatch
                // 17937.
                auto* pSwatch = Control<QFrame>(pWindow, b.nId + 16384);
                ASSERT_NE(pSwatch, nullptr);
                EXPECT_EQ(pSwatch->palette().color(QPalette::Window), b.defaultSwatch);
                Control<QPushButton>(pWindow, b.nId)->click();
                EXPECT_EQ(nOffered, b.nDefault);
                EXPECT_EQ(pSwatch->palette().color(QPalette::Window),
                    c.bChosenSwatch ? QColor(0x12, 0x34, 0x56) : b.defaultSwatch);
                // Still the default even after an accepted pick; the click on OK below brings the
                // new value to the owner.
                EXPECT_EQ(owner.GetDialogDword(b.nId), b.nDefault);
                SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
            });
            EXPECT_EQ(nResult, IDOK);
            EXPECT_EQ(owner.GetDialogDword(b.nId), c.nChosen);
        }
    }
}

// The provider lambda captures nothing, so the language of the current case reaches it through
// this global.
int g_settingsDialogTestLanguage = 0;

// The property stores a position in the template list, not a name, so the list must have the same
// order in both languages: position 9 is "Nylon Guitar" in one and "Nylon-Gitarre" in the other.
TEST_F(SettingsDialogTest, MidiPageListsTheDefaultTemplatesInTheInterfaceLanguage)
{
    // A stored index names the same instrument in both languages.
    struct Case
    {
        int nLanguage;
        const char* pszTopOfOne; // 1872, index 9
        const char* pszSecondOfFour; // 1879, index 67
    };
    for (const Case& c : { Case { kLanguageIdEnglish, "Nylon Guitar", "Mens Voices" },
             Case { kLanguageIdGerman, "Nylon-Gitarre", "M\xC3\xA4nnerstimmen" } }) {
        SCOPED_TRACE(c.nLanguage);
        g_settingsDialogTestLanguage = c.nLanguage;
        // The provider is needed just while RegisterSettings builds the item texts. It is removed
        // before the dialog runs, and the dialog still shows the chosen language, so the texts are
        // fixed at registration.
        SetLanguageIdProvider([] { return g_settingsDialogTestLanguage; });
        IPropertiesOwner owner;
        RegisterSettings(owner);
        SetLanguageIdProvider(nullptr);
        Run(owner, FALSE, 50005, [&](CDialogPropertiesManager& dialog) {
            QWidget* pWindow = dialog.GetSafeHwnd();
            for (UINT nId = 1872; nId <= 1881; ++nId) {
                auto* pCombo = Control<QComboBox>(pWindow, nId);
                ASSERT_NE(pCombo, nullptr) << nId;
                // Fatal, so that a short list ends the check here rather than failing at positions
                // 9 and 67 below.
                ASSERT_EQ(pCombo->count(), 69) << nId;
                for (int i = 0; i < pCombo->count(); ++i)
                    EXPECT_FALSE(pCombo->itemText(i).isEmpty()) << nId << " item " << i;
            }
            auto* pOne = Control<QComboBox>(pWindow, 1872);
            EXPECT_EQ(pOne->currentIndex(), 9);
            EXPECT_EQ(pOne->currentText(), QString::fromUtf8(c.pszTopOfOne));
            auto* pFour = Control<QComboBox>(pWindow, 1879);
            EXPECT_EQ(pFour->currentIndex(), 67);
            EXPECT_EQ(pFour->currentText(), QString::fromUtf8(c.pszSecondOfFour));
            EXPECT_EQ(Control<QComboBox>(pWindow, 1873)->currentText(), "PianoR");
            EXPECT_EQ(Control<QComboBox>(pWindow, 1874)->currentText(), "PianoL");
        });
    }
}

// What counts as a default depends on the dialog. Program preferences go back to the registered
// default, 2, while document preferences go back to the value the user stored for the program, 0.
TEST_F(SettingsDialogTest, RestoreDefaultsShowsStoredProgramValuesInDocumentPreferences)
{
    // Page numbers position: default 2 ("None"), the user's stored program value 0.
    app->WriteProfileInt("Settings", "2034", 0);
    for (const bool bDocument : { false, true }) {
        SCOPED_TRACE(bDocument);
        IPropertiesOwner owner;
        if (bDocument)
            RegisterDocumentProperties(owner);
        else
            RegisterSettings(owner);
        QComboBox* pCombo = nullptr;
        Run(
            owner, bDocument, 54019,
            [&](CDialogPropertiesManager& dialog) {
                ASSERT_EQ(pCombo->count(), 3);
                EXPECT_EQ(pCombo->currentIndex(), 0);
                // Position 1 is neither of the two possible results, so a restore that did nothing
                // would fail in both passes.
                pCombo->setCurrentIndex(1);
                SettingsBoxButton(dialog, QDialogButtonBox::RestoreDefaults)->click();
                EXPECT_EQ(pCombo->currentIndex(), bDocument ? 0 : 2);
                EXPECT_EQ(owner.GetDialogInt(8244), 0); // restoring changes no value
            },
            [&](CDialogPropertiesManager& dialog) {
                pCombo = EnsureControl<QComboBox>(dialog, 54019, 8244);
            });
        EXPECT_EQ(owner.GetDialogInt(8244), 0);
    }
}

// A change of unit rewrites the length in the edit field: 4.30 inches times 2.54 is 10.922, shown
// as "10.92", and 10.92 divided by 2.54 is 4.299, shown as "4.30" again.
TEST_F(SettingsDialogTest, UnitsSelectionConvertsTheLengthBetweenInchesAndCentimetres)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    QComboBox* pUnits = nullptr;
    QLineEdit* pLength = nullptr;
    const int nResult = Run(
        owner, FALSE, 50000,
        [&](CDialogPropertiesManager& dialog) {
            EXPECT_EQ(pLength->text(), "4.30");
            struct Step
            {
                const char* pszTyped; // null: leave the text
                int nUnits;
                const char* pszExpected;
            };
            // The last step chooses centimetres while centimetres are already chosen. The text
            // must stay "25.40", so the conversion depends on the unit having changed and not on
            // the notification alone.
            for (const Step& step : { Step { nullptr, 1, "10.92" }, Step { nullptr, 0, "4.30" },
                     Step { "10.00", 1, "25.40" }, Step { nullptr, 1, "25.40" } }) {
                if (step.pszTyped)
                    pLength->setText(step.pszTyped);
                pUnits->setCurrentIndex(step.nUnits);
                dialog.OnSelectionChanged();
                EXPECT_EQ(pLength->text(), step.pszExpected);
            }
            SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
        },
        [&](CDialogPropertiesManager& dialog) {
            pUnits = EnsureControl<QComboBox>(dialog, 50000, 48);
            pLength = EnsureControl<QLineEdit>(dialog, 50000, 49);
        });
    EXPECT_EQ(nResult, IDOK);
    // Length and unit are stored as shown: 25.4 together with unit 1, not converted back to
    // inches.
    EXPECT_EQ(owner.GetDialogInt(48), 1);
    EXPECT_DOUBLE_EQ(owner.GetDialogDouble(49), 25.4);

    // Reopened: the stored length in its stored unit, unconverted; a text that is no number reads
    // as 0 at the next change of unit. The line to measure is 440 pixels long.
    Run(
        owner, FALSE, 50000,
        [&](CDialogPropertiesManager& dialog) {
            EXPECT_EQ(pUnits->currentIndex(), 1);
            EXPECT_EQ(pLength->text(), "25.40");
            pLength->setText("abc");
            pUnits->setCurrentIndex(0);
            dialog.OnSelectionChanged();
            EXPECT_EQ(pLength->text(), "0.00");
            auto* pLine = dialog.GetPageWidget(50000)->findChild<QFrame*>("lineCalibration");
            ASSERT_NE(pLine, nullptr);
            EXPECT_EQ(pLine->minimumWidth(), 440);
            EXPECT_EQ(pLine->maximumWidth(), 440);
            // The field reads "0.00" by now, but Cancel drops it, so the stored length is still
            // 25.4 after the run.
            SettingsBoxButton(dialog, QDialogButtonBox::Cancel)->click();
        },
        [&](CDialogPropertiesManager& dialog) {
            pUnits = EnsureControl<QComboBox>(dialog, 50000, 48);
            pLength = EnsureControl<QLineEdit>(dialog, 50000, 49);
        });
    EXPECT_DOUBLE_EQ(owner.GetDialogDouble(49), 25.4);
}

// A fresh profile's MP3 export page: the combo boxes of the form are filled with the registered texts
// and show the defaults.
TEST_F(SettingsDialogTest, MP3ExportPageShowsTheDefaultsOfAFreshProfile)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    Run(owner, FALSE, 64778, [&](CDialogPropertiesManager& dialog) {
        QWidget* pPage = dialog.GetPageWidget(64778);
        ASSERT_NE(pPage, nullptr);
        // The number of entries is checked beside the text, because a combo box could show the
        // right default and still lack choices.
        const struct
        {
            UINT nId;
            const char* pszShown;
            int nCount;
        } combos[] = {
            { 8368, "Joint Stereo", 3 },
            { 8369, "224 kbit/s (High quality)", 3 },
            { 8370, "Good quality, fast", 3 },
        };
        for (const auto& c : combos) {
            SCOPED_TRACE(c.nId);
            auto* pCombo = Control<QComboBox>(pPage, c.nId);
            ASSERT_NE(pCombo, nullptr);
            EXPECT_EQ(pCombo->currentText(), c.pszShown);
            EXPECT_EQ(pCombo->count(), c.nCount);
        }
        auto* pGain = Control<QDoubleSpinBox>(pPage, 8371);
        ASSERT_NE(pGain, nullptr);
        EXPECT_DOUBLE_EQ(pGain->value(), 0.4);
        EXPECT_DOUBLE_EQ(pGain->minimum(), 0.0);
        EXPECT_DOUBLE_EQ(pGain->maximum(), 10.0);
        // OK stores the volume although nobody touched it. Without that the entry read below would
        // be missing and give -1.
        SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
    });
    // The volume is kept in the profile in hundredths (entry 8371 in hex).
    EXPECT_EQ(app->GetProfileInt("Settings", "20b3", -1), 40);
}

// The stored 0 of the three hidden kinds lies below the spin boxes' range of 10 to 200, so the
// boxes show 10. Apply reads the boxes back and stores that 10, although the user changed nothing
// on the page.
TEST_F(SettingsDialogTest, DynamicsPageHiddenMarksShowTheRangeFloorAndApplyStoresIt)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    // Checked before the dialog opens, so that the 10 found afterwards is known to come from
    // Apply.
    for (UINT nId : { 1031u, 1032u, 1033u })
        ASSERT_EQ(owner.GetDialogInt(nId), 0) << nId;
    Run(owner, FALSE, 54008, [&](CDialogPropertiesManager& dialog) {
        QWidget* pPage = dialog.GetPageWidget(54008);
        ASSERT_NE(pPage, nullptr);
        // The hidden kinds' spin boxes hold the range floor; the visible ones their defaults.
        const struct
        {
            UINT nId;
            int nShown;
        } spins[] = { { 1031, 10 }, { 1032, 10 }, { 1033, 10 }, { 1034, 40 }, { 1046, 75 }, { 1028, 70 },
            { 1029, 130 }, { 1024, 130 }, { 1023, 70 } };
        for (const auto& c : spins) {
            SCOPED_TRACE(c.nId);
            auto* pSpin = Control<QSpinBox>(pPage, c.nId);
            ASSERT_NE(pSpin, nullptr);
            EXPECT_EQ(pSpin->value(), c.nShown);
            EXPECT_EQ(pSpin->minimum(), 10);
            EXPECT_EQ(pSpin->maximum(), 200);
        }
        SettingsBoxButton(dialog, QDialogButtonBox::Apply)->click();
        // Cancel after Apply ends the dialog without taking the applied values back.
        SettingsBoxButton(dialog, QDialogButtonBox::Cancel)->click();
    });
    for (UINT nId : { 1031u, 1032u, 1033u })
        EXPECT_EQ(owner.GetDialogInt(nId), 10) << nId;
    // A value that already lies inside the range comes through Apply unchanged.
    EXPECT_EQ(owner.GetDialogInt(1034), 40);
}

// The page holds a check box that the user cannot see. The test toggles it before OK and checks
// that type and orientation are stored as their combo boxes say: 0 for Letter, and 1 for the
// second orientation.
TEST_F(SettingsDialogTest, PageTypePageStartsOnLetterPortraitAndItsHiddenBoxExchangesNothing)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    Run(owner, FALSE, 50028, [&](CDialogPropertiesManager& dialog) {
        QWidget* pPage = dialog.GetPageWidget(50028);
        ASSERT_NE(pPage, nullptr);
        auto* pType = Control<QComboBox>(pPage, 50);
        auto* pOrientation = Control<QComboBox>(pPage, 51);
        ASSERT_TRUE(pType && pOrientation);
        EXPECT_EQ(pType->currentText(), "Letter (8.5 x 11 in.)");
        ASSERT_EQ(pType->count(), 3);
        EXPECT_EQ(pType->itemText(1), "A4 (210 x 297 mm)");
        EXPECT_EQ(pOrientation->currentText(), "Portrait");
        // Looked up by object name rather than by a control id, unlike the two combo boxes above.
        auto* pCenter = pPage->findChild<QCheckBox*>("chBoxCenterMusic");
        ASSERT_NE(pCenter, nullptr);
        // isVisibleTo asks whether the box would show if the page did. isVisible would also be
        // false for a page that is merely not on top, and so prove nothing about the box.
        EXPECT_FALSE(pCenter->isVisibleTo(pPage));
        pCenter->setChecked(!pCenter->isChecked());
        pOrientation->setCurrentIndex(1);
        SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(owner.GetDialogInt(50), 0);
    EXPECT_EQ(owner.GetDialogInt(51), 1);
}

// Ids 112 to 115 are the four rules. 116 and 117 are the minutes field and its spin box, 118 and
// 119 the same pair for the number of actions. A rule enables or disables a field and its spin box
// together.
TEST_F(SettingsDialogTest, SaveRuleEnablesItsIntervalAndIsSavedAsTheCheckedPosition)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    std::vector<QRadioButton*> radios;
    QLineEdit* pMinutes = nullptr;
    QSpinBox* pMinutesSpin = nullptr;
    QLineEdit* pActions = nullptr;
    QSpinBox* pActionsSpin = nullptr;
    Run(
        owner, FALSE, 50020,
        [&](CDialogPropertiesManager& dialog) {
            EXPECT_TRUE(radios[0]->isChecked());
            EXPECT_EQ(pMinutes->text(), "5");
            EXPECT_EQ(pActions->text(), "30");
            EXPECT_TRUE(pMinutes->isEnabled());
            EXPECT_FALSE(pActions->isEnabled());
            struct Rule
            {
                bool bMinutes;
                bool bActions;
            };
            // Indexed by rule: 0 uses the minutes, 1 the actions, 2 both and 3 neither.
            const Rule rules[] = { { true, false }, { false, true }, { true, true }, { false, false } };
            // Visits all four rules and ends on 1, the position that OK has to store. It differs
            // from the initial 0, so the stored result shows that the choice was read from the
            // buttons.
            for (int nRule : { 1, 2, 3, 0, 1 }) {
                SCOPED_TRACE(nRule);
                for (size_t i = 0; i < radios.size(); ++i) {
                    // Qt refuses to uncheck the checked button of an auto-exclusive group.
                    // Exclusivity is therefore off while the state is set by hand, and on again
                    // before the dialog handles it.
                    radios[i]->setAutoExclusive(false);
                    radios[i]->setChecked(int(i) == nRule);
                    radios[i]->setAutoExclusive(true);
                }
                // Called directly with the id of the chosen button, so rule 2 is announced as
                // control 114.
                dialog.OnControlCommandChecked(UINT(112 + nRule));
                EXPECT_EQ(pMinutes->isEnabled(), rules[nRule].bMinutes);
                EXPECT_EQ(pMinutesSpin->isEnabled(), rules[nRule].bMinutes);
                EXPECT_EQ(pActions->isEnabled(), rules[nRule].bActions);
                EXPECT_EQ(pActionsSpin->isEnabled(), rules[nRule].bActions);
            }
            // The spin change is written into its edit field, kept inside the registered range.
            dialog.OnSpinDelta(119, 1000);
            // 30 plus 1000 stops at 100, the upper end of the range; below, 5 minus 1000 stops at
            // 1. The minutes change although rule 1 has disabled their field.
            EXPECT_EQ(pActions->text(), "100");
            dialog.OnSpinDelta(117, -1000);
            EXPECT_EQ(pMinutes->text(), "1");
            SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
        },
        [&](CDialogPropertiesManager& dialog) {
            for (UINT nId = 112; nId <= 115; ++nId)
                radios.push_back(EnsureControl<QRadioButton>(dialog, 50020, nId));
            pMinutes = EnsureControl<QLineEdit>(dialog, 50020, 116);
            pMinutesSpin = EnsureControl<QSpinBox>(dialog, 50020, 117);
            pActions = EnsureControl<QLineEdit>(dialog, 50020, 118);
            pActionsSpin = EnsureControl<QSpinBox>(dialog, 50020, 119);
        });
    // The group is one property under the id of its first button, and its value is the position of
    // the checked button counted from 0: button 113 is stored as 1.
    EXPECT_EQ(owner.GetDialogInt(112), 1);
    EXPECT_EQ(owner.GetDialogInt(116), 1);
    EXPECT_EQ(owner.GetDialogInt(118), 100);
}

// With no button checked there is no position to store. OK must then leave the old value alone
// instead of writing some number for "none".
TEST_F(SettingsDialogTest, RadioGroupWithNoButtonCheckedKeepsItsValue)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    const int nBefore = owner.GetDialogInt(112);
    std::vector<QRadioButton*> radios;
    Run(
        owner, FALSE, 50020,
        [&](CDialogPropertiesManager& dialog) {
            for (QRadioButton* pRadio : radios) {
                // An auto-exclusive button that is checked cannot be unchecked, so the group is
                // loosened first.
                pRadio->setAutoExclusive(false);
                pRadio->setChecked(false);
            }
            SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
        },
        [&](CDialogPropertiesManager& dialog) {
            for (UINT nId = 112; nId <= 115; ++nId)
                radios.push_back(EnsureControl<QRadioButton>(dialog, 50020, nId));
        });
    EXPECT_EQ(owner.GetDialogInt(112), nBefore);
}

// The page offers the first two save rules only: a stored rule beyond them checks neither
// button, leaves both counts enabled, and OK keeps it.
TEST_F(SettingsDialogTest, ASaveRuleThePageDoesNotOfferEnablesBothCountsAndIsKept)
{
    for (const int nRule : { 2, 3 }) {
        SCOPED_TRACE(nRule);
        IPropertiesOwner owner;
        RegisterSettings(owner);
        // Set on the owner after registration, so the dialog opens on a rule that has no button on
        // the page.
        owner.SetDialogInt(112, nRule);
        Run(owner, FALSE, 50020, [&](CDialogPropertiesManager& dialog) {
            QWidget* pPage = dialog.GetPageWidget(50020);
            ASSERT_NE(pPage, nullptr);
            for (UINT nId : { 112u, 113u }) {
                auto* pRadio = Control<QRadioButton>(pPage, nId);
                ASSERT_NE(pRadio, nullptr) << nId;
                EXPECT_FALSE(pRadio->isChecked()) << nId;
            }
            // Both fields and both spin boxes: with neither button checked, no count is treated as
            // the unused one.
            for (UINT nId : { 116u, 117u, 118u, 119u }) {
                auto* pControl = Control<QWidget>(pPage, nId);
                ASSERT_NE(pControl, nullptr) << nId;
                EXPECT_TRUE(pControl->isEnabled()) << nId;
            }
            SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(owner.GetDialogInt(112), nRule);
    }
}

// A document may name a font that this machine lacks. The list then has no selection, index -1,
// and OK must keep the stored name rather than replace it with an empty or a neighbouring one.
TEST_F(SettingsDialogTest, FontNameKeepsAStoredFamilyThatIsNotInstalled)
{
    QStringList families = QFontDatabase().families(QFontDatabase::Latin);
    ASSERT_FALSE(families.isEmpty());
    // Sorted by UTF-8 bytes, the order expected of the combo box, so the last family must be at
    // position size - 1. A locale-aware sort could put another family last.
    std::sort(families.begin(), families.end(),
        [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    struct Case
    {
        QString stored;
        int nExpectedIndex;
    };
    std::vector<Case> cases = { { "No Such Family Qm", -1 }, { families.back(), int(families.size()) - 1 } };
    // The comparison is exact: a family named in other letter case is not that family.
    const QString otherCase = families.back().toLower() != families.back() ? families.back().toLower()
                                                                           : families.back().toUpper();
    // Skips the case when the name has no other letter case, or when the changed name is itself an
    // installed family, which would rightly be selected.
    if (otherCase != families.back() && !families.contains(otherCase))
        cases.push_back({ otherCase, -1 });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Entry 2015 is id 8213 in hex. It is written before registration, so that the new owner
        // starts with this family.
        app->WriteProfileString("Settings", "2015", c.stored.toUtf8().constData());
        IPropertiesOwner owner;
        RegisterDocumentProperties(owner);
        QComboBox* pFamily = nullptr;
        Run(
            owner, TRUE, 53001,
            [&](CDialogPropertiesManager& dialog) {
                EXPECT_EQ(pFamily->count(), families.size());
                EXPECT_EQ(pFamily->currentIndex(), c.nExpectedIndex);
                SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
            },
            [&](CDialogPropertiesManager& dialog) {
                pFamily = EnsureControl<QComboBox>(dialog, 53001, 8213);
            });
        // For the families without a list entry this proves that a missing selection is not taken
        // for a new value.
        EXPECT_STREQ(owner.GetDialogString(8213), c.stored.toUtf8().constData());
    }
}

// Each slider has its text label at the next id: 8324 with 8325, and 8326 with 8327. The number
// shown is the slider's value followed by the registered percent sign.
TEST_F(SettingsDialogTest, SliderShowsItsValueWithTheRegisteredFormat)
{
    IPropertiesOwner owner;
    RegisterDocumentProperties(owner);
    QSlider* pSlider = nullptr;
    QLabel* pValue = nullptr;
    Run(
        owner, TRUE, 53017,
        [&](CDialogPropertiesManager& dialog) {
            EXPECT_EQ(pSlider->minimum(), 1);
            EXPECT_EQ(pSlider->maximum(), 50);
            EXPECT_EQ(pSlider->value(), 5);
            EXPECT_EQ(pValue->text(), "5%");
            // The rest of a new document's playback page.
            QWidget* pPage = dialog.GetPageWidget(53017);
            auto* pVelocity = Control<QSlider>(pPage, 8326);
            auto* pVelocityValue = Control<QLabel>(pPage, 8327);
            auto* pLock = Control<QComboBox>(pPage, 8321);
            ASSERT_NE(pVelocity, nullptr);
            ASSERT_NE(pVelocityValue, nullptr);
            ASSERT_NE(pLock, nullptr);
            EXPECT_EQ(pVelocity->value(), 15);
            EXPECT_EQ(pVelocityValue->text(), "15%");
            EXPECT_EQ(pLock->currentText(), "Lock to Time Signature");
            for (UINT nId : { 8322u, 8323u, 8388u }) {
                auto* pBox = Control<QCheckBox>(pPage, nId);
                ASSERT_NE(pBox, nullptr) << nId;
                EXPECT_FALSE(pBox->isChecked()) << nId;
            }
            // Moving a slider updates its label at once, up to the right end.
            pVelocity->setValue(pVelocity->maximum());
            EXPECT_EQ(pVelocityValue->text(), "50%");
            // 0 is below the slider's minimum, so Qt moves it to 1, and the label must follow the
            // corrected value rather than the requested one.
            pVelocity->setValue(0);
            EXPECT_EQ(pVelocity->value(), 1);
            EXPECT_EQ(pVelocityValue->text(), "1%");
            pSlider->setValue(35);
            // UpdateSliderText takes the dialog's own control object and not the Qt widget, so the
            // control is looked up by the slider's id.
            auto* pWrapper = dynamic_cast<CSliderCtrl*>(dialog.FindDlgControl(8324));
            ASSERT_NE(pWrapper, nullptr);
            EXPECT_TRUE(dialog.UpdateSliderText(pWrapper));
            EXPECT_EQ(pValue->text(), "35%");
            SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
        },
        [&](CDialogPropertiesManager& dialog) {
            pSlider = EnsureControl<QSlider>(dialog, 53017, 8324);
            pValue = EnsureControl<QLabel>(dialog, 53017, 8325);
        });
    EXPECT_EQ(owner.GetDialogInt(8324), 35);
}

// A message appears when the chosen language differs from the stored id. The row with id 0 is the
// edge case: the page already shows "English", yet going from no language to 31 counts as a
// change, so the message comes.
TEST_F(SettingsDialogTest, ApplyStoresTheChosenLanguageAndSaysWhenItChanges)
{
    struct Case
    {
        int nStoredId; // 0: no language chosen yet (a first run)
        const char* pszPageText;
        bool bMessage;
        const char* pszStored;
    };
    CLanguageManager languages;
    // The manager is registered globally by address, so it must outlive the runs below. It is
    // unset at the end of the test.
    SetLanguageManager(&languages);
    for (const Case& c : { Case { 31, "English", false, "English" }, Case { 31, "Deutsch", true, "Deutsch" },
             Case { 42, "Deutsch", false, "Deutsch" }, Case { 0, "English", true, "English" } }) {
        SCOPED_TRACE(std::string(c.pszPageText) + " after " + std::to_string(c.nStoredId));
        languages.SetLanguageId(c.nStoredId);
        IPropertiesOwner owner;
        RegisterSettings(owner);
        bool bMessageShown = false;
        QString strMessage;
        Run(owner, FALSE, -1, [&](CDialogPropertiesManager& dialog) {
            auto* pPage = dynamic_cast<QMQtPropertiesUIPage*>(dialog.GetPageWidget(50002));
            ASSERT_NE(pPage, nullptr);
            // With id 0 the page falls back to "English", the same text as for 31.
            EXPECT_STREQ(pPage->GetLanguageText().GetString(), c.nStoredId == 42 ? "Deutsch" : "English");
            pPage->SetLanguageText(c.pszPageText);
            // The settings dialog is modal itself, so only a message box counts.
            QTimer poll;
            poll.setInterval(20);
            // OnApply does not return while its message box is open. The timer fires in the box's
            // own event loop, notes the text and closes the box, which lets OnApply go on.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    bMessageShown = true;
                    strMessage = pBox->text();
                    pBox->done(QMessageBox::Ok);
                }
            });
            poll.start();
            dialog.OnApply();
            poll.stop();
        });
        // The flag is kept apart from the text, so that a box with an empty text would still count
        // as shown.
        EXPECT_EQ(bMessageShown, c.bMessage);
        if (c.bMessage) {
            EXPECT_EQ(strMessage, "The language change will take effect after restart.");
        }
        EXPECT_STREQ(app->GetProfileString("Language", "Language", "none"), c.pszStored);
    }
    SetLanguageManager(nullptr);
}

// The owner reaches the dialog through an installed runner rather than by calling it directly. An
// owner without a map answers IDCANCEL, and this is checked before a runner is installed here.
TEST_F(SettingsDialogTest, RunPropertiesDialogRunsTheInstalledDialogOverTheOwnersMap)
{
    IPropertiesOwner owner;
    EXPECT_EQ(owner.RunPropertiesDialog(nullptr, FALSE, -1), IDCANCEL); // no map
    RegisterSettings(owner);
    InstallPropertiesDialogRunner();
    QString strTitle;
    // Made before RunPropertiesDialog, which blocks until the dialog ends. The callback goes from
    // the Qt window back to the dialog object and ends it with OnOK.
    test::ModalCloser closer([&](QWidget* pModal) {
        strTitle = pModal->windowTitle();
        auto* pDialog
            = dynamic_cast<CDialogPropertiesManager*>(static_cast<QMQtDialog*>(pModal)->GetDialog());
        ASSERT_NE(pDialog, nullptr);
        pDialog->OnOK();
    });
    EXPECT_EQ(owner.RunPropertiesDialog(nullptr, FALSE, 50020), IDOK);
    EXPECT_EQ(strTitle, "Program Preferences");
    // The runner is global; an empty one takes the installed runner out again.
    SetPropertiesDialogRunner({});
}

// Builds a small map by hand, with one page and one file path, so that the test depends on no
// registered property. Cancelling the file dialog must leave the field, and after OK the property,
// at the old path.
TEST_F(SettingsDialogTest, CancelledBrowseKeepsTheFilePath)
{
    IPropertiesOwner owner;
    owner.CreateDialogProperties(false);
    owner.AddPage(50020);
    owner.AddFilePath(0x500, false, "/old/plugin.so");
    owner.AddEdit(CRect(), PROPERTY_BIND_PRIMARY, 0, 0, 0, nullptr, 0);
    QLineEdit* pPath = nullptr;
    Run(
        owner, FALSE, -1,
        [&](CDialogPropertiesManager& dialog) {
            EXPECT_EQ(pPath->text(), "/old/plugin.so");
            // The browse button beside the field has the field's id + 1; the file dialog is cancelled.
            bool bAsked = false;
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* pModal = QApplication::activeModalWidget();
                // The settings dialog is modal as well, so it has to be excluded; otherwise the
                // first tick could reject it instead of the file dialog.
                if (pModal && pModal != dialog.GetSafeHwnd()) {
                    bAsked = true;
                    static_cast<QDialog*>(pModal)->reject();
                }
            });
            poll.start();
            // The command does not return until the file dialog has ended, so the timer has to be
            // running by now.
            dialog.OnControlCommand(0x501);
            poll.stop();
            EXPECT_TRUE(bAsked);
            EXPECT_EQ(pPath->text(), "/old/plugin.so");
            SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
        },
        [&](CDialogPropertiesManager& dialog) { pPath = EnsureControl<QLineEdit>(dialog, 50020, 0x500); });
    auto* pItem = static_cast<CPropertyItem_filepath*>(owner.GetDialogMap()->Lookup(0x500));
    EXPECT_STREQ(pItem->GetValue(), "/old/plugin.so");
}

// The top byte of a colour is its transparency, so 0x80123456 shows as red 0x56, green 0x34, blue
// 0x12 with an alpha of 255 - 128 = 127. Restoring defaults repaints the swatches, but the Cancel
// that follows keeps the stored value.
TEST_F(SettingsDialogTest, SwatchesShowTransparencyAndRestoreDefaultsShowsTheDefaultColours)
{
    app->WriteProfileInt("Settings", "61b", int(0x80123456u)); // 1563, half transparent
    IPropertiesOwner owner;
    RegisterSettings(owner);
    Run(owner, FALSE, 50001, [&](CDialogPropertiesManager& dialog) {
        QWidget* pWindow = dialog.GetSafeHwnd();
        const QColor stored = Control<QFrame>(pWindow, 1563 + 16384)->palette().color(QPalette::Window);
        EXPECT_EQ(stored, QColor(0x56, 0x34, 0x12, 255 - 0x80));
        SettingsBoxButton(dialog, QDialogButtonBox::RestoreDefaults)->click();
        struct Case
        {
            UINT nSwatch;
            QColor expected;
        };
        // Swatch ids are property ids plus 16384. 17947 belongs to 1563, the colour stored above,
        // so its change to an opaque default shows that the stored value was passed over.
        for (const Case& c :
            { Case { 17937, QColor(0xFF, 0xFF, 0xCC) }, Case { 17947, QColor(0x99, 0x99, 0xFF) },
                Case { 17945, QColor(0xFF, 0xFF, 0xC0) }, Case { 17954, QColor(0x42, 0x41, 0xA4) } })
            EXPECT_EQ(Control<QFrame>(pWindow, c.nSwatch)->palette().color(QPalette::Window), c.expected)
                << c.nSwatch;
        SettingsBoxButton(dialog, QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(owner.GetDialogDword(1563), 0x80123456u);
}

// A fresh profile asks and warns everywhere and writes MIDI files with articulations.
TEST_F(SettingsDialogTest, NotificationsPageOfAFreshProfileHasEveryQuestionOn)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    Run(owner, FALSE, 50004, [&](CDialogPropertiesManager& dialog) {
        QWidget* pPage = dialog.GetPageWidget(50004);
        ASSERT_NE(pPage, nullptr);
        // The id is added to each message because the loop would otherwise not tell which box
        // failed.
        for (UINT nId : { 770u, 80u, 1061u, 1063u, 1443u, 81u }) {
            auto* pBox = Control<QCheckBox>(pPage, nId);
            ASSERT_NE(pBox, nullptr) << nId;
            EXPECT_TRUE(pBox->isChecked()) << nId;
        }
        auto* pPrevNext = Control<QComboBox>(pPage, 769);
        auto* pMidi = Control<QComboBox>(pPage, 1442);
        ASSERT_NE(pPrevNext, nullptr);
        ASSERT_NE(pMidi, nullptr);
        EXPECT_EQ(pPrevNext->currentText(), "ask for applying changes");
        // The counts make sure that the other choices are offered too, not just the default.
        EXPECT_EQ(pPrevNext->count(), 3);
        EXPECT_EQ(pMidi->currentText(), "with articulations (for playback)");
        EXPECT_EQ(pMidi->count(), 2);
        SettingsBoxButton(dialog, QDialogButtonBox::Cancel)->click();
    });
}

// A new installation's systems page: no part names, every measure numbered from 1, clefs in all
// systems, lyrics shown, solid lines and every editing aid on.
TEST_F(SettingsDialogTest, SystemsPageOfAFreshProfileShowsItsDefaults)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    Run(owner, FALSE, 53002, [&](CDialogPropertiesManager& dialog) {
        QWidget* pPage = dialog.GetPageWidget(53002);
        ASSERT_NE(pPage, nullptr);
        const struct
        {
            UINT nId;
            const char* pszShown;
        } combos[] = {
            { 8240, "Don't show" },
            { 8243, "Every measure" },
            { 8254, "in all systems." },
            { 8247, "Show and Print" },
            { 8248, "Solid" },
        };
        for (const auto& c : combos) {
            auto* pCombo = Control<QComboBox>(pPage, c.nId);
            ASSERT_NE(pCombo, nullptr) << c.nId;
            EXPECT_EQ(pCombo->currentText(), c.pszShown) << c.nId;
        }
        // These are the boxes expected to be checked in a new profile; a failure names the id.
        for (UINT nId : { 8241u, 8352u, 8251u, 8252u, 8253u }) {
            auto* pBox = Control<QCheckBox>(pPage, nId);
            ASSERT_NE(pBox, nullptr) << nId;
            EXPECT_TRUE(pBox->isChecked()) << nId;
        }
        auto* pStart = Control<QLineEdit>(pPage, 8242);
        ASSERT_NE(pStart, nullptr);
        // The starting bar number sits in a plain edit field, so it is compared as text.
        EXPECT_EQ(pStart->text(), "1");
        SettingsBoxButton(dialog, QDialogButtonBox::Cancel)->click();
    });
}

// A new document's text symbols: bold italic for the first five kinds, italic expression, plain
// measure numbers, all at 100 per cent. A turned spin box reaches the stored size through its
// hidden edit, within 10 to 300.
TEST_F(SettingsDialogTest, TextSymbolsPageOfANewDocumentAndItsSizeSpinBoxes)
{
    IPropertiesOwner owner;
    RegisterDocumentProperties(owner);
    // One kind of text symbol, known by the id of its font. The other controls follow at fixed
    // distances: +1 bold, +2 italic, +3 underline, +4 the stored size and +5 the visible spin box.
    struct Row
    {
        UINT nFont;
        const char* pszFont;
        bool bBold;
        bool bItalic;
    };
    // The fonts are six ids apart except for the last, 8293, which is seven after 8286, so the ids
    // are listed and not calculated.
    const Row rows[] = {
        { 8256, "Times New Roman", true, true },
        { 8262, "Times New Roman", true, true },
        { 8268, "Times New Roman", true, true },
        { 8274, "Times New Roman", true, true },
        { 8280, "Times New Roman", true, true },
        { 8286, "Times New Roman", false, true },
        { 8293, "Arial", false, false },
    };
    Run(owner, TRUE, 54005, [&](CDialogPropertiesManager& dialog) {
        QWidget* pPage = dialog.GetPageWidget(54005);
        ASSERT_NE(pPage, nullptr);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.nFont);
            EXPECT_STREQ(owner.GetDialogString(row.nFont), row.pszFont);
            auto* pBold = Control<QCheckBox>(pPage, row.nFont + 1);
            auto* pItalic = Control<QCheckBox>(pPage, row.nFont + 2);
            auto* pUnderline = Control<QCheckBox>(pPage, row.nFont + 3);
            auto* pSize = Control<QSpinBox>(pPage, row.nFont + 5);
            ASSERT_TRUE(pBold && pItalic && pUnderline && pSize);
            EXPECT_EQ(pBold->isChecked(), row.bBold);
            EXPECT_EQ(pItalic->isChecked(), row.bItalic);
            EXPECT_FALSE(pUnderline->isChecked());
            EXPECT_EQ(pSize->value(), 100);
        }
        // Spin boxes of the fonts 8280, 8293 and 8268, each five ids further on.
        auto* pTempo = Control<QSpinBox>(pPage, 8285);
        auto* pMeasures = Control<QSpinBox>(pPage, 8298);
        auto* pDynamics = Control<QSpinBox>(pPage, 8273);
        ASSERT_TRUE(pTempo && pMeasures && pDynamics);
        pTempo->setValue(150);
        pMeasures->setValue(5);
        pDynamics->setValue(999);
        // The box itself corrects the number at once: 5 rises to 10, and 999 falls to 300.
        EXPECT_EQ(pMeasures->value(), 10);
        EXPECT_EQ(pDynamics->value(), 300);
        SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
    });
    // Sizes are stored one id below their spin box, so 8285 writes 8284. The last check reads
    // 8260, a size nobody touched, which stays at 100.
    EXPECT_EQ(owner.GetDialogInt(8284), 150);
    EXPECT_EQ(owner.GetDialogInt(8297), 10);
    EXPECT_EQ(owner.GetDialogInt(8272), 300);
    EXPECT_EQ(owner.GetDialogInt(8260), 100);
}

// The chord-symbol page's colour button names a property nobody registers: a click opens nothing
// and changes no value.
TEST_F(SettingsDialogTest, ColourButtonOfAnUnregisteredPropertyOpensNothing)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    const DWORD dwBefore = owner.GetDialogDword(1563);
    Run(owner, FALSE, 50001, [&](CDialogPropertiesManager& dialog) {
        // Page 53000 is not among the rows of the program dialog, but its widget exists all the
        // same and can be reached by id.
        QWidget* pPage = dialog.GetPageWidget(53000);
        ASSERT_NE(pPage, nullptr);
        auto* pButton = Control<QPushButton>(pPage, 8193);
        ASSERT_NE(pButton, nullptr);
        // Watches for a nested dialog during the click; acted() staying false is the proof that
        // none opened.
        test::ModalCloser nested({}, 1000);
        pButton->click();
        EXPECT_FALSE(nested.acted()) << "a dialog opened";
        SettingsBoxButton(dialog, QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(owner.GetDialogDword(1563), dwBefore);
}

// Runs the action, answering every message box it brings up with OK; the text of the last one,
// empty when none came.
QString SettingsMessageOf(const std::function<void()>& action)
{
    QString strMessage;
    QTimer poll;
    poll.setInterval(20);
    // The timer can fire only while the action runs an event loop, as an open message box does. An
    // action that returns without one leaves the text empty, which callers read as "no message".
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The active modal widget may be the settings dialog itself; the cast lets through message
        // boxes only.
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            strMessage = pBox->text();
            pBox->done(QMessageBox::Ok);
        }
    });
    poll.start();
    action();
    poll.stop();
    return strMessage;
}

// One bad field holds back the whole dialog. The check box on page 50001 is valid and changed, but
// it is not stored either until the length on page 50000 can be read.
TEST_F(SettingsDialogTest, OkWithAnInvalidNumberStaysOpenAndChangesNothing)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    QLineEdit* pLength = nullptr;
    QCheckBox* pPrint = nullptr;
    const int nResult = Run(
        owner, FALSE, 50000,
        [&](CDialogPropertiesManager& dialog) {
            pLength->setText("4.5x");
            pPrint->setChecked(true);
            EXPECT_FALSE(SettingsMessageOf([&] { dialog.OnOK(); }).isEmpty());
            // The message has been answered by now, so a visible window means that OnOK returned
            // without ending the dialog.
            EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());
            EXPECT_DOUBLE_EQ(owner.GetDialogDouble(49), 4.3);
            EXPECT_FALSE(owner.GetDialogBool(1539));
            // Once the number is mended, OK goes through.
            pLength->setText("4.5");
            dialog.OnOK();
        },
        [&](CDialogPropertiesManager& dialog) {
            pLength = EnsureControl<QLineEdit>(dialog, 50000, 49);
            // This control lies on another page than the one the dialog opens on; pages other than
            // the current one can be used as well.
            pPrint = Control<QCheckBox>(dialog.GetPageWidget(50001), 1539);
        });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_DOUBLE_EQ(owner.GetDialogDouble(49), 4.5);
    EXPECT_TRUE(owner.GetDialogBool(1539));
}

// A number typed outside the range its field was registered with is refused as a number that
// does not parse is: the dialog stays open and the stored value stays; the ends themselves pass.
// (Without the range the starting bar number took any number typed.)
TEST_F(SettingsDialogTest, OkWithANumberOutsideItsRangeStaysOpenAndChangesNothing)
{
    // bAccepted says that OK goes through without a message, not that the typed number is stored
    // as it is; nStored is the value expected afterwards.
    struct TRangeCase
    {
        UINT nPage;
        UINT nId;
        const char* pszTyped;
        bool bAccepted;
        int nStored;
    };
    // Two treatments side by side. The bar number refuses 101 and keeps its 1. The fields with a
    // spin box accept and correct: 0 minutes become 1, page 10001 becomes 10000, and sizes 301 and
    // 9 become 300 and 10.
    const TRangeCase cases[] = {
        { 53002, 8242, "101", false, 1 }, // starting bar number, 0 to 100
        { 53002, 8242, "-1", false, 1 },
        { 53002, 8242, "0", true, 0 },
        { 53002, 8242, "100", true, 100 },
        // A field with a spin takes the typed number into the spin's range instead.
        { 50020, 116, "0", true, 1 }, // autosave minutes, 1 to 100
        { 54019, 8300, "10001", true, 10000 }, // first page number, 1 to 10000
        { 54019, 8300, "0", true, 1 },
        { 53001, 8214, "301", true, 300 }, // octava size, 10 to 300
        { 53001, 8214, "9", true, 10 },
    };
    for (const TRangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.nId) + " " + c.pszTyped);
        IPropertiesOwner owner;
        RegisterSettings(owner);
        QLineEdit* pField = nullptr;
        QString strMessage;
        Run(
            owner, FALSE, int(c.nPage),
            [&](CDialogPropertiesManager& dialog) {
                pField->setText(QString::fromLatin1(c.pszTyped));
                strMessage = SettingsMessageOf([&] { dialog.OnOK(); });
                EXPECT_EQ(dialog.GetSafeHwnd()->isVisible(), !c.bAccepted);
                // A refused dialog is still open, so it is ended by Cancel, which must leave the
                // stored value as it was.
                if (!c.bAccepted)
                    dialog.OnCancel();
            },
            [&](CDialogPropertiesManager& dialog) {
                pField = EnsureControl<QLineEdit>(dialog, c.nPage, c.nId);
            });
        EXPECT_EQ(strMessage.isEmpty(), c.bAccepted) << strMessage.toStdString();
        EXPECT_EQ(owner.GetDialogInt(c.nId), c.nStored);
    }
}

// The calibration length takes 0 to 100 (in the page unit); a length outside is refused and the
// stored one stays, since a negative or huge length would scale the score view out of all measure.
TEST_F(SettingsDialogTest, ACalibrationLengthOutsideItsRangeIsRefused)
{
    struct TLengthCase
    {
        const char* pszTyped;
        bool bAccepted;
        double fStored;
    };
    // Both ends belong to the range. The refused rows expect the default 4.3, and 100.5 shows that
    // a fraction above the end is enough to be refused.
    const TLengthCase cases[] = {
        { "-1", false, 4.3 },
        { "100.5", false, 4.3 },
        { "0", true, 0.0 },
        { "100", true, 100.0 },
    };
    for (const TLengthCase& c : cases) {
        SCOPED_TRACE(c.pszTyped);
        IPropertiesOwner owner;
        RegisterSettings(owner);
        QLineEdit* pLength = nullptr;
        QString strMessage;
        Run(
            owner, FALSE, 50000,
            [&](CDialogPropertiesManager& dialog) {
                pLength->setText(QString::fromLatin1(c.pszTyped));
                strMessage = SettingsMessageOf([&] { dialog.OnOK(); });
                EXPECT_EQ(dialog.GetSafeHwnd()->isVisible(), !c.bAccepted);
                if (!c.bAccepted)
                    dialog.OnCancel();
            },
            [&](CDialogPropertiesManager& dialog) { pLength = EnsureControl<QLineEdit>(dialog, 50000, 49); });
        EXPECT_EQ(strMessage.isEmpty(), c.bAccepted) << strMessage.toStdString();
        if (!c.bAccepted) {
            // The message has to tell the user the limit, so it must contain the upper end.
            EXPECT_TRUE(strMessage.contains(QStringLiteral("100"))) << strMessage.toStdString();
        }
        EXPECT_DOUBLE_EQ(owner.GetDialogDouble(49), c.fStored);
    }
}

// The scanner button of a program without the scanner command saves the pages' values into the
// working values and leaves the dialog open.
TEST_F(SettingsDialogTest, CommandButtonWithoutItsActionDoesNothingElse)
{
    // InstanceIfCreated does not create the manager, so asking changes nothing. The test needs a
    // process in which command 32868 does not exist yet; a test that ran earlier may have made it,
    // and an action once made cannot be assumed away.
    QMQtActionManager* pActions = QMQtActionManager::InstanceIfCreated();
    if (pActions && pActions->FindAction(32868))
        GTEST_SKIP() << "an earlier test in this process made the scanner command";
    IPropertiesOwner owner;
    RegisterSettings(owner);
    bool bStillOpen = false;
    bool bSaved = false;
    const int nResult = Run(
        owner, FALSE, 50037,
        [&](CDialogPropertiesManager& dialog) {
            // The box is on another page than the button, so the click is shown to save the values
            // of more than its own page.
            Control<QCheckBox>(dialog.GetPageWidget(50001), 1539)->setChecked(true);
            Control<QPushButton>(dialog.GetPageWidget(50037), 217)->click();
            bStillOpen = dialog.GetSafeHwnd()->isVisible();
            // The working copy is read through the property item, because the owner's
            // GetDialogBool gives the stored value, which is still false at this point.
            bSaved
                = static_cast<CPropertyItem_bool*>(owner.GetDialogMap()->Lookup(1539))->GetWorkingCopy() != 0;
            SettingsBoxButton(dialog, QDialogButtonBox::Cancel)->click();
        },
        [&](CDialogPropertiesManager& dialog) { EnsureControl<QPushButton>(dialog, 50037, 217); });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_TRUE(bStillOpen);
    EXPECT_TRUE(bSaved);
    EXPECT_FALSE(owner.GetDialogBool(1539));
    // Fetched again, because the manager may have been created since the first look. The click
    // must not have made the missing command.
    pActions = QMQtActionManager::InstanceIfCreated();
    EXPECT_TRUE(!pActions || !pActions->FindAction(32868));
}

// The command has to see the values now on the pages, so they must be saved before it is
// triggered. The working copy is therefore read inside the slot, at the moment of the trigger.
TEST_F(SettingsDialogTest, CommandButtonTriggersItsActionAfterSavingTheControls)
{
    IPropertiesOwner owner;
    RegisterSettings(owner);
    // Instance() and GetOrCreateAction make the command if needed, and it may stay for later tests
    // in the same process.
    QMQtAction* pAction = QMQtActionManager::Instance()->GetOrCreateAction(32868);
    ASSERT_NE(pAction, nullptr);
    int nTriggered = 0;
    bool bSavedFirst = false;
    // The slot refers to local variables while the action may outlive the test, so the connection
    // is kept and cut before they go out of scope.
    const QMetaObject::Connection connection = QObject::connect(pAction, &QAction::triggered, [&] {
        ++nTriggered;
        bSavedFirst
            = static_cast<CPropertyItem_bool*>(owner.GetDialogMap()->Lookup(1539))->GetWorkingCopy() != 0;
    });
    Run(
        owner, FALSE, 50037,
        [&](CDialogPropertiesManager& dialog) {
            Control<QCheckBox>(dialog.GetPageWidget(50001), 1539)->setChecked(true);
            dialog.OnControlCommand(217);
            dialog.OnControlCommand(9999); // no such property: nothing happens
        },
        [&](CDialogPropertiesManager& dialog) { EnsureControl<QPushButton>(dialog, 50037, 217); });
    QObject::disconnect(connection);
    // One trigger for two commands: 217 leads to the action, and 9999 leads to nothing.
    EXPECT_EQ(nTriggered, 1);
    EXPECT_TRUE(bSavedFirst);
    EXPECT_FALSE(owner.GetDialogBool(1539)); // cancelled
}

} // namespace
} // namespace qm
