// The settings pages: their forms, the control ids the dialog finds them by, the controls they
// hide, their texts under the form's translation context, and what they forward to the dialog.
#include "framework/controls/combobox.h"
#include "framework/controls/sliderctrl.h"
#include "framework/windows/controlid.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/windowfunctions.h"
#include "framework/windows/wnd.h"
#include "settingsui/dialogpropertiesmanager.h"
#include "settingsui/pages/autosavepage.h"
#include "settingsui/pages/chordsymbolspage.h"
#include "settingsui/pages/displaypage.h"
#include "settingsui/pages/dynamicspage.h"
#include "settingsui/pages/midipage.h"
#include "settingsui/pages/mp3exportpage.h"
#include "settingsui/pages/notificationspage.h"
#include "settingsui/pages/pagenumpage.h"
#include "settingsui/pages/pagetypepage.h"
#include "settingsui/pages/playbackpage.h"
#include "settingsui/pages/scanningpage.h"
#include "settingsui/pages/scorepage.h"
#include "settingsui/pages/systempage.h"
#include "settingsui/pages/textsymbolspage.h"
#include "settingsui/pages/uipage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

// Records the dialog operations that pages call.
class RecordingPropertiesManager : public CDialogPropertiesManager
{
public:
    // The recorder overrides five dialog operations and calls no base version in them, so a page's
    // call ends up as text in calls and does no dialog work.
    RecordingPropertiesManager()
        : CDialogPropertiesManager(FALSE, -1)
    {
    }
    void OnPageChanged() override { calls.push_back("PageChanged"); }
    void OnControlCommand(UINT nId) override { calls.push_back("Command " + std::to_string(nId)); }
    void OnSpinDelta(UINT nId, int nDelta) override
    {
        // Id and delta are joined by a space, so a delta of -1 on control 117 would be recorded as
        // "SpinDelta 117 -1".
        calls.push_back("SpinDelta " + std::to_string(nId) + " " + std::to_string(nDelta));
    }
    void OnSelectionChanged() override { calls.push_back("SelectionChanged"); }
    void OnControlCommandChecked(UINT nId) override { calls.push_back("Checked " + std::to_string(nId)); }

    // Entries stay in arrival order and accumulate until a test clears them. Tests compare the
    // whole vector, so an extra or repeated call fails as surely as a lost one.
    std::vector<std::string> calls;
};

// These names do three jobs: they are the keys of the factories in MakePage, the object names the
// pages are expected to carry, and the translation contexts of their texts. The tests that loop
// over this list cover a new page only once it is added here as well as to the factories.
const std::vector<std::string> kAllForms = { "PropertiesDynamicsPage", "PropertiesMP3ExportPage",
    "PropertiesAutosavePage", "PropertiesChordSymbolsPage", "PropertiesDisplayPage", "PropertiesMidiPage",
    "PropertiesNotificationsPage", "PropertiesPageNumPage", "PropertiesPageTypePage",
    "PropertiesPlaybackPage", "PropertiesScanningPage", "PropertiesScorePage", "PropertiesSystemPage",
    "PropertiesTextSymbolsPage", "PropertiesUIPage" };

// The seven forms whose page constructors take the dialog manager. Only these can be given a null
// manager, which is what PagesWithoutDialogIgnoreInput exercises, so a page that gains a manager
// parameter belongs here too.
const std::vector<std::string> kManagerForms
    = { "PropertiesAutosavePage", "PropertiesChordSymbolsPage", "PropertiesDisplayPage", "PropertiesMidiPage",
          "PropertiesPlaybackPage", "PropertiesScanningPage", "PropertiesTextSymbolsPage" };

// Builds a fresh page without a parent, so the returned pointer is its sole owner. The manager is
// merely handed on and stays with the caller, which has to declare it before the page so that it
// is destroyed after it. Pages that take no manager ignore the argument.
std::unique_ptr<QWidget> MakePage(const std::string& form, CDialogPropertiesManager* pManager)
{
    using Factory = std::function<QWidget*(CDialogPropertiesManager*)>;
    // The map is built on the first call and reused afterwards. The common return type QWidget*
    // lets lambdas that create different page classes share one std::function type.
    static const std::map<std::string, Factory> kFactories = {
        { "PropertiesDynamicsPage",
            [](CDialogPropertiesManager*) { return new QMQtPropertiesDynamicsPage; } },
        { "PropertiesMP3ExportPage",
            [](CDialogPropertiesManager*) { return new QMQtPropertiesMP3ExportPage; } },
        { "PropertiesAutosavePage",
            [](CDialogPropertiesManager* p) { return new QMQtPropertiesAutosavePage(p); } },
        { "PropertiesChordSymbolsPage",
            [](CDialogPropertiesManager* p) { return new QMQtPropertiesChordSymbolsPage(p); } },
        { "PropertiesDisplayPage",
            [](CDialogPropertiesManager* p) { return new QMQtPropertiesDisplayPage(p); } },
        { "PropertiesMidiPage", [](CDialogPropertiesManager* p) { return new QMQtPropertiesMidiPage(p); } },
        { "PropertiesNotificationsPage",
            [](CDialogPropertiesManager*) { return new QMQtPropertiesNotificationsPage; } },
        { "PropertiesPageNumPage", [](CDialogPropertiesManager*) { return new QMQtPropertiesPageNumPage; } },
        { "PropertiesPageTypePage",
            [](CDialogPropertiesManager*) { return new QMQtPropertiesPageTypePage; } },
        { "PropertiesPlaybackPage",
            [](CDialogPropertiesManager* p) { return new QMQtPropertiesPlaybackPage(p); } },
        { "PropertiesScanningPage",
            [](CDialogPropertiesManager* p) { return new QMQtPropertiesScanningPage(p); } },
        { "PropertiesScorePage", [](CDialogPropertiesManager*) { return new QMQtPropertiesScorePage; } },
        { "PropertiesSystemPage", [](CDialogPropertiesManager*) { return new QMQtPropertiesSystemPage; } },
        { "PropertiesTextSymbolsPage",
            [](CDialogPropertiesManager* p) { return new QMQtPropertiesTextSymbolsPage(p); } },
        { "PropertiesUIPage", [](CDialogPropertiesManager*) { return new QMQtPropertiesUIPage; } },
    };
    // An unknown form name makes at() throw std::out_of_range, so a misspelt name in a table fails
    // its test instead of yielding a null page.
    return std::unique_ptr<QWidget>(kFactories.at(form)(pManager));
}

// The name a test uses for a widget: its object name, or "<spin box>.edit" for the hidden line
// edit of a QMQtSpinBox.
std::string PageWidgetName(const QWidget* pWidget)
{
    // A widget without a parent gives a null pointer here, and dynamic_cast then returns null as
    // well, so it falls through to its own name.
    if (auto* pSpin = dynamic_cast<const QMQtSpinBox*>(pWidget->parentWidget())) {
        // Only the edit that the spin box itself reports gets the ".edit" name; another child of
        // the same spin box keeps its object name. The suffix lets the tables list the two
        // separately, as with spinBoxSaveEveryMins at id 117 and spinBoxSaveEveryMins.edit at 116.
        if (pSpin->GetLineEdit() == pWidget)
            return pSpin->objectName().toStdString() + ".edit";
    }
    return pWidget->objectName().toStdString();
}

// Searches all descendants but not the page itself and returns the first match, or null when there
// is none. It goes through PageWidgetName because findChild by object name would not know the
// ".edit" names.
QWidget* FindPageWidget(QWidget* pPage, const std::string& name)
{
    for (QWidget* pWidget : pPage->findChildren<QWidget*>()) {
        if (PageWidgetName(pWidget) == name)
            return pWidget;
    }
    return nullptr;
}

// Looks a control up the way the dialog does, by its stamped id instead of its name. Comparing the
// result with FindPageWidget ties the two ways of naming a control together.
QWidget* FindById(QWidget* pPage, UINT nId)
{
    return qm::GetDlgItem(pPage, int(nId));
}

// --- Control ids ---------------------------------------------------------------------------------

struct PageControlCase
{
    const char* pszForm;
    // A std::string and not a literal pointer, because the MIDI and text symbol rows put their
    // names together at run time.
    std::string name;
    UINT nId;
    UINT nKind; // 0: not checked
};

// The full list of expected ids across the forms. The first pass of the id test compares it for
// equality, so a control that gains or loses an id on a page needs its row changed here in the
// same step.
std::vector<PageControlCase> AllControlCases()
{
    // Where a size edit and its spin box both appear, the spin box has the next id, such as 8203
    // and 8204 for the guitar scale. The colour button and its swatch on the chord page lie 16384
    // apart, 8193 and 24577, which is the same distance as on the MIDI page.
    std::vector<PageControlCase> cases = {
        { "PropertiesDynamicsPage", "spinBoxHidden", 1031, kind::SpinBox },
        { "PropertiesDynamicsPage", "spinBoxCresc", 1032, 0 },
        { "PropertiesDynamicsPage", "spinBoxDecresc", 1033, 0 },
        { "PropertiesDynamicsPage", "spinBoxPPP", 1034, 0 },
        { "PropertiesDynamicsPage", "spinBoxPP", 1035, 0 },
        { "PropertiesDynamicsPage", "spinBoxP", 1036, 0 },
        { "PropertiesDynamicsPage", "spinBoxMP", 1037, 0 },
        { "PropertiesDynamicsPage", "spinBoxMF", 1038, 0 },
        { "PropertiesDynamicsPage", "spinBoxF", 1039, 0 },
        { "PropertiesDynamicsPage", "spinBoxFF", 1040, 0 },
        { "PropertiesDynamicsPage", "spinBoxFFF", 1041, 0 },
        { "PropertiesDynamicsPage", "spinBoxSFP", 1042, 0 },
        { "PropertiesDynamicsPage", "spinBoxSFZ", 1043, 0 },
        { "PropertiesDynamicsPage", "spinBoxPPPP", 1044, 0 },
        { "PropertiesDynamicsPage", "spinBoxFFFF", 1045, 0 },
        { "PropertiesDynamicsPage", "spinBoxFP", 1046, 0 },
        { "PropertiesDynamicsPage", "spinBoxCrescendoStart", 1028, 0 },
        { "PropertiesDynamicsPage", "spinBoxCrescendoEnd", 1029, 0 },
        { "PropertiesDynamicsPage", "spinBoxDecrescendoStart", 1024, 0 },
        { "PropertiesDynamicsPage", "spinBoxDecrescendoEnd", 1023, 0 },

        { "PropertiesMP3ExportPage", "comboBoxChanneling", 8368, kind::ComboBox },
        { "PropertiesMP3ExportPage", "comboBoxBitrate", 8369, 0 },
        { "PropertiesMP3ExportPage", "comboBoxQuality", 8370, 0 },
        { "PropertiesMP3ExportPage", "spinBoxGain", 8371, kind::DoubleSpinBox },

        { "PropertiesAutosavePage", "radioBtnEveryMins", 112, kind::RadioButton },
        { "PropertiesAutosavePage", "spinBoxSaveEveryMins.edit", 116, kind::Edit },
        { "PropertiesAutosavePage", "spinBoxSaveEveryMins", 117, kind::SpinBox },
        { "PropertiesAutosavePage", "radioBtnEveryActions", 113, kind::RadioButton },
        { "PropertiesAutosavePage", "spinBoxSaveEveryActions.edit", 118, kind::Edit },
        { "PropertiesAutosavePage", "spinBoxSaveEveryActions", 119, kind::SpinBox },

        { "PropertiesChordSymbolsPage", "comboBoxAppearance", 8194, 0 },
        { "PropertiesChordSymbolsPage", "checkBoxLongTonalityNames", 8196, kind::CheckBox },
        { "PropertiesChordSymbolsPage", "lineEditGuitarScale", 8203, kind::Edit },
        { "PropertiesChordSymbolsPage", "spinBoxGuitarScale", 8204, kind::SpinBox },
        { "PropertiesChordSymbolsPage", "comboBoxFontName", 8197, 0 },
        { "PropertiesChordSymbolsPage", "btnColor", 8193, kind::Button },
        { "PropertiesChordSymbolsPage", "colorFrame", 24577, kind::StaticColor },
        { "PropertiesChordSymbolsPage", "checkBoxBold", 8200, 0 },
        { "PropertiesChordSymbolsPage", "checkBoxItalic", 8198, 0 },
        { "PropertiesChordSymbolsPage", "lineEditSize", 8201, kind::Edit },
        { "PropertiesChordSymbolsPage", "spinBoxSize", 8202, kind::SpinBox },

        { "PropertiesDisplayPage", "cbPageUnits", 48, kind::ComboBox },
        { "PropertiesDisplayPage", "lineEditLength", 49, kind::Edit },

        { "PropertiesMidiPage", "cb1part1staff", 1872, kind::ComboBox },
        { "PropertiesMidiPage", "cb2part1staff", 1873, 0 },
        { "PropertiesMidiPage", "cb2part2staff", 1874, 0 },
        { "PropertiesMidiPage", "cb3part1staff", 1875, 0 },
        { "PropertiesMidiPage", "cb3part2staff", 1876, 0 },
        { "PropertiesMidiPage", "cb3part3staff", 1877, 0 },
        { "PropertiesMidiPage", "cb4part1staff", 1878, 0 },
        { "PropertiesMidiPage", "cb4part2staff", 1879, 0 },
        { "PropertiesMidiPage", "cb4part3staff", 1880, 0 },
        { "PropertiesMidiPage", "cb4part4staff", 1881, 0 },

        { "PropertiesNotificationsPage", "cbOnBtnSelected", 769, 0 },
        { "PropertiesNotificationsPage", "chBoxShowWarning", 770, 0 },
        { "PropertiesNotificationsPage", "chBoxShowPasteOptions", 80, 0 },
        { "PropertiesNotificationsPage", "chBoxShowNotification", 1061, 0 },
        { "PropertiesNotificationsPage", "chBoxNotifyOnChangingStaff", 1063, 0 },
        { "PropertiesNotificationsPage", "cbWriteMidi", 1442, 0 },
        { "PropertiesNotificationsPage", "chBoxAskAboutMidiFormat", 1443, 0 },
        { "PropertiesNotificationsPage", "chBoxWarnWhileMovingVoice", 81, 0 },

        { "PropertiesPageNumPage", "cbShow", 8244, 0 },
        { "PropertiesPageNumPage", "cbHorizontalPos", 8245, 0 },
        { "PropertiesPageNumPage", "cbVerticalPos", 8246, 0 },
        { "PropertiesPageNumPage", "spinBoxBeginningPageNum.edit", 8300, kind::Edit },
        { "PropertiesPageNumPage", "spinBoxBeginningPageNum", 8301, kind::SpinBox },

        { "PropertiesPageTypePage", "cbPageType", 50, 0 },
        { "PropertiesPageTypePage", "cbPageOrientation", 51, 0 },

        { "PropertiesPlaybackPage", "comboBoxTimeSignature", 8321, 0 },
        { "PropertiesPlaybackPage", "checkBoxSwingPairs", 8322, 0 },
        { "PropertiesPlaybackPage", "checkBoxModifyRandomly", 8323, 0 },
        { "PropertiesPlaybackPage", "sliderStartTime", 8324, kind::Slider },
        { "PropertiesPlaybackPage", "labelStartTime", 8325, kind::Static },
        { "PropertiesPlaybackPage", "sliderVelocity", 8326, kind::Slider },
        { "PropertiesPlaybackPage", "labelVelocity", 8327, kind::Static },
        { "PropertiesPlaybackPage", "checkApplyDynamics", 8388, 0 },

        { "PropertiesScanningPage", "btnSelectScanner", 217, kind::Button },

        { "PropertiesScorePage", "cbTripletAngle", 8208, 0 },
        { "PropertiesScorePage", "chBoxInsideBracket", 8209, 0 },
        { "PropertiesScorePage", "cbFontName", 8213, kind::ComboBox },
        { "PropertiesScorePage", "spinBoxOctavasSize.edit", 8214, kind::Edit },
        { "PropertiesScorePage", "spinBoxOctavasSize", 8215, kind::SpinBox },
        { "PropertiesScorePage", "chBoxOverlapNotes", 8225, 0 },

        { "PropertiesSystemPage", "cbPartNames", 8240, 0 },
        { "PropertiesSystemPage", "chBoxNumberFirstMeasure", 8241, 0 },
        { "PropertiesSystemPage", "lineEditStartNumber", 8242, kind::Edit },
        { "PropertiesSystemPage", "cbMeasureAppearance", 8243, 0 },
        { "PropertiesSystemPage", "cbShowClefs", 8254, 0 },
        { "PropertiesSystemPage", "cbLyricAppearance", 8247, 0 },
        { "PropertiesSystemPage", "cbLineStyle", 8248, 0 },
        { "PropertiesSystemPage", "checkBoxMeasureWidths", 8352, 0 },
        { "PropertiesSystemPage", "chBoxMinimizeReformating", 8251, 0 },
        { "PropertiesSystemPage", "chBoxDisplayRhythmicErr", 8252, 0 },
        { "PropertiesSystemPage", "chBoxAutotuplets", 8253, 0 },

        { "PropertiesUIPage", "chBoxKeepPlaybackOpen", 83, 0 },
        { "PropertiesUIPage", "chBoxFloatingMiniConsole", 8366, 0 },
        { "PropertiesUIPage", "comboViewMode", 8372, 0 },
        { "PropertiesUIPage", "comboViewPane", 8373, 0 },
        { "PropertiesUIPage", "chBoxShowActiveStaff", 65, 0 },
        { "PropertiesUIPage", "chBoxShowMargins", 66, 0 },
        { "PropertiesUIPage", "chBoxOverlay", 73, 0 },
        { "PropertiesUIPage", "chBoxSuppressAutoOpen", 8377, 0 },
        { "PropertiesUIPage", "chBoxShowTaskWindow", 67, 0 },
        { "PropertiesUIPage", "chBoxShowSummary", 8249, 0 },
        { "PropertiesUIPage", "chBoxShowSaveAsDialog", 8250, 0 },
        { "PropertiesUIPage", "chBoxLaunchUnifyScore", 530, 0 },
    };
    // MIDI channel N: colour button 1283 + N, swatch 16384 above it.
    for (UINT n = 1; n <= 16; ++n) {
        // Channel 1 gets button id 1284 and channel 16 gets 1299.
        // ButtonsForwardTheirIdsToTheDialog uses the same formula for the command it expects.
        cases.push_back({ "PropertiesMidiPage", "btnChannel" + std::to_string(n), 1283 + n, kind::Button });
        // The swatches run from 17668 for channel 1 to 17683 for channel 16, each 16384 above its
        // button: 17668 - 1284 = 16384.
        cases.push_back(
            { "PropertiesMidiPage", "colorChannel" + std::to_string(n), 17667 + n, kind::StaticColor });
    }
    // Text symbols: font, bold, italic, underline, size edit at consecutive ids, the spin one higher.
    const struct
    {
        // The common part of the check box, edit and spin box names in a row: "Tempo" leads to
        // checkBoxTempoBold, lineEditTempo and spinBoxTempo.
        const char* pszKind;
        // The font box name is written out in full because it cannot be built from pszKind in
        // every row.
        const char* pszFont;
        // The id of the font box, from which the other five ids of the row are counted. The rows
        // mostly start six apart, but the last starts at 8293, seven after 8286, so the start
        // cannot be computed from the row's position.
        UINT nFirst;
    } kTextRows[] = {
        { "MultimeasureRests", "comboBoxMultimeasureRests", 8256 },
        { "Tuplets", "comboBoxTuplets", 8262 },
        { "Dynamics", "comboBoxDynamics", 8268 },
        { "CodaMarkings", "comboBoxCodeMarkings", 8274 },
        { "Tempo", "comboBoxTempo", 8280 },
        { "Expression", "comboBoxExpression", 8286 },
        { "MeasureNumbers", "comboBoxMeasureNumbers", 8293 },
    };
    // Each row yields six controls. For Tempo these are the font box at 8280, bold 8281, italic
    // 8282, underline 8283, the size edit 8284 and its spin box 8285.
    for (const auto& row : kTextRows) {
        const std::string k = row.pszKind;
        const char* pszForm = "PropertiesTextSymbolsPage";
        cases.push_back({ pszForm, row.pszFont, row.nFirst, kind::ComboBox });
        cases.push_back({ pszForm, "checkBox" + k + "Bold", row.nFirst + 1, kind::CheckBox });
        cases.push_back({ pszForm, "checkBox" + k + "Italic", row.nFirst + 2, kind::CheckBox });
        cases.push_back({ pszForm, "checkBox" + k + "Underline", row.nFirst + 3, kind::CheckBox });
        cases.push_back({ pszForm, "lineEdit" + k, row.nFirst + 4, kind::Edit });
        cases.push_back({ pszForm, "spinBox" + k, row.nFirst + 5, kind::SpinBox });
    }
    return cases;
}

// Every control a page stamps, and nothing else: labels, group boxes, the language box and the
// controls a page keeps out of the exchange carry no id.
TEST(SettingsPagesTest, EachPageStampsExactlyItsControlsWithTheirPropertyIds)
{
    // The test makes two passes over the same table. The first compares the complete set of
    // stamped controls of each form, which exposes extra ids; the second looks up each control on
    // its own, which checks the search by id and the control kind.
    const std::vector<PageControlCase> cases = AllControlCases();
    for (const std::string& form : kAllForms) {
        SCOPED_TRACE(form);
        RecordingPropertiesManager manager;
        auto pPage = MakePage(form, &manager);

        // Keyed by widget name, so a failure prints names next to ids. A name can appear only once
        // per form in such a map, so the control names within a form have to be distinct.
        std::map<std::string, UINT> expected;
        for (const PageControlCase& c : cases) {
            if (form == c.pszForm)
                expected[c.name] = c.nId;
        }
        std::map<std::string, UINT> stamped;
        for (QWidget* pWidget : pPage->findChildren<QWidget*>()) {
            ControlID id;
            // GetControlIDProperty returns 0 on success. A widget that claims an id which cannot
            // be read is left out of the map, so an expected control in that state shows up as a
            // difference below.
            if (HasControlID(pWidget) && GetControlIDProperty(pWidget, id) == 0)
                stamped[PageWidgetName(pWidget)] = id.nID;
        }
        // Comparing whole maps catches three mistakes at once: an expected control without an id,
        // a control stamped with another id, and a stamped control that the table does not list.
        EXPECT_EQ(stamped, expected);
    }

    for (const PageControlCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszForm) + " " + c.name);
        // A new page for each row and no manager, so the ids have to be in place after
        // construction alone, without a dialog.
        auto pPage = MakePage(c.pszForm, nullptr);
        QWidget* pWidget = FindPageWidget(pPage.get(), c.name);
        // ASSERT leaves the whole test function, not just this round of the loop, so after a
        // failure here the remaining rows are not checked.
        ASSERT_NE(pWidget, nullptr);
        // The dialog finds the control by its id.
        EXPECT_EQ(FindById(pPage.get(), c.nId), pWidget);
        // The kind is compared only where the table gives one. ControlID is read again from the
        // widget itself, not from the result of the lookup by id.
        if (c.nKind != 0) {
            ControlID id;
            ASSERT_EQ(GetControlIDProperty(pWidget, id), 0);
            EXPECT_EQ(id.nKind, c.nKind);
        }
    }
}

// --- Forms ---------------------------------------------------------------------------------------

struct PageFormCase
{
    // Also the object name that the built page must report.
    const char* pszForm;
    // A width of 0 turns the size check off for the form, and the height is then ignored too. The
    // MP3 export form is entered that way.
    int nWidth;
    int nHeight;
    // Every visible-text string of the form: label and button texts, group box titles.
    std::vector<const char*> texts;
};

// Returns the expected size and texts of each form. The order of the texts does not matter because
// the test sorts both sides, but repeats do: "Value" stands twice for the dynamics page since two
// labels show it.
std::vector<PageFormCase> AllFormCases()
{
    std::vector<PageFormCase> cases = {
        { "PropertiesDynamicsPage", 559, 574,
            { "Hairpins", "Start", "End", "Crescendo", "Decrescendo", "Dynamics Marks", "Value", "Value",
                "pppp", "ppp", "pp", "p", "mp", "fp", "mf", "f", "ff", "fff", "ffff", "sfp", "sfz", "cresc",
                "decresc", "hidden" } },
        { "PropertiesMP3ExportPage", 0, 0, { "MP3 Export", "Channeling", "Bitrate", "Quality", "Volume" } },
        { "PropertiesAutosavePage", 587, 421, { "Save rule", "Every", "mins", "Every", "actions" } },
        { "PropertiesChordSymbolsPage", 880, 598,
            { "General", "Chord Symbol Appearance:", "Long tonality chord names",
                "Guitar chords scale (in %)", "Chord name", "Font name", "Bold", "Italic", "Size (in %)",
                "Color" } },
        { "PropertiesDisplayPage", 640, 454,
            { "Display units", "Page units", "Zoom calibration",
                "Please measure the line above and provide its length in the box below.",
                "This will make the score appear on the screen with the same size as on the printed "
                "paper" } },
        { "PropertiesNotificationsPage", 597, 515,
            { "System Manager and Part Linking", "When any 'prev'or 'next' button is selected",
                "Show warning when data can be lost", "Score Editing",
                "Show paste options dialog before pasting", "Show notification for hidden symbols",
                "Notify if changing staff properties will cause losing data", "Midi writing", "Write midi",
                "Ask about midi writing format", "Score structure",
                "Warn while trying to move voice from one part to another" } },
        { "PropertiesPageNumPage", 555, 391,
            { "Page numbers", "Show", "Horizontal position", "Vertical position",
                "Set beginning page number" } },
        { "PropertiesPageTypePage", 664, 473,
            { "Page type default settings", "Default page type", "Default page orientation",
                "Printing and MusicXML output", "Center music on page" } },
        { "PropertiesPlaybackPage", 951, 575,
            { "Time Signature", "Lock to Time Signature:", "Swing", "Swing pairs of beamed notes",
                "Randomizer", "Modify start time and velocity randomly", "Start time:", "5%",
                "Velocity:", "15%", "Dynamics", "Apply all dynamics to Active Staffline only" } },
        { "PropertiesScanningPage", 616, 396, { "Scanning", "Select Scanner Driver" } },
        { "PropertiesScorePage", 582, 406,
            { "Triplet", "Triplet Angle", "Inside Bracket", "Octavas", "Font name", "Size (in %)",
                "Overlap mode", "Overlap notes" } },
        { "PropertiesSystemPage", 538, 447,
            { "Part names", "Show part names:", "Measure numbers", "Number first measure", "Starting number",
                "Appearance", "Clefs", "Show clefs", "Lyric", "Lyric Appearance", "Cross-staff voicing",
                "Line style", "Auto-spacing", "Constrain measure widths", "Editing", "Minimize reformating",
                "Display Rhythmic Errors", "Suggest Auto-tuplets" } },
        { "PropertiesTextSymbolsPage", 778, 626,
            { "Text symbols", "Font name:", "Bold", "Italic", "Underline", "Size (in %)",
                "Multimeasure rests", "Tuplets", "Dynamics", "Coda markings", "Tempo", "Expression",
                "Measure numbers", "Text styles" } },
        { "PropertiesUIPage", 555, 575,
            { "General", "Language", "Playback", "Keep Playback Console open",
                "Do not open floating Mini Console after new file is created", "Score editing", "View mode",
                "View pane", "Show active staff", "Show margins", "Overlay",
                "Suppress auto-open of Symbol Selector", "Starting program", "Show Task Window on Start",
                "Recognition", "Show summary after recognition", "Show 'Save as' dialog after recognition",
                "Launch Zerav Urevu after Recognition", "Show chord names only (no frets)" } },
    };
    // Kept apart from the table because its texts are partly generated. Eleven fixed strings and
    // two for each of the 16 channels make 43 in all.
    PageFormCase midi { "PropertiesMidiPage", 605, 549,
        { "MIDI Instrument defaults", "Staves per system", "Top staff", "2nd staff", "3rd staff", "4th staff",
            "1 part / system", "2 parts / system", "3 parts / system", "4 parts / system",
            "Channel colors" } };
    // The cases hold bare char pointers, so the strings behind them must outlive this function.
    // Static storage does that; a local vector would leave the returned pointers dangling.
    static std::vector<std::string> channelTexts;
    // Without this a second call would append the 16 names again. Clearing also ends the strings
    // that an earlier result points to, so a result must not be used after the next call.
    channelTexts.clear();
    // The vector is filled completely before the next loop takes any pointer. Growth can move the
    // strings, and a short one such as "Channel 1" may keep its characters inside the object, so a
    // pointer taken while filling could go stale.
    for (int n = 1; n <= 16; ++n)
        channelTexts.push_back("Channel " + std::to_string(n));
    for (const std::string& text : channelTexts) {
        midi.texts.push_back(text.c_str());
        midi.texts.push_back("Change");
    }
    // The copy shares the char pointers with midi, and they point into literals and channelTexts,
    // so it stays usable after the local variable is gone.
    cases.push_back(midi);
    return cases;
}

// Collects the texts a page shows and returns them sorted, with repeats kept. Hidden widgets are
// included because findChildren ignores visibility, which is why "Center music on page" and
// "hidden" are in the expected tables although their widgets are kept out of sight.
std::vector<std::string> PageTexts(QWidget* pPage)
{
    std::vector<std::string> texts;
    for (QWidget* pWidget : pPage->findChildren<QWidget*>()) {
        QString text;
        // QAbstractButton covers push buttons, check boxes and radio buttons in one branch. A
        // group box is not a button and keeps its text in title(), so it needs a branch of its
        // own.
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            text = pLabel->text();
        else if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            text = pButton->text();
        else if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
            text = pGroup->title();
        // Widgets of other classes and those with no text leave the string empty and are skipped,
        // so the tables need not list blanks.
        if (!text.isEmpty())
            texts.push_back(text.toStdString());
    }
    // The order of children follows how the form was built. Sorting makes the comparison depend on
    // the texts alone, so moving a control within a form does not break it.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Checks the pages as they are right after construction, before a dialog has filled or loaded them
// and with no translator of the test installed, so the texts are expected in their source wording.
TEST(SettingsPagesTest, FormsHaveTheirNamesSizesAndTextsAndNoToolTipsOrItems)
{
    for (const PageFormCase& c : AllFormCases()) {
        SCOPED_TRACE(c.pszForm);
        auto pPage = MakePage(c.pszForm, nullptr);
        // The object name is turned into a std::string so that the comparison with the char
        // pointer is by content and not by address.
        EXPECT_EQ(pPage->objectName().toStdString(), c.pszForm);
        EXPECT_EQ(pPage->windowTitle(), QStringLiteral("Form"));
        // The size is that of a page that has been neither shown nor resized, so it is the one set
        // during construction.
        if (c.nWidth != 0) {
            EXPECT_EQ(pPage->size(), QSize(c.nWidth, c.nHeight));
        }

        std::vector<std::string> expected(c.texts.begin(), c.texts.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(PageTexts(pPage.get()), expected);

        for (QWidget* pWidget : pPage->findChildren<QWidget*>())
            EXPECT_TRUE(pWidget->toolTip().isEmpty()) << pWidget->objectName().toStdString();
        // Combo items come from the registration, added by the dialog; only the language box has its own.
        for (QComboBox* pCombo : pPage->findChildren<QComboBox*>()) {
            // An item that a page put into another box by itself would stand in front of the ones
            // the dialog adds later and shift their indexes.
            if (pCombo->objectName() != QLatin1String("comboBoxLanguage")) {
                EXPECT_EQ(pCombo->count(), 0) << pCombo->objectName().toStdString();
            }
        }
    }
}

// Marks every text of one context, so that a test sees which texts went through it.
class SettingsPagesMarkingTranslator : public QTranslator
{
public:
    // Keeps its own copy of the context, so the string passed in need not outlive the constructor.
    explicit SettingsPagesMarkingTranslator(QString context)
        : m_context(std::move(context))
    {
    }
    // The base class answers from loaded translation data, and none is loaded here. Returning
    // false tells Qt that this translator does have texts to offer.
    bool isEmpty() const override { return false; }
    // Called by Qt for each text it looks up. The disambiguation and the plural count are ignored,
    // so every text of the context is marked alike.
    QString translate(const char* pszContext, const char* pszSource, const char*, int) const override
    {
        // With the context "PropertiesScorePage" the source text "Triplet" comes back as
        // "<Triplet>". The same text requested under another context stays unmarked and fails the
        // test.
        if (m_context == QLatin1String(pszContext))
            return QStringLiteral("<") + QString::fromUtf8(pszSource) + QStringLiteral(">");
        // A null string means that there is no translation, so Qt goes on to the next translator
        // or falls back to the source text.
        return QString();
    }

private:
    QString m_context;
};

TEST(SettingsPagesTest, EveryTextIsTranslatedUnderTheFormName)
{
    for (const std::string& form : kAllForms) {
        SCOPED_TRACE(form);
        SettingsPagesMarkingTranslator translator(QString::fromStdString(form));
        // Installed before the page is built, because the page fetches its texts during
        // construction. A translator installed after that would come too late for the first texts.
        QCoreApplication::installTranslator(&translator);
        auto pPage = MakePage(form, nullptr);
        // The texts already stored in the page keep their marks, so the checks can follow the
        // removal. The next form then begins without this form's context being marked.
        QCoreApplication::removeTranslator(&translator);

        EXPECT_EQ(pPage->windowTitle(), QStringLiteral("<Form>"));
        const std::vector<std::string> texts = PageTexts(pPage.get());
        // An empty list would let the loop below pass without checking a single text.
        EXPECT_FALSE(texts.empty());
        // This takes in the preset value labels of the playback page too: "5%" and "15%" must also
        // go through the form's context.
        for (const std::string& text : texts)
            EXPECT_TRUE(text.size() >= 2 && text.front() == '<' && text.back() == '>') << text;
    }
}

// Controls that a page keeps out of sight or out of reach, whatever the form says.
TEST(SettingsPagesTest, PagesHideAndDisableExactlyTheirFixedControls)
{
    struct HiddenCase
    {
        const char* pszForm;
        // Widgets expected to be hidden in their own right, by object name. The comparison is for
        // equality, so hiding one more control on a page has to be entered here.
        std::set<std::string> hidden;
        // Separate from the hidden set, because a control can be out of sight and still enabled.
        // The chord names box on the UI page is the one that is in both.
        std::set<std::string> disabled;
    };
    const HiddenCase cases[] = {
        { "PropertiesDynamicsPage",
            { "labelCresc", "labelDecresc", "labelHidden", "spinBoxCresc", "spinBoxDecresc",
                "spinBoxHidden" },
            {} },
        { "PropertiesPageTypePage", { "chBoxCenterMusic" }, {} },
        { "PropertiesTextSymbolsPage", { "btnTextStyles" }, {} },
        { "PropertiesUIPage", { "chBoxShowChordNames" }, { "chBoxShowChordNames" } },
    };
    for (const std::string& form : kAllForms) {
        SCOPED_TRACE(form);
        // The starting expectation is that nothing is hidden or disabled. It stands for each form
        // without an entry in the table above and is replaced as a whole when there is one.
        HiddenCase expected { form.c_str(), {}, {} };
        for (const HiddenCase& c : cases) {
            if (form == c.pszForm)
                expected = c;
        }
        auto pPage = MakePage(form, nullptr);
        std::set<std::string> hidden;
        std::set<std::string> disabled;
        for (QWidget* pWidget : pPage->findChildren<QWidget*>()) {
            const std::string name = pWidget->objectName().toStdString();
            // Skips nameless widgets and those that Qt creates inside its own controls, whose
            // names begin with "qt_", such as the line edit in a spin box. Their state belongs to
            // Qt and not to the page.
            if (name.empty() || name.rfind("qt_", 0) == 0)
                continue;
            // The page is never shown here, so isVisible() would be false for every child.
            // isHidden() stays false for a child that is merely waiting for its parent and is true
            // for one that was hidden explicitly.
            if (pWidget->isHidden())
                hidden.insert(name);
            // A widget also counts as disabled when one of its ancestors is, so disabling a group
            // box would bring its named children into this set.
            if (!pWidget->isEnabled())
                disabled.insert(name);
        }
        EXPECT_EQ(hidden, expected.hidden);
        EXPECT_EQ(disabled, expected.disabled);
    }
}

// These edits are squeezed to nothing by their maximum size instead of being hidden, which is why
// the test for hidden controls does not list them. They still carry the ids through which the
// sizes are read.
TEST(SettingsPagesTest, InvisibleSizeEditsTakeNoRoom)
{
    const struct
    {
        const char* pszForm;
        const char* pszEdit;
    } cases[] = {
        { "PropertiesChordSymbolsPage", "lineEditGuitarScale" },
        { "PropertiesChordSymbolsPage", "lineEditSize" },
        { "PropertiesTextSymbolsPage", "lineEditMultimeasureRests" },
        { "PropertiesTextSymbolsPage", "lineEditTuplets" },
        { "PropertiesTextSymbolsPage", "lineEditDynamics" },
        { "PropertiesTextSymbolsPage", "lineEditCodaMarkings" },
        { "PropertiesTextSymbolsPage", "lineEditTempo" },
        { "PropertiesTextSymbolsPage", "lineEditExpression" },
        { "PropertiesTextSymbolsPage", "lineEditMeasureNumbers" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszEdit);
        auto pPage = MakePage(c.pszForm, nullptr);
        // Showing the page makes its layout run. Before that the geometry of the edit is not the
        // one the layout assigns, and the check below would say little.
        pPage->show();
        QWidget* pEdit = FindPageWidget(pPage.get(), c.pszEdit);
        ASSERT_NE(pEdit, nullptr);
        EXPECT_EQ(pEdit->maximumSize(), QSize(0, 0));
        // A rectangle is empty as soon as its width or height is zero, so the position the layout
        // gives the edit plays no part.
        EXPECT_TRUE(pEdit->geometry().isEmpty());
    }
}

// Gathers settings that the other tests do not see: number formats, size policies, frames and
// orientations. Each page is a local object, and none of them is given a manager.
TEST(SettingsPagesTest, FormControlSettings)
{
    QMQtPropertiesMP3ExportPage mp3;
    auto* pGain = mp3.findChild<QDoubleSpinBox*>("spinBoxGain");
    ASSERT_NE(pGain, nullptr);
    // One decimal is needed for steps of 0.2 and for the 0.4 set below, which a box without
    // decimals would round to 0.
    EXPECT_EQ(pGain->decimals(), 1);
    EXPECT_DOUBLE_EQ(pGain->maximum(), 10.0);
    EXPECT_DOUBLE_EQ(pGain->singleStep(), 0.2);
    // The dialog's value 0.4 must survive the box's rounding.
    pGain->setValue(0.4);
    EXPECT_DOUBLE_EQ(pGain->value(), 0.4);

    QMQtPropertiesMidiPage midi(nullptr);
    const auto combos = midi.findChildren<QComboBox*>();
    // One box for each part of the four layouts, 1 + 2 + 3 + 4 = 10. Together with the checks in
    // the loop this shows that every combo box of the page has the same width settings.
    EXPECT_EQ(combos.size(), 10);
    for (QComboBox* pCombo : combos) {
        // The enumerator is deprecated in Qt, so the warning is silenced for this single
        // comparison and switched on again right after it.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        EXPECT_EQ(pCombo->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLength);
        QT_WARNING_POP
        EXPECT_EQ(pCombo->minimumContentsLength(), 10);
    }
    for (int n = 1; n <= 16; ++n) {
        auto* pSwatch = midi.findChild<QFrame*>(QStringLiteral("colorChannel%1").arg(n));
        ASSERT_NE(pSwatch, nullptr);
        EXPECT_EQ(pSwatch->minimumSize(), QSize(30, 20));
        EXPECT_EQ(pSwatch->frameShape(), QFrame::StyledPanel);
        EXPECT_EQ(pSwatch->lineWidth(), 2);
    }

    QMQtPropertiesChordSymbolsPage chords(nullptr);
    auto* pFrame = chords.findChild<QFrame*>("colorFrame");
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->minimumSize(), QSize(30, 25));
    EXPECT_EQ(pFrame->frameShadow(), QFrame::Raised);

    // The calibration line keeps its measured length however wide the page is.
    QMQtPropertiesDisplayPage display(nullptr);
    // The form itself is 640 wide, so 1200 gives the layout plenty of spare room that it could
    // hand to the line.
    display.resize(1200, 600);
    display.show();
    auto* pLine = display.findChild<QFrame*>("lineCalibration");
    ASSERT_NE(pLine, nullptr);
    // The user measures this line on the screen and types in its length, so a line that stretched
    // with the page would make the entered number mean something different at each window size.
    EXPECT_EQ(pLine->width(), 440);
    EXPECT_EQ(pLine->frameShape(), QFrame::HLine);
    EXPECT_EQ(pLine->frameShadow(), QFrame::Sunken);

    QMQtPropertiesPlaybackPage playback(nullptr);
    for (const char* pszSlider : { "sliderStartTime", "sliderVelocity" }) {
        auto* pSlider = playback.findChild<QSlider*>(pszSlider);
        ASSERT_NE(pSlider, nullptr);
        EXPECT_EQ(pSlider->orientation(), Qt::Horizontal);
    }
}

// --- Forwarding to the dialog --------------------------------------------------------------------

TEST(SettingsPagesTest, ButtonsForwardTheirIdsToTheDialog)
{
    struct ClickCase
    {
        const char* pszForm;
        std::string button;
        // The exact entry the recorder is expected to hold, made of the operation's name and the
        // id of the button.
        std::string call;
    };
    std::vector<ClickCase> cases = {
        { "PropertiesChordSymbolsPage", "btnColor", "Command 8193" },
        { "PropertiesScanningPage", "btnSelectScanner", "Command 217" },
    };
    // Button ids follow 1283 + N as in the control table, so btnChannel1 must send "Command 1284"
    // and btnChannel16 "Command 1299".
    for (int n = 1; n <= 16; ++n)
        cases.push_back({ "PropertiesMidiPage", "btnChannel" + std::to_string(n),
            "Command " + std::to_string(1283 + n) });
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.button);
        // A new recorder for each button starts with an empty list. It is declared before the
        // page, so the page goes first and its pointer to the manager stays valid as long as the
        // page exists.
        RecordingPropertiesManager manager;
        auto pPage = MakePage(c.pszForm, &manager);
        auto* pButton = qobject_cast<QPushButton*>(FindPageWidget(pPage.get(), c.button));
        ASSERT_NE(pButton, nullptr);
        // click() works on a page that is not shown, but it does nothing on a disabled button, so
        // this also requires the button to be enabled.
        pButton->click();
        // Exactly one entry is expected. A button connected twice, or one that reports a second
        // operation as well, would fail.
        EXPECT_EQ(manager.calls, std::vector<std::string> { c.call });
    }
}

TEST(SettingsPagesTest, SaveRuleRadioButtonsReportEveryToggle)
{
    RecordingPropertiesManager manager;
    QMQtPropertiesAutosavePage page(&manager);
    auto* pMins = page.findChild<QRadioButton*>("radioBtnEveryMins");
    auto* pActions = page.findChild<QRadioButton*>("radioBtnEveryActions");
    ASSERT_TRUE(pMins && pActions);

    // A single entry is expected from this click, so neither button may be checked beforehand. Had
    // the actions button been on, its switching off would have been reported as "Checked 113" too.
    pMins->click();
    EXPECT_EQ(manager.calls, std::vector<std::string> { "Checked 112" });

    // Checking the other one also unchecks the first: both toggles reach the dialog.
    manager.calls.clear();
    pActions->click();
    // Which of the two toggles is reported first does not matter, so the entries are sorted before
    // they are compared.
    std::sort(manager.calls.begin(), manager.calls.end());
    EXPECT_EQ(manager.calls, (std::vector<std::string> { "Checked 112", "Checked 113" }));
}

TEST(SettingsPagesTest, UnitChangeAsksTheDialogToConvert)
{
    RecordingPropertiesManager manager;
    QMQtPropertiesDisplayPage page(&manager);
    auto* pUnits = page.findChild<QComboBox*>("cbPageUnits");
    ASSERT_NE(pUnits, nullptr);
    {
        // The dialog fills and loads with signals blocked.
        const QSignalBlocker blocker(pUnits);
        // Filling an empty combo box makes its first item current, and that counts as an index
        // change. With signals blocked the page hears nothing of it.
        pUnits->addItems({ "inches", "cm" });
    }
    EXPECT_TRUE(manager.calls.empty());
    // Index 0 is current after the filling, so going to 1 and back to 0 makes two real changes and
    // two reports. The index is set by code, so the page has to react to any index change and not
    // just to a user's pick.
    pUnits->setCurrentIndex(1);
    pUnits->setCurrentIndex(0);
    EXPECT_EQ(manager.calls, (std::vector<std::string> { "SelectionChanged", "SelectionChanged" }));
}

// The recorder has no entry for slider moves, so the test watches their side effect instead: a
// control wrapper that exists in the manager only after the page has asked for its slider.
TEST(SettingsPagesTest, SliderMovesLookUpTheirOwnSliderInTheDialog)
{
    // The dialog's window holds the page; the dialog goes first, while the widgets still exist.
    QWidget window;
    RecordingPropertiesManager manager;
    ASSERT_TRUE(manager.Attach(&window));
    // The window is the parent and deletes the page, so the plain new needs no matching delete.
    auto* pPage = new QMQtPropertiesPlaybackPage(&manager, &window);
    auto* pStart = pPage->findChild<QSlider*>("sliderStartTime");
    auto* pVelocity = pPage->findChild<QSlider*>("sliderVelocity");
    ASSERT_TRUE(pStart && pVelocity);
    {
        // The dialog binds the ranges with signals blocked.
        const QSignalBlocker blockStart(pStart);
        const QSignalBlocker blockVelocity(pVelocity);
        // Raising the minimum to 1 can move the slider's value, which would reach the page as a
        // move before the test has begun.
        pStart->setRange(1, 50);
        pVelocity->setRange(1, 50);
    }

    // FindChild returns null as long as no wrapper has been made for the id, which makes it a
    // probe that does not create one itself.
    EXPECT_EQ(manager.FindChild(8324), nullptr);
    pStart->setValue(20);
    EXPECT_NE(dynamic_cast<CSliderCtrl*>(manager.FindChild(8324)), nullptr);
    // Moving the start time slider must not have touched the velocity slider. A handler that
    // looked up both ids, or the wrong one, would fail here or in the check above.
    EXPECT_EQ(manager.FindChild(8326), nullptr);
    pVelocity->setValue(30);
    EXPECT_NE(dynamic_cast<CSliderCtrl*>(manager.FindChild(8326)), nullptr);
    // Slider moves take the lookup path only, so none of the recorded operations may have been
    // called.
    EXPECT_TRUE(manager.calls.empty());
    // The manager lets go of the window while the window and its page still exist. Both locals are
    // destroyed afterwards, the manager before the window.
    manager.Detach();
}

// Pages built without a dialog (as a designer preview or by mistake) ignore the user.
TEST(SettingsPagesTest, PagesWithoutDialogIgnoreInput)
{
    // There is nothing to compare here: the test passes when none of the inputs crashes a page
    // that holds a null manager. Each kind of input control that these pages forward from is
    // operated.
    for (const std::string& form : kManagerForms) {
        SCOPED_TRACE(form);
        auto pPage = MakePage(form, nullptr);
        for (QAbstractButton* pButton : pPage->findChildren<QAbstractButton*>())
            pButton->click();
        for (QComboBox* pCombo : pPage->findChildren<QComboBox*>()) {
            // Two items are added so that setting index 1 is a change, whether the box has
            // selected its first item by itself or, like the font boxes, still has no selection.
            pCombo->addItems({ "a", "b" });
            pCombo->setCurrentIndex(1);
        }
        // Moving by one from the current value, not to a fixed one, makes a change unless the
        // slider already stands at its maximum.
        for (QSlider* pSlider : pPage->findChildren<QSlider*>())
            pSlider->setValue(pSlider->value() + 1);
    }
}

// --- Page behaviour ------------------------------------------------------------------------------

TEST(SettingsPagesTest, HairpinValuesKeepTheirOrderWhileEdited)
{
    struct HairpinCase
    {
        // The one box that is changed in the case; the other three may move only as a consequence.
        const char* pszEdited;
        int nValue;
        // A crescendo keeps start <= end and a decrescendo start >= end. The edited box wins and
        // pulls its partner along: a crescendo start of 150 passes the end of 130, so the end
        // becomes 150 too, while a start of 100 leaves it at 130. The other hairpin stays as it
        // was.
        int nCrescStart, nCrescEnd, nDecrescStart, nDecrescEnd; // expected afterwards
    };
    // Starting from crescendo 70 -> 130 and decrescendo 130 -> 70.
    const HairpinCase cases[] = {
        { "spinBoxCrescendoStart", 150, 150, 150, 130, 70 },
        { "spinBoxCrescendoStart", 100, 100, 130, 130, 70 },
        { "spinBoxCrescendoEnd", 60, 60, 60, 130, 70 },
        { "spinBoxCrescendoEnd", 200, 70, 200, 130, 70 },
        { "spinBoxDecrescendoStart", 60, 70, 130, 60, 60 },
        { "spinBoxDecrescendoStart", 100, 70, 130, 100, 70 },
        { "spinBoxDecrescendoEnd", 150, 70, 130, 150, 150 },
        { "spinBoxDecrescendoEnd", 10, 70, 130, 130, 10 },
    };
    for (const HairpinCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszEdited) + " " + std::to_string(c.nValue));
        QMQtPropertiesDynamicsPage page;
        auto spin = [&page](const char* pszName) { return page.findChild<QSpinBox*>(pszName); };
        const std::pair<const char*, int> initial[]
            = { { "spinBoxCrescendoStart", 70 }, { "spinBoxCrescendoEnd", 130 },
                  { "spinBoxDecrescendoStart", 130 }, { "spinBoxDecrescendoEnd", 70 } };
        for (const auto& [pszName, nValue] : initial) {
            QSpinBox* pSpin = spin(pszName);
            ASSERT_NE(pSpin, nullptr);
            // The boxes are set up one after the other. Without the blocker the page would react
            // to each step and shift a partner that does not have its starting value yet.
            const QSignalBlocker blocker(pSpin);
            // The range comes before the value because a spin box clamps what it is given; under a
            // narrower range 130 might not be accepted. The limits 10 and 200 also admit every
            // value in the cases.
            pSpin->setRange(10, 200);
            pSpin->setValue(nValue);
        }
        // No blocker this time, so the change reaches the page just as an edit by the user would.
        spin(c.pszEdited)->setValue(c.nValue);
        EXPECT_EQ(spin("spinBoxCrescendoStart")->value(), c.nCrescStart);
        EXPECT_EQ(spin("spinBoxCrescendoEnd")->value(), c.nCrescEnd);
        EXPECT_EQ(spin("spinBoxDecrescendoStart")->value(), c.nDecrescStart);
        EXPECT_EQ(spin("spinBoxDecrescendoEnd")->value(), c.nDecrescEnd);
    }
}

// Stored settings may break the order that editing enforces. Loading them must not alter them, and
// since the page corrects only in answer to signals, blocked signals leave them alone.
TEST(SettingsPagesTest, StoredHairpinValuesAreShownAsTheyAre)
{
    QMQtPropertiesDynamicsPage page;
    auto* pStart = page.findChild<QSpinBox*>("spinBoxCrescendoStart");
    auto* pEnd = page.findChild<QSpinBox*>("spinBoxCrescendoEnd");
    ASSERT_TRUE(pStart && pEnd);
    // The ranges are set with signals on, so the page may still adjust values at this point. That
    // has no effect on the result, because both values are set afterwards.
    pStart->setRange(10, 200);
    pEnd->setRange(10, 200);
    {
        const QSignalBlocker blockStart(pStart);
        const QSignalBlocker blockEnd(pEnd);
        pEnd->setValue(80);
        // The start of 150 lies above the end of 80. Had the page heard this change it would have
        // raised the end to 150, as in the hairpin cases above.
        pStart->setValue(150);
    }
    EXPECT_EQ(pStart->value(), 150);
    EXPECT_EQ(pEnd->value(), 80);
}

// The dialog reads a size through the edit with the property id; the user turns the spin control
// one id higher. Every turn must reach the edit.
TEST(SettingsPagesTest, SizeEditsFollowTheirSpinControls)
{
    const struct
    {
        const char* pszForm;
        // Only the id of the edit is listed, and the spin box is looked up at the next one. For
        // the text symbol rows it is the font box id plus 4, for example 8256 + 4 = 8260.
        UINT nEditId;
    } cases[] = {
        { "PropertiesAutosavePage", 116 },
        { "PropertiesAutosavePage", 118 },
        { "PropertiesChordSymbolsPage", 8201 },
        { "PropertiesChordSymbolsPage", 8203 },
        { "PropertiesPageNumPage", 8300 },
        { "PropertiesScorePage", 8214 },
        { "PropertiesTextSymbolsPage", 8260 },
        { "PropertiesTextSymbolsPage", 8266 },
        { "PropertiesTextSymbolsPage", 8272 },
        { "PropertiesTextSymbolsPage", 8278 },
        { "PropertiesTextSymbolsPage", 8284 },
        { "PropertiesTextSymbolsPage", 8290 },
        { "PropertiesTextSymbolsPage", 8297 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszForm) + " " + std::to_string(c.nEditId));
        RecordingPropertiesManager manager;
        auto pPage = MakePage(c.pszForm, &manager);
        // The cast checks the class along with the id: a spin box stamped with the edit's id, or
        // the reverse, gives null and stops the test below.
        auto* pEdit = qobject_cast<QLineEdit*>(FindById(pPage.get(), c.nEditId));
        auto* pSpin = qobject_cast<QSpinBox*>(FindById(pPage.get(), c.nEditId + 1));
        ASSERT_TRUE(pEdit && pSpin);
        // The range is widened first so that 120 and 121 are both allowed whatever limits the form
        // has set; otherwise clamping could hide a change.
        pSpin->setRange(1, 10000);
        pSpin->setValue(120);
        EXPECT_EQ(pEdit->text(), QStringLiteral("120"));
        // Turns the control by one step, as its arrow buttons do, so the edit is checked for
        // stepping as well as for a value set by code.
        pSpin->stepBy(1);
        EXPECT_EQ(pEdit->text(), QStringLiteral("121"));
        // The page keeps edit and spin box in step by itself. A turn must not be passed on to the
        // dialog as a spin delta or in another recorded form.
        EXPECT_TRUE(manager.calls.empty());
    }
}

// A stored family that is not installed matches no item; the box must then have no current item,
// so that saving keeps the stored name instead of the first family.
TEST(SettingsPagesTest, FontBoxesStayUnselectedWhenFilled)
{
    struct FontCase
    {
        const char* pszForm;
        UINT nId;
    };
    // The two font boxes outside the text symbols page. The loop below adds the seven of that
    // page, whose ids are the row starts in the control table.
    std::vector<FontCase> cases = { { "PropertiesChordSymbolsPage", 8197 }, { "PropertiesScorePage", 8213 } };
    for (UINT nId : { 8256u, 8262u, 8268u, 8274u, 8280u, 8286u, 8293u })
        cases.push_back({ "PropertiesTextSymbolsPage", nId });
    for (const FontCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszForm) + " " + std::to_string(c.nId));
        auto pPage = MakePage(c.pszForm, nullptr);
        auto* pCombo = qobject_cast<QComboBox*>(FindById(pPage.get(), c.nId));
        ASSERT_NE(pCombo, nullptr);
        {
            // The box is filled as the dialog does it, with signals blocked. The missing selection
            // therefore cannot depend on the page hearing about an index change.
            const QSignalBlocker blocker(pCombo);
            pCombo->addItem("Arial");
            pCombo->addItem("Courier");
        }
        // An ordinary combo box selects its first item as soon as one is added to an empty list.
        // -1 is Qt's index for no current item.
        EXPECT_EQ(pCombo->currentIndex(), -1);
        EXPECT_TRUE(pCombo->currentText().isEmpty());
        // Adds more items with signals on, to show that neither later insertions nor live signals
        // bring a selection about. The list is now Arial, Courier, Helvetica, Times.
        pCombo->addItems({ "Helvetica", "Times" });
        EXPECT_EQ(pCombo->currentIndex(), -1);

        // A matching stored family and the user's choice select as usual.
        pCombo->setCurrentIndex(pCombo->findText("Courier"));
        EXPECT_EQ(pCombo->currentText(), QStringLiteral("Courier"));
        // Index 3 is the last of the four items, so one from the second filling can be chosen as
        // well.
        pCombo->setCurrentIndex(3);
        EXPECT_EQ(pCombo->currentText(), QStringLiteral("Times"));
    }
}

// The same through the wrapper the dialog fills the box with.
TEST(SettingsPagesTest, FontBoxFilledThroughItsWrapperHasNoSelection)
{
    QMQtPropertiesScorePage page;
    // Declared after the page and detached at the end, so the wrapper is finished with the page
    // before the page is destroyed.
    CWnd window;
    ASSERT_TRUE(window.Attach(&page));
    // The lookup by id must deliver the combo box wrapper and not just a general window, since the
    // calls below exist on that class.
    auto* pCombo = dynamic_cast<CComboBox*>(window.GetDlgItem(8213));
    ASSERT_NE(pCombo, nullptr);
    pCombo->AddString("Arial");
    pCombo->AddString("Courier");
    // CB_ERR is the wrapper's answer for no selection and corresponds to index -1 on the Qt side.
    EXPECT_EQ(pCombo->GetCurSel(), CB_ERR);
    // A choice made on purpose must still go through, otherwise a stored font could never be
    // shown.
    pCombo->SetCurSel(1);
    EXPECT_EQ(pCombo->GetCurSel(), 1);
    window.Detach();
}

TEST(SettingsPagesTest, LanguageBoxOffersTheManagersLanguages)
{
    QMQtPropertiesUIPage page;
    auto* pLanguage = page.findChild<QComboBox*>("comboBoxLanguage");
    ASSERT_NE(pLanguage, nullptr);
    // ASSERT, because the lines below read items 0 and 1 and rely on there being exactly two.
    ASSERT_EQ(pLanguage->count(), 2);
    EXPECT_EQ(pLanguage->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(pLanguage->itemText(1), QStringLiteral("Deutsch"));
    // The items carry no user data, so a language is known by its displayed text alone. That is
    // why the setter and getter work with strings.
    EXPECT_FALSE(pLanguage->itemData(0).isValid());
    // With no language chosen the box shows the first.
    EXPECT_STREQ(page.GetLanguageText().GetString(), "English");

    // A text that matches no item exactly leaves the box as it was, so the last three rows expect
    // the "English" set just before.
    const struct
    {
        const char* pszSet;
        const char* pszExpected;
    } cases[] = {
        { "Deutsch", "Deutsch" },
        { "English", "English" },
        { "deutsch", "English" }, // exact comparison: no change
        { "", "English" },
        { "Français", "English" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszSet);
        // Each case starts from English. Without this a rejected text would be judged against
        // whatever the previous case had left selected.
        page.SetLanguageText("English");
        page.SetLanguageText(c.pszSet);
        EXPECT_STREQ(page.GetLanguageText().GetString(), c.pszExpected);
    }
}

TEST(SettingsPagesTest, HiddenChordNamesBoxCannotTakeFocus)
{
    QMQtPropertiesUIPage page;
    // The page is shown so that the check below tells something: on a page that is not shown every
    // child is invisible anyway.
    page.show();
    auto* pBox = page.findChild<QCheckBox*>("chBoxShowChordNames");
    ASSERT_NE(pBox, nullptr);
    EXPECT_FALSE(pBox->isVisible());
    pBox->setFocus();
    // This can also hold merely because the window is not active. The check that the box is
    // disabled is the firmer one, as Qt gives no focus to a disabled widget.
    EXPECT_FALSE(pBox->hasFocus());
    EXPECT_FALSE(pBox->isEnabled());
}

} // namespace
} // namespace qm
