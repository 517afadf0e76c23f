/*
 * Checks the staff properties dialog: the lookup of a staff type from line settings, the way the
 * controls enable and preset each other, and the members left in the dialog when it ends.
 * StaffPropDlgTest holds a fixture score with its undo stack; Run fills a dialog from the first
 * staff, then shows it while a closer works its widgets through a lambda. Boxes that open on top
 * of the dialog get a closer of their own, made before the click that opens them.
 */
#include "dialogs/staffpropdlg.h"

#include "dialogs/drumsetdlg.h"
#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "framework/core/globals.h"
#include "framework/windows/winapp.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/drumpatternfolder.h"
#include "score/model/tests/scorefixtures.h"
#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>

#include <functional>
#include <string>
#include <vector>

namespace qm {

namespace {

class StaffPropMessages : public CWinApp
{
public:
    StaffPropMessages()
        : CWinApp("StaffPropDlgTests")
    {
    }
    int DoMessageBox(const char* lpszPrompt, UINT, UINT) override
    {
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        return IDOK;
    }
    std::vector<std::string> messages;
};

class StaffPropDlgTest : public test::DrumPatternFolderTest
{
protected:
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };

    void SetUp() override
    {
        DrumPatternFolderTest::SetUp();
        document.SetScore(pScore.get());
    }
    void TearDown() override
    {
        // The score is still alive here. Dropping the operations and detaching the score first
        // leaves the document without a pointer to it when pScore is freed; the base class comes
        // last, mirroring SetUp.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
        DrumPatternFolderTest::TearDown();
    }
    CPart& Part() { return *pScore->GetPart(0); }
    CStaff& Staff() { return *Part().GetSystemManager()->GetStaff(0); }
    // Opens the dialog on the first staff.
    INT_PTR Run(CStaffPropDlg& dialog, const std::function<void(QWidget*)>& act)
    {
        // The fill comes before the dialog is shown. A test that has to preset members on top of
        // it calls FillStaffPropDlg and DoModal itself instead of Run.
        FillStaffPropDlg(dialog, Staff(), 0, true);
        test::ModalCloser closer(act);
        return dialog.DoModal();
    }
};

void PressStaffProp(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

void ChooseType(QWidget* modal, int nIndex)
{
    auto* combo = modal->findChild<QComboBox*>("staffType");
    combo->setCurrentIndex(nIndex);
    // Qt sends activated only for a choice by the user, not for setCurrentIndex, so it is sent by
    // hand for the dialog to react.
    emit combo->activated(nIndex);
}

} // namespace

TEST(StaffTypeTableTest, TheLookupFindsTheRowOfFourValuesOrKeepsTheCurrentOne)
{
    struct Case
    {
        int lines, offset, third, kind, current, expected;
    };
    // In the cases that match a type, current differs from expected, so handing back the current
    // type would fail. The third value and the kind both decide: 3 lines give 6 with third 2 and 7
    // with third 0, and 5 lines give 0, 9 or 2 for kind 0, 1 or 2. The last two cases match no
    // type and expect the current one back.
    const Case cases[] = {
        { 5, 32768, 0, 0, 3, 0 },
        { 6, 32767, 0, 2, 0, 1 },
        { 4, 32769, 0, 2, 0, 3 },
        { 1, 32772, 0, 1, 0, 5 },
        { 3, 32770, 2, 1, 0, 6 },
        { 3, 32770, 0, 1, 0, 7 },
        { 5, 32768, 0, 1, 0, 9 },
        { 5, 32768, 0, 2, 0, 2 },
        { 7, 32766, 0, 2, 8, 8 },
        { 3, 32770, 1, 1, 2, 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindStaffType(c.lines, c.offset, c.third, c.kind, c.current), c.expected)
            << c.lines << " " << c.offset << " " << c.third << " " << c.kind;
    for (int i = 0; i < STAFF_TYPE_COUNT; ++i) {
        const TStaffType& type = GetStaffType(i);
        if (type.lines > 0) {
            // Each line fewer than five raises the offset by one: 6 lines give 32767, 5 give 32768
            // and 1 gives 32772. Types without a positive line count are skipped.
            EXPECT_EQ(type.lineOffset, 32768 + 5 - type.lines) << type.text;
        }
    }
    EXPECT_STREQ(GetStaffType(STAFF_TYPE_CUSTOM_TAB).text, "Custom TAB");
}

TEST_F(StaffPropDlgTest, EveryTextOfTheDialogFitsItsControl)
{
    CStaffPropDlg dialog;
    QStringList cut;
    Run(dialog, [&](QWidget* modal) {
        // A control narrower than its size hint is taken to cut its text. Hidden ones are left
        // out, and the texts are collected so that one failure names them all.
        for (QAbstractButton* pButton : modal->findChildren<QAbstractButton*>())
            if (pButton->isVisible() && pButton->width() < pButton->sizeHint().width())
                cut << pButton->text();
        for (QLabel* pLabel : modal->findChildren<QLabel*>())
            if (pLabel->isVisible() && pLabel->width() < pLabel->sizeHint().width())
                cut << pLabel->text();
        PressStaffProp(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(cut, QStringList());
}

TEST_F(StaffPropDlgTest, AnOrdinaryStaffKeepsTheTypeControlsOff)
{
    CStaffPropDlg dialog;
    const INT_PTR nResult = Run(dialog, [&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Staff properties");
        auto* applyType = modal->findChild<QCheckBox*>("applyType");
        EXPECT_FALSE(applyType->isChecked());
        EXPECT_FALSE(applyType->isEnabled());
        EXPECT_FALSE(modal->findChild<QComboBox*>("staffType")->isEnabled());
        EXPECT_EQ(modal->findChild<QComboBox*>("staffType")->currentIndex(), 0);
        EXPECT_FALSE(modal->findChild<QPushButton*>("percussionMap")->isEnabled());
        EXPECT_FALSE(modal->findChild<QPushButton*>("customTab")->isEnabled());
        EXPECT_TRUE(modal->findChild<QRadioButton*>("showStaff")->isChecked());
        // Scope 0 with the visibility box forces "Show Staff" and disables "Hide Staff".
        modal->findChild<QCheckBox*>("visibility")->click();
        EXPECT_FALSE(modal->findChild<QRadioButton*>("hideStaff")->isEnabled());
        auto* scope = modal->findChild<QComboBox*>("scope");
        scope->setCurrentIndex(3);
        // The signal makes the dialog react to the new scope, which frees "Hide Staff" again.
        emit scope->activated(3);
        EXPECT_TRUE(modal->findChild<QRadioButton*>("hideStaff")->isEnabled());
        PressStaffProp(modal, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dialog.m_nShow, 1);
    EXPECT_FALSE(dialog.m_bApplyType);
}

TEST_F(StaffPropDlgTest, TheGuitarCommandPresetsSixStringTabAndATypeChangeSetsTheScope)
{
    CStaffPropDlg dialog;
    // The fill comes first so that it cannot overwrite the two presets below.
    FillStaffPropDlg(dialog, Staff(), 0, true);
    dialog.m_bApplyType = 1;
    dialog.m_nStaffType = 1;
    test::ModalCloser closer([&](QWidget* modal) {
        auto* combo = modal->findChild<QComboBox*>("staffType");
        EXPECT_EQ(combo->currentText(), "6-string Guitar TAB");
        EXPECT_TRUE(combo->isEnabled());
        EXPECT_TRUE(modal->findChild<QCheckBox*>("applyType")->isChecked());
        ChooseType(modal, STAFF_TYPE_CUSTOM_TAB);
        // The scope box was not touched here; choosing the type moved it to index 1.
        EXPECT_EQ(modal->findChild<QComboBox*>("scope")->currentIndex(), 1);
        EXPECT_TRUE(modal->findChild<QPushButton*>("customTab")->isEnabled());
        PressStaffProp(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(StaffPropDlgTest, TwoLinePercussionOpensTheMapOnTwoLinesAndReadsBackFromItsMeasures)
{
    CStaffPropDlg dialog;
    dialog.m_bApplyType = 1;
    int nMapTab = -1;
    const INT_PTR nResult = Run(dialog, [&](QWidget* modal) {
        ChooseType(modal, 6);
        auto* map = modal->findChild<QPushButton*>("percussionMap");
        ASSERT_TRUE(map->isEnabled());
        // This closer serves the map dialog and must exist before the click, which returns only
        // after that dialog has closed.
        test::ModalCloser percussion([&](QWidget* box) {
            nMapTab = box->findChild<QTabBar*>("tabBar")->currentIndex();
            box->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        map->click();
        PressStaffProp(modal, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(nResult, IDOK);
    EXPECT_EQ(nMapTab, 1) << "the map opens on 2 lines";
    EXPECT_TRUE(dialog.m_bDrumSetChanged);
    EXPECT_EQ(dialog.m_nStaffType, 6);
    EXPECT_EQ(dialog.m_nScope, CStaffPropDlg::kScopeEntirePart);
    // A percussion staff of three lines with third value 2 reads as "2-line percussion".
    Staff().ConvertToPercussion(nullptr);
    // These are the values of type 6 in the lookup test: 3 lines, offset 32770 and third value 2.
    // Set in every measure of the staff, they are found whichever one the fill reads.
    for (int b = 0; b < Staff().GetMeasureCount(); ++b) {
        CMeasure* pMeasure = Staff().GetMeasure(b);
        pMeasure->SetParam(CMeasure::PARAM_LINE_COUNT, 3);
        pMeasure->SetParam(CMeasure::PARAM_BOTTOM_LINE_STEP, 32770);
        pMeasure->SetParam(CMeasure::PARAM_HIDDEN_LINES, 2);
    }
    ASSERT_TRUE(Staff().IsPercussion());
    CStaffPropDlg again;
    FillStaffPropDlg(again, Staff(), 0, true);
    EXPECT_EQ(again.m_nStaffType, 6);
}

TEST_F(StaffPropDlgTest, TheTypeIsReadFromTheLinesMeasureOrTheFirstVisibleOne)
{
    // Percussion: bars 0-1 hidden and drawn as "2-line percussion", the rest "1-line percussion".
    Staff().ConvertToPercussion(nullptr);
    ASSERT_GT(Staff().GetMeasureCount(), 2);
    for (int b = 0; b < Staff().GetMeasureCount(); ++b) {
        CMeasure* pMeasure = Staff().GetMeasure(b);
        // Bars 0 and 1 get 3, 32770 and 2, which is type 6; from bar 2 on the values are 1, 32772
        // and 0, which is type 5. The two ways of choosing a measure therefore give different
        // answers.
        pMeasure->SetParam(CMeasure::PARAM_LINE_COUNT, b < 2 ? 3 : 1);
        pMeasure->SetParam(CMeasure::PARAM_BOTTOM_LINE_STEP, b < 2 ? 32770 : 32772);
        pMeasure->SetParam(CMeasure::PARAM_HIDDEN_LINES, b < 2 ? 2 : 0);
        pMeasure->SetVisible(b >= 2);
    }
    for (const bool bLaidOut : { true, false }) {
        CStaffPropDlg dialog;
        FillStaffPropDlg(dialog, Staff(), 0, bLaidOut);
        // Laid out, the type comes from the opening bars although they are hidden; otherwise it
        // comes from bar 2, the first visible one.
        EXPECT_EQ(dialog.m_nStaffType, bLaidOut ? 6 : 5) << bLaidOut;
    }

    // Tablature: a tuning of its own on the opening clef reads as "Custom TAB" with that tuning.
    const std::vector<int> tuning { 38, 45, 50, 55, 59, 64 };
    for (const bool bOwnTuning : { false, true }) {
        SCOPED_TRACE(bOwnTuning);
        CStandaloneScoreDocument tabDocument;
        std::unique_ptr<CScore> pTabScore = test::MakeFixtureScore(tabDocument);
        CStaff& staff = *pTabScore->GetPart(0)->GetSystemManager()->GetStaff(0);
        staff.ConvertToTablature(nullptr, 6, bOwnTuning ? &tuning : nullptr, false);
        ASSERT_TRUE(staff.IsTablature());
        CStaffPropDlg dialog;
        FillStaffPropDlg(dialog, staff, 0, true);
        EXPECT_EQ(dialog.m_nStaffType, bOwnTuning ? STAFF_TYPE_CUSTOM_TAB : 1);
        ASSERT_EQ(dialog.m_tuning.stringCount, 6);
        if (bOwnTuning) {
            EXPECT_EQ(std::vector<int>(dialog.m_tuning.pitches, dialog.m_tuning.pitches + 6), tuning);
        }
    }
}

TEST_F(StaffPropDlgTest, HidingAStaffAsksFirstUntilTheWarningIsTurnedOff)
{
    IPropertiesOwner settings;
    RegisterSettings(settings);
    SetSettingsApp(&settings);
    struct Case
    {
        const char* name;
        bool warn;
        const char* answer; // null: no question expected
        bool tick;
        INT_PTR result;
        bool warnAfter;
    };
    // Ticking the box in the question turns the warning off, so the last case alone changes the
    // setting. "No" refuses the hiding, and the IDCANCEL comes from the Cancel pressed afterwards.
    const Case cases[] = {
        { "warning off", false, nullptr, false, IDOK, false },
        { "No keeps the dialog open", true, "No", false, IDCANCEL, true },
        { "Yes with the box ticked", true, "Yes", true, IDOK, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.SetDialogBool(CStaffPropDlg::kHideWarningSetting, c.warn);
        CStaffPropDlg dialog;
        bool bAsked = false;
        const INT_PTR nResult = Run(dialog, [&](QWidget* modal) {
            // The order matters: "Hide Staff" is disabled at scope 0 with the visibility box on,
            // and a click on a disabled button does nothing.
            modal->findChild<QCheckBox*>("visibility")->click();
            auto* scope = modal->findChild<QComboBox*>("scope");
            scope->setCurrentIndex(3);
            emit scope->activated(3);
            modal->findChild<QRadioButton*>("hideStaff")->click();
            {
                test::ModalCloser question(
                    [&](QWidget* box) {
                        bAsked = true;
                        if (c.tick)
                            box->findChild<QCheckBox*>()->setChecked(true);
                        // Button texts may carry an '&' for the shortcut key, so it is removed
                        // before the comparison: "&No" equals "No".
                        for (QPushButton* pButton : box->findChildren<QPushButton*>())
                            if (pButton->text().remove('&') == c.answer) {
                                pButton->click();
                                return;
                            }
                        ADD_FAILURE() << "no button " << c.answer;
                        // Closing the box lets the test fail and go on instead of waiting in it.
                        test::ModalCloser::closeWidget(box);
                    },
                    c.answer ? 30000 : 300);
                PressStaffProp(modal, QDialogButtonBox::Ok);
            }
            // After "No" the dialog is still open and has to be cancelled for Run to return; in
            // the other cases OK has already closed it.
            if (modal->isVisible())
                PressStaffProp(modal, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(bAsked, c.answer != nullptr);
        EXPECT_EQ(nResult, c.result);
        EXPECT_EQ(settings.GetDialogBool(CStaffPropDlg::kHideWarningSetting), c.warnAfter);
    }
    // The settings object is local, so the global pointer to it has to be cleared before it is
    // destroyed.
    SetSettingsApp(nullptr);
}

TEST_F(StaffPropDlgTest, MeasuresOutsideOneToTwentyKeepTheDialogOpen)
{
    StaffPropMessages app;
    CStaffPropDlg dialog;
    const INT_PTR nResult = Run(dialog, [&](QWidget* modal) {
        modal->findChild<QCheckBox*>("setMeasures")->click();
        auto* spin = modal->findChild<QSpinBox*>("measuresSpin");
        ASSERT_TRUE(spin->isEnabled());
        // The spin box itself lets 21 through; the limit is checked on OK, which shows the message
        // and leaves the dialog open for a second try.
        spin->setValue(21);
        PressStaffProp(modal, QDialogButtonBox::Ok);
        EXPECT_TRUE(modal->isVisible());
        ASSERT_EQ(app.messages.size(), 1u);
        EXPECT_EQ(app.messages.front(), "Please enter an integer between 1 and 20.");
        spin->setValue(1);
        PressStaffProp(modal, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dialog.m_nMeasuresPerLine, 1);
}

} // namespace qm
