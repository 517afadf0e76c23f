// The System Manager over laid-out fixture scores: its opening state, how far hiding a staff
// reaches for each "Apply To", names and voices, inserting staves and the in-place editors.
#include "dialogs/emfsystemdlg.h"

#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "midi/model/midiinstrument.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/stemchunk.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scorecontextview.h"
#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"

#include "modalcloser.h"
#include "ownprofiletest.h"
#include "scoreview/tests/nullscorecontextview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

namespace qm {
namespace {

// Stands in for the score view that the context holds. It keeps each wheel delta it is handed, in
// order and with its sign, and returns true as if it had scrolled.
class CSysMgrFakeView : public test::CNullScoreContextView
{
public:
    bool PassMouseWheel(UINT, short zDelta, const CPoint&) override
    {
        wheelDeltas.push_back(zDelta);
        return true;
    }
    std::vector<int> wheelDeltas;
};

// Parts of the given staff counts, 40 bars each, laid out on several lines.
class SystemManagerDlgTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so everything in between runs
        // inside whatever it provides.
        OwnProfileTest::SetUp();
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        RegisterSettings(settings);
        // The settings pointer goes to code outside the fixture while the object is a member here,
        // so TearDown sets it back to null before the member is destroyed.
        SetSettingsApp(&settings);
        // Both prompts are switched off so that no extra modal window comes between a test and the
        // dialog it drives. The hint test turns its own setting back on.
        settings.SetDialogBool(CEMFSystemDlg::kOpeningHintSetting, false);
        settings.SetDialogBool(CEMFSystemDlg::kDataLossQuestionSetting, false);
        score.SetOwner(&document);
    }
    void TearDown() override
    {
        pContext.reset();
        SetSettingsApp(nullptr);
        QLoggingCategory::setFilterRules(QString());
        OwnProfileTest::TearDown();
    }
    // A new empty score with an empty undo history.
    void ResetScore()
    {
        // The context was built on the address of the score in use, so it goes before that score
        // is replaced. MakeParts must run again before the context is used.
        pContext.reset();
        // From here on Score() returns this held score and no longer the plain member. A test that
        // calls ResetScore must therefore reach its score through Score().
        pScoreHolder = std::make_unique<CScore>();
        pScoreHolder->SetOwner(&document);
        stack.DeleteOperationList();
    }
    // Builds one part for each number given, lays the score out and then creates the context on
    // it. A list of { 2, 3 } gives two parts whose staves fill dialog rows 0 to 1 and 2 to 4.
    void MakeParts(std::initializer_list<int> staves, int nBars = 40)
    {
        CScore& score = Score();
        for (int nStaves : staves) {
            CPart* pPart = test::AddFixturePart(score, nStaves, nBars);
            // The count restarts in each part, so names repeat across parts. With { 2, 3 } both
            // list row 1 and list row 3 are called "Staff 2".
            int n = 0;
            for (CStaff* pStaff : pPart->GetSystemManager()->GetStaves())
                pStaff->SetName(CString(QStringLiteral("Staff %1").arg(++n)));
            for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
                pBar->SetWidth(10668);
        }
        // Layout comes before the context is synchronised, and PlaceOnPart later reads the pages
        // that it produces.
        score.Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
        // A failed ASSERT leaves only this helper, not the calling test, so the test goes on and
        // later failures may merely follow from this one.
        ASSERT_TRUE(pContext->ForceSync());
    }
    // Tests that never call ResetScore may use the score member directly, because both names then
    // mean the same object.
    CScore& Score() { return pScoreHolder ? *pScoreHolder : score; }
    void PlaceOnPart(int nPart, int nLine)
    {
        // The context wants a page index within the whole score, so it is taken from the part's
        // first page. The line index is then set, and nothing counts until ForceSync succeeds.
        pContext->SetPageIndex(Score().GetPart(nPart)->GetPages().front()->GetScorePageIndex());
        pContext->SetLineIndex(nLine);
        ASSERT_TRUE(pContext->ForceSync());
    }
    // Runs the dialog on the context; the action drives it while it is open.
    INT_PTR Run(const std::function<void(QWidget*, CEMFSystemDlg&)>& action)
    {
        // DoModal blocks until the dialog closes, so the closer that will run the action has to
        // exist before it. The action must end by closing the dialog, through a button or
        // closeWidget, or Run does not return. MakeParts must have created the context beforehand.
        CEMFSystemDlg dialog;
        dialog.SetScoreContext(pContext.get());
        test::ModalCloser closer([&](QWidget* modal) { action(modal, dialog); });
        const INT_PTR nResult = dialog.DoModal();
        // Without this check a dialog that never opened would skip every expectation inside the
        // action and the test would still pass.
        EXPECT_TRUE(closer.acted());
        return nResult;
    }
    // Setting the index from code does not make Qt emit activated, which it reserves for a user's
    // choice, so the signal is emitted by hand to reach handlers connected to it.
    static void Choose(QWidget* modal, const char* name, int nIndex)
    {
        auto* pCombo = modal->findChild<QComboBox*>(name);
        pCombo->setCurrentIndex(nIndex);
        emit pCombo->activated(nIndex);
    }
    static QPushButton* Ok(QWidget* modal)
    {
        return modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
    }
    static QListWidget* List(QWidget* modal) { return modal->findChild<QListWidget*>("listWidget"); }
    // The newest step comes first: an insert followed by a remove reads "Delete staff", "Create
    // staff".
    std::vector<CString> UndoNames() { return stack.GetHistoryNames(57643); }
    // Bars of the staff whose measure is visible.
    static std::vector<int> VisibleBars(const CStaff* pStaff)
    {
        std::vector<int> bars;
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
            if (pStaff->GetMeasure(b)->IsVisible())
                bars.push_back(b);
        return bars;
    }

    // The order of these members matters. The stack is built on the document and the transaction
    // on both, while the context, declared last, is destroyed first, before the score, transaction
    // and view that it points to.
    IPropertiesOwner settings;
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, nullptr };
    CSysMgrFakeView view;
    // Null until ResetScore is called. Score() uses that to choose between this score and the
    // member above.
    std::unique_ptr<CScore> pScoreHolder;
    std::unique_ptr<CScoreContext> pContext;
};

} // namespace

TEST_F(SystemManagerDlgTest, OpensOnAllAndActiveWithNothingToApply)
{
    // The context is placed on the second part so that the list has rows both of another part and
    // of the current one, which behave differently.
    MakeParts({ 2, 3 });
    PlaceOnPart(1, 0);
    Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        EXPECT_EQ(modal->windowTitle(), "System Manager");
        // Data exchange binds the list and its scroll bar.
        EXPECT_EQ(dialog.GetStaffList().GetSafeHwnd(), List(modal));
        EXPECT_EQ(dialog.GetListScrollBar().GetSafeHwnd(), modal->findChild<QWidget*>("verticalScrollBar"));
        for (const char* pName : { "checkBoxVoice1", "checkBoxVoice2", "checkBoxVoice3", "checkBoxVoice4" })
            EXPECT_NE(modal->findChild<QCheckBox*>(pName), nullptr) << pName;
        EXPECT_EQ(modal->findChild<QComboBox*>("comboBoxApplyTo")->currentText(), "All");
        EXPECT_EQ(modal->findChild<QComboBox*>("comboBoxControllingSystem")->currentText(), "Active");
        // OK and Apply start disabled because nothing has been changed. Clicking the visibility
        // box further down is what enables OK.
        EXPECT_FALSE(Ok(modal)->isEnabled());
        EXPECT_FALSE(modal->findChild<QPushButton*>("btnApply")->isEnabled());
        EXPECT_FALSE(modal->findChild<QLabel*>("labelLine")->pixmap(Qt::ReturnByValue).isNull())
            << "the visibility legend";
        // Rows of the first part: disabled and checked; the second part's rows follow them.
        QListWidget* pList = List(modal);
        // Two rows for the first part plus three for the second.
        ASSERT_EQ(pList->count(), 5);
        for (int r = 0; r < 2; ++r) {
            EXPECT_FALSE(pList->item(r)->flags() & Qt::ItemIsEnabled);
            EXPECT_EQ(pList->item(r)->checkState(), Qt::Checked);
        }
        for (int r = 2; r < 5; ++r) {
            EXPECT_TRUE(pList->item(r)->flags() & Qt::ItemIsUserCheckable);
            EXPECT_EQ(pList->item(r)->checkState(), Qt::Checked);
        }
        EXPECT_TRUE(pList->item(3)->text().startsWith("\tStaff 2\t"));
        // FormatRow counts within the current part while the list counts over all parts. List row
        // 3 less the two rows of the first part is row 1.
        EXPECT_EQ(pList->item(3)->text(), dialog.FormatRow(1).ToQString());
        // Ticking a check makes the change pending.
        modal->findChild<QCheckBox*>("checkBoxVisibility")->click();
        EXPECT_TRUE(Ok(modal)->isEnabled());
        // The dialog is closed without OK, so the pending tick is dropped and the history checked
        // below stays empty.
        test::ModalCloser::closeWidget(modal);
    });
    EXPECT_TRUE(UndoNames().empty());
}

TEST_F(SystemManagerDlgTest, HidingAStaffReachesAsFarAsApplyToSays)
{
    // The reach a case expects is kept apart from the dialog's own constants, so the expected bars
    // are worked out here independently. DELETED means that the staff is gone, not merely hidden.
    enum Reach { LINE, FOLLOWING, PART, DELETED };
    struct Case
    {
        int applyTo;
        Reach reach;
    };
    const Case cases[]
        = { { CSystemManagerEdits::APPLY_LINE, LINE }, { CSystemManagerEdits::APPLY_FOLLOWING, FOLLOWING },
              { CSystemManagerEdits::APPLY_PART, PART }, { CSystemManagerEdits::APPLY_ALL, DELETED } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applyTo);
        // Each case needs an untouched score and an empty history, since the checks below compare
        // the whole history and the exact saved bytes.
        ResetScore();
        MakeParts({ 4 });
        PlaceOnPart(0, 1);
        const int nFirst = pContext->GetCurrentLine()->GetFirstBar()->GetIndex();
        const int nLast = pContext->GetCurrentLine()->GetLastBar()->GetIndex();
        CStaff* pSecond = Score().GetPart(0)->GetSystemManager()->GetMainStaff(1);
        // The bar count is read now because the "All" case removes this staff from the part.
        const int nBars = pSecond->GetMeasureCount();
        const std::vector<BYTE> before = test::SaveScoreBytes(Score());
        const INT_PTR nResult = Run([&](QWidget* modal, CEMFSystemDlg&) {
            Choose(modal, "comboBoxApplyTo", c.applyTo);
            // Row 1 is the second staff. Unchecking it only states what is wanted; the visibility
            // box clicked next marks visibility as something to apply.
            List(modal)->item(1)->setCheckState(Qt::Unchecked);
            modal->findChild<QCheckBox*>("checkBoxVisibility")->click();
            Ok(modal)->click();
        });
        EXPECT_EQ(nResult, IDOK);
        EXPECT_EQ(UndoNames(), std::vector<CString> { CString("System manager changes") });
        CSystemManager& manager = *Score().GetPart(0)->GetSystemManager();
        if (c.reach == DELETED) {
            EXPECT_EQ(manager.GetMainStaffCount(), 3);
        } else {
            ASSERT_EQ(manager.GetMainStaffCount(), 4);
            std::vector<int> expected;
            for (int b = 0; b < nBars; ++b) {
                // If the line held bars 5 to 9 of 40, the line case would hide 5 to 9, the
                // following case 5 to 39 and the part case 0 to 39. The expected list holds the
                // bars left over.
                const bool bHidden = c.reach == PART || (b >= nFirst && (c.reach == FOLLOWING || b <= nLast));
                if (!bHidden)
                    expected.push_back(b);
            }
            EXPECT_EQ(VisibleBars(manager.GetMainStaff(1)), expected);
            // The staff below the hidden one must keep all its bars visible, which shows that the
            // change stayed on the unchecked row.
            EXPECT_EQ(VisibleBars(manager.GetMainStaff(2)).size(), std::size_t(nBars));
        }
        // One undo has to bring back the exact bytes saved before, so the whole change must be a
        // single step that covers everything it touched.
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(test::SaveScoreBytes(Score()), before);
    }
}

// "All" shows every kept staff whole: measures hidden before a staff's first visible one take
// its spacing first, so they show as that staff.
TEST_F(SystemManagerDlgTest, AllShowsKeptStavesWithTheSpacingOfTheirFirstVisibleMeasure)
{
    MakeParts({ 4 });
    CStaff* pKept = Score().GetPart(0)->GetSystemManager()->GetMainStaff(2);
    // Once the loop below has hidden measures 0 to 2, measure 3 is the staff's first visible one,
    // and its spacing is what the hidden ones should receive.
    CMeasure* pFirstShown = pKept->GetMeasure(3);
    pFirstShown->SetParam(CMeasure::PARAM_SPACE_ABOVE, 1111);
    pFirstShown->SetParam(CMeasure::PARAM_LINE_DISTANCE, 480);
    for (int b = 0; b < 3; ++b) {
        pKept->GetMeasure(b)->SetVisible(false);
        // A line distance of 999 differs from the 480 in measure 3, so a measure that kept its own
        // value would be noticed.
        pKept->GetMeasure(b)->SetParam(CMeasure::PARAM_LINE_DISTANCE, 999);
    }
    Score().Reformat(nullptr);
    PlaceOnPart(0, 1);
    const std::vector<BYTE> before = test::SaveScoreBytes(Score());
    Run([&](QWidget* modal, CEMFSystemDlg&) {
        Choose(modal, "comboBoxApplyTo", CSystemManagerEdits::APPLY_ALL);
        // The staff in row 1 is unchecked so that "All" has one staff to delete while the staff
        // under test, in row 2, is kept.
        List(modal)->item(1)->setCheckState(Qt::Unchecked);
        modal->findChild<QCheckBox*>("checkBoxVisibility")->click();
        Ok(modal)->click();
    });
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("System manager changes") });
    // With the staff above it deleted, the kept staff moves from index 2 to index 1 and is still
    // the same object.
    ASSERT_EQ(Score().GetPart(0)->GetSystemManager()->GetMainStaff(1), pKept);
    EXPECT_EQ(VisibleBars(pKept).size(), std::size_t(pKept->GetMeasureCount()));
    // The three measures that were hidden now carry 1111 and 480, copied from measure 3, and the
    // 999 is gone.
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(pKept->GetMeasure(b)->GetParam(CMeasure::PARAM_SPACE_ABOVE), 1111);
        EXPECT_EQ(pKept->GetMeasure(b)->GetParam(CMeasure::PARAM_LINE_DISTANCE), 480);
    }
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(Score()), before);
}

TEST_F(SystemManagerDlgTest, SuperSystemAppliesNamesAndVoicesOnly)
{
    MakeParts({ 3 });
    PlaceOnPart(0, 0);
    Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        Choose(modal, "comboBoxApplyTo", CSystemManagerEdits::APPLY_SUPER);
        // Visibility cannot be edited; the name can.
        EXPECT_FALSE(List(modal)->item(0)->flags() & Qt::ItemIsUserCheckable);
        EXPECT_FALSE(modal->findChild<QCheckBox*>("checkBoxVisibility")->isEnabled());
        // Row 0, column 1 is the part name cell, which opens the name combo box as an in-place
        // editor.
        ASSERT_TRUE(dialog.BeginEditAt(0, 1));
        modal->findChild<QComboBox*>("popupComboBoxPartName")->setCurrentText("Oboe");
        // With an editor open, the first OK only commits it: the editor closes, the dialog stays
        // and the part names box becomes ticked. The second OK applies the change and closes the
        // dialog.
        Ok(modal)->click();
        EXPECT_EQ(dialog.GetOpenEditor(), 0u);
        EXPECT_TRUE(modal->isVisible());
        EXPECT_TRUE(modal->findChild<QCheckBox*>("checkBoxPartNames")->isChecked());
        Ok(modal)->click();
    });
    CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    EXPECT_EQ(manager.GetMainStaff(0)->GetName(), "Oboe");
    // Visibility was not part of the change, so every bar of the renamed staff is still visible.
    EXPECT_EQ(
        VisibleBars(manager.GetMainStaff(0)).size(), std::size_t(manager.GetMainStaff(0)->GetMeasureCount()));
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("System manager changes") });
}

TEST_F(SystemManagerDlgTest, NamesDecideAbbreviationsAndStaffKinds)
{
    MakeParts({ 3 });
    PlaceOnPart(0, 0);
    CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    // The third staff is made a tablature so that naming it after an ordinary instrument has a
    // staff kind to undo.
    manager.GetMainStaff(2)->ConvertToTablature(nullptr, 6, nullptr, false);
    ASSERT_TRUE(manager.GetMainStaff(2)->IsTablature());
    // This short name gives the second row an abbreviation that the first row can be seen to take
    // over.
    manager.GetMainStaff(1)->SetShortName("S2");

    // The edits object is driven directly, without the dialog. The "Apply To" choice is set before
    // Load, and Apply later writes to the score of the same context.
    CSystemManagerEdits edits;
    edits.SetApplyTo(CSystemManagerEdits::APPLY_PART);
    edits.Load(*pContext);
    // A long name matching nothing; another case of a row's name takes that row's identity.
    edits.CommitName(0, "Contrabassoon in C");
    // The name has 18 characters and matches nothing, so it is cut to its first 14, here including
    // the space, and closed with a full stop.
    EXPECT_EQ(edits.Rows().PartRows()[0].strAbbreviation, "Contrabassoon .");
    edits.CommitName(0, "staff 2");
    // Typing "staff 2" matches the second row regardless of case, so the first row gets that row's
    // own spelling, "Staff 2", together with its abbreviation.
    EXPECT_EQ(edits.Rows().PartRows()[0].strName, "Staff 2");
    EXPECT_EQ(edits.Rows().PartRows()[0].strAbbreviation, "S2");
    // The second row is renamed only after the first has matched it, since the match above needs
    // it to be called "Staff 2" still.
    edits.CommitName(1, "Drum");
    edits.CommitName(2, "Flute");
    // Nothing here sets these two flags; committing names turned them on, so names and voices will
    // both be applied.
    EXPECT_TRUE(edits.m_bApplyNames && edits.m_bApplyVoices);
    // A voice the console transposed plays at the staff's transposition again.
    CMidiInstrument instrument;
    manager.GetMainStaff(2)->SetVoiceInstrument(&instrument, 1);
    // The transposition is set on the instrument itself, which gives it one of its own. Applying
    // the voices has to clear that.
    instrument.SetTranspose(7);
    ASSERT_TRUE(instrument.HasOwnTranspose());
    // The snapshot is taken after the tablature, short name and instrument are in place, so undo
    // is measured against that state and not against the bare fixture.
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    ASSERT_TRUE(edits.Apply(*pContext));
    EXPECT_FALSE(instrument.HasOwnTranspose());
    EXPECT_EQ(manager.GetMainStaff(0)->GetShortName(), "S2");
    // The name alone decides the kind: "Drum" makes the second staff percussion and "Flute" turns
    // the tablature back into an ordinary staff.
    EXPECT_TRUE(manager.GetMainStaff(1)->IsPercussion());
    EXPECT_FALSE(manager.GetMainStaff(2)->IsTablature());
    for (int b = 0; b < manager.GetMainStaff(2)->GetMeasureCount(); ++b)
        EXPECT_EQ(manager.GetMainStaff(2)->GetMeasure(b)->GetParam(2), 457);
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("System manager changes") });
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
}

TEST_F(SystemManagerDlgTest, NoCheckedRowRefusesToApplyVisibility)
{
    // The other part's rows count as checked, but must not let "All" delete every staff here.
    MakeParts({ 2, 2 });
    PlaceOnPart(1, 0);
    const std::vector<BYTE> before = test::SaveScoreBytes(score);
    QString seen;
    Run([&](QWidget* modal, CEMFSystemDlg&) {
        // Rows 2 and 3 are all the staves of the current part. The first part's rows 0 and 1 stay
        // checked and must not count as the one staff needed.
        List(modal)->item(2)->setCheckState(Qt::Unchecked);
        List(modal)->item(3)->setCheckState(Qt::Unchecked);
        modal->findChild<QCheckBox*>("checkBoxVisibility")->click();
        // This closer has to exist before OK is clicked, because the message opens inside that
        // click and blocks until it is dismissed. It also keeps the text that was shown.
        test::ModalCloser message;
        Ok(modal)->click();
        seen = message.seenText();
        // The refusal leaves the dialog open so that the choice can be corrected, and the test
        // therefore has to close it itself.
        EXPECT_TRUE(modal->isVisible());
        test::ModalCloser::closeWidget(modal);
    });
    EXPECT_EQ(seen, "At least one staff must be checked to apply visibility.");
    EXPECT_EQ(test::SaveScoreBytes(score), before);
    EXPECT_TRUE(UndoNames().empty());
}

TEST_F(SystemManagerDlgTest, TheOpeningHintIsShownUntilItsBoxIsTicked)
{
    MakeParts({ 2 });
    for (bool bTick : { false, true }) {
        SCOPED_TRACE(bTick);
        // The setting is turned on again for each round, so neither round depends on what the one
        // before it stored.
        settings.SetDialogBool(CEMFSystemDlg::kOpeningHintSetting, true);
        CEMFSystemDlg dialog;
        QString title;
        test::ModalCloser closer([&](QWidget* modal) {
            title = modal->windowTitle();
            if (bTick)
                modal->findChild<QCheckBox*>()->setChecked(true);
            for (QPushButton* pButton : modal->findChildren<QPushButton*>())
                if (pButton->isVisible()) {
                    // Clicking the first visible button closes the hint. The loop stops there,
                    // since the other buttons have no further part in it.
                    pButton->click();
                    break;
                }
        });
        // The handler is called directly and the System Manager itself is never opened; the only
        // modal window here is the hint.
        dialog.OnShowHint();
        EXPECT_EQ(title, "Adding Part to Super System");
        // Left unticked, the setting stays true and the hint would come again. Ticked, it is
        // stored as false.
        EXPECT_EQ(settings.GetDialogBool(CEMFSystemDlg::kOpeningHintSetting), !bTick);
    }
}

// The new staff takes the clef and measure formats of the staff above it, here one with a bass clef.
TEST_F(SystemManagerDlgTest, SwitchingTheControllingSystemKeepsTheRowsSelectionAndScroll)
{
    MakeParts({ 2, 2 });
    PlaceOnPart(1, 0);
    Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        const int nCount = List(modal)->count();
        // Row 3 is the second staff of the current part, whose rows are 2 and 3, so a selection
        // reset to the top would be noticed.
        List(modal)->setCurrentRow(3);
        // The dialog opens on "Active", so going to "Super" and then back makes both steps real
        // changes.
        for (const int nControlling :
            { int(CSystemManagerEdits::CONTROL_SUPER), int(CSystemManagerEdits::CONTROL_ACTIVE) }) {
            SCOPED_TRACE(nControlling);
            Choose(modal, "comboBoxControllingSystem", nControlling);
            EXPECT_EQ(List(modal)->count(), nCount);
            EXPECT_EQ(List(modal)->currentRow(), 3);
            const CSystemManagerRows& rows = dialog.Edits().Rows();
            for (int r = 0; r < nCount; ++r) {
                // The lowest bit of a row's flags says whether it is checked, and the list must
                // agree with it in every row, those of the other part included.
                EXPECT_EQ(
                    List(modal)->item(r)->checkState() == Qt::Checked, (rows.GetRowFlags(r) & 0x01) != 0)
                    << r;
                // Only rows of the current part are compared by text. GetCellText takes the row in
                // the whole list, unlike FormatRow, which counts within the part.
                if (rows.IsCurrentPartRow(r)) {
                    EXPECT_EQ(List(modal)->item(r)->text(), dialog.GetCellText(r).ToQString()) << r;
                }
            }
        }
        test::ModalCloser::closeWidget(modal);
    });
}

TEST_F(SystemManagerDlgTest, TheScrollBarBesideTheListMovesItARowAStep)
{
    // Twenty rows: the bar's range ends eight rows before the last; the list opens with the
    // current part's first row on top.
    MakeParts({ 4, 16 });
    PlaceOnPart(1, 0);
    Run([&](QWidget* modal, CEMFSystemDlg&) {
        auto* pBar = modal->findChild<QAbstractSlider*>("verticalScrollBar");
        ASSERT_NE(pBar, nullptr);
        EXPECT_EQ(GetDlgCtrlID(pBar), 1168);
        EXPECT_EQ(pBar->maximum(), 20 - 8);
        QListWidget* pList = List(modal);
        // Reads the row drawn at the top of the list from a point just inside its corner, so the
        // list is checked by what it shows and not by the bar's value.
        const auto top = [&] { return pList->indexAt(QPoint(2, 2)).row(); };
        // The first part fills rows 0 to 3, so the current part begins at row 4.
        EXPECT_EQ(pBar->value(), 4);
        EXPECT_EQ(top(), 4);
        struct Case
        {
            QAbstractSlider::SliderAction action;
            int nPosition;
        };
        const Case cases[] = {
            { QAbstractSlider::SliderSingleStepSub, 3 },
            { QAbstractSlider::SliderPageStepSub, 2 }, // a page is one row too
            { QAbstractSlider::SliderSingleStepAdd, 3 }, { QAbstractSlider::SliderPageStepAdd, 4 },
            { QAbstractSlider::SliderToMinimum, 0 },
            { QAbstractSlider::SliderSingleStepSub, 0 }, // held at the start of the range
        };
        // Each action starts from where the last one ended, so the order of the cases matters:
        // from 4 the bar goes to 3, 2, 3, 4, 0 and stays at 0.
        for (const Case& c : cases) {
            pBar->triggerAction(c.action);
            EXPECT_EQ(pBar->value(), c.nPosition) << c.action;
            EXPECT_EQ(top(), c.nPosition) << c.action;
        }
        // At the end of the range the list shows its last row.
        pBar->triggerAction(QAbstractSlider::SliderToMaximum);
        // A further step at the maximum must change nothing, so the bar stays at 20 - 8 = 12 with
        // row 19 in view.
        pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(pBar->value(), 12);
        EXPECT_TRUE(pList->viewport()->rect().intersects(pList->visualItemRect(pList->item(19))));
        test::ModalCloser::closeWidget(modal);
    });
}

TEST_F(SystemManagerDlgTest, InsertAboveAddsAStaffShownAsAPendingChange)
{
    MakeParts({ 2, 2 });
    CSystemManager& manager = *score.GetPart(1)->GetSystemManager();
    CMeasure* pAboveFirst = manager.GetMainStaff(0)->GetMeasure(0);
    // The bass clef and the space of 3100 set below mark the staff above the insertion point, so
    // the new staff can be seen to have taken both from it.
    pAboveFirst->AddChunk(new CClefChunk(transaction.NewObjectId(), CClefChunk::KIND_BASS));
    manager.RelinkAllStaves();
    pAboveFirst->SetParam(CMeasure::PARAM_SPACE_ABOVE, 3100);
    PlaceOnPart(1, 0);
    Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        Choose(modal, "comboBoxControllingSystem", CSystemManagerEdits::CONTROL_SUPER);
        // Row 3 is the second staff of the current part. Inserting above it puts the new staff at
        // index 1 of the part, between the two existing ones.
        List(modal)->setCurrentRow(3);
        modal->findChild<QPushButton*>("btnInsertAbove")->click();
        // The insert itself turns the controlling system from "Super" back to "Active", where the
        // new staff can be shown as a pending change.
        EXPECT_EQ(modal->findChild<QComboBox*>("comboBoxControllingSystem")->currentIndex(),
            CSystemManagerEdits::CONTROL_ACTIVE);
        EXPECT_EQ(List(modal)->count(), 5);
        EXPECT_EQ(List(modal)->item(3)->checkState(), Qt::Checked);
        // The rows already show the new staff as visible in the current line, while the score
        // still holds it hidden until the change is applied.
        EXPECT_TRUE(dialog.Edits().Rows().IsShownInLine(1));
        EXPECT_TRUE(modal->findChild<QCheckBox*>("checkBoxVisibility")->isChecked());
        EXPECT_TRUE(Ok(modal)->isEnabled());
        test::ModalCloser::closeWidget(modal);
    });
    ASSERT_EQ(manager.GetMainStaffCount(), 3);
    // Closing without OK drops only the pending visibility. The staff stays in the part, hidden in
    // every bar, and the history holds its creation alone.
    EXPECT_TRUE(VisibleBars(manager.GetMainStaff(1)).empty());
    const CMeasure* pNewFirst = manager.GetMainStaff(1)->GetMeasure(0);
    ASSERT_NE(pNewFirst->GetStartClef(), nullptr);
    EXPECT_EQ(pNewFirst->GetStartClef()->GetKind(), CClefChunk::KIND_BASS);
    EXPECT_EQ(pNewFirst->GetSpaceAbove(), 3100);
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("Create staff") });
}

TEST_F(SystemManagerDlgTest, InsertBelowAndRemoveActOnTheScoreAtOnceAsTheirOwnSteps)
{
    MakeParts({ 3 });
    CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    PlaceOnPart(0, 0);
    Run([&](QWidget* modal, CEMFSystemDlg&) {
        Choose(modal, "comboBoxControllingSystem", CSystemManagerEdits::CONTROL_SUPER);
        // Row 2 is the last of three staves, so inserting below it adds the fourth at the end of
        // the part.
        List(modal)->setCurrentRow(2);
        modal->findChild<QPushButton*>("btnInsertBelow")->click();
        EXPECT_EQ(manager.GetMainStaffCount(), 4);
        EXPECT_EQ(List(modal)->currentRow(), 3) << "the new staff's row, below the chosen one";
        // "Super" is chosen again because an insert turns the box back to "Active".
        Choose(modal, "comboBoxControllingSystem", CSystemManagerEdits::CONTROL_SUPER);
        List(modal)->setCurrentRow(0);
        EXPECT_FALSE(modal->findChild<QPushButton*>("btnInsertAbove")->isEnabled()) << "four staves at most";
        List(modal)->setCurrentRow(1);
        ASSERT_TRUE(modal->findChild<QPushButton*>("btnRemove")->isEnabled());
        // The pointer is kept only to compare addresses after the remove and must not be followed
        // then.
        const CStaff* pRemoved = manager.GetMainStaff(1);
        modal->findChild<QPushButton*>("btnRemove")->click();
        EXPECT_EQ(manager.GetMainStaffCount(), 3);
        EXPECT_NE(manager.GetMainStaff(1), pRemoved);
        EXPECT_TRUE(Ok(modal)->isEnabled()) << "OK closes the dialog after a remove";
        Ok(modal)->click();
    });
    // Insert and remove are each a step of their own, newest first. The OK that closed the dialog
    // added no step.
    EXPECT_EQ(UndoNames(), (std::vector<CString> { CString("Delete staff"), CString("Create staff") }));
}

TEST_F(SystemManagerDlgTest, InsertOnAFullPartAndRemoveOnASingleStaffAreRefused)
{
    MakeParts({ 4, 1 });
    PlaceOnPart(0, 0);
    Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        Choose(modal, "comboBoxControllingSystem", CSystemManagerEdits::CONTROL_SUPER);
        List(modal)->setCurrentRow(0);
        EXPECT_FALSE(modal->findChild<QPushButton*>("btnInsertBelow")->isEnabled());
        // The handlers are called directly, past the disabled buttons, to show that they refuse by
        // themselves when the part already has four staves.
        dialog.OnInsertAbove();
        dialog.OnInsertBelow();
        EXPECT_EQ(score.GetPart(0)->GetSystemManager()->GetMainStaffCount(), 4);
        // Row 4 is the single staff of the second part while the first part is current. That part
        // has room for more staves, so it is the foreign row that stops the insert.
        List(modal)->setCurrentRow(4);
        dialog.OnInsertAbove();
        EXPECT_EQ(score.GetPart(1)->GetSystemManager()->GetMainStaffCount(), 1) << "a row of another part";
        test::ModalCloser::closeWidget(modal);
    });
    PlaceOnPart(1, 0);
    Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        Choose(modal, "comboBoxControllingSystem", CSystemManagerEdits::CONTROL_SUPER);
        // The second part is current now and row 4 is its only staff, which Remove must leave in
        // place both through its button and when called directly.
        List(modal)->setCurrentRow(4);
        EXPECT_FALSE(modal->findChild<QPushButton*>("btnRemove")->isEnabled());
        dialog.OnRemove();
        EXPECT_EQ(score.GetPart(1)->GetSystemManager()->GetMainStaffCount(), 1);
        test::ModalCloser::closeWidget(modal);
    });
    EXPECT_TRUE(UndoNames().empty());
}

TEST_F(SystemManagerDlgTest, AddPartTurnsToSuperAndFormatScoreClosesTheDialog)
{
    MakeParts({ 2 });
    PlaceOnPart(0, 0);
    const INT_PTR nResult = Run([&](QWidget* modal, CEMFSystemDlg&) {
        modal->findChild<QPushButton*>("btnAddPart")->click();
        EXPECT_EQ(modal->findChild<QComboBox*>("comboBoxControllingSystem")->currentIndex(),
            CSystemManagerEdits::CONTROL_SUPER);
        EXPECT_TRUE(modal->findChild<QLineEdit*>("popupLineEditAbbr")->isHidden());
        // This button ends the dialog by itself, with the result of a cancel, so the action needs
        // no closeWidget.
        modal->findChild<QPushButton*>("btnFormatScore")->click();
    });
    EXPECT_EQ(nResult, IDCANCEL);
}

TEST_F(SystemManagerDlgTest, AWheelOverTheDialogScrollsTheScoreViewBehindIt)
{
    MakeParts({ 2 });
    PlaceOnPart(0, 0);
    Run([&](QWidget* modal, CEMFSystemDlg&) {
        const QPoint at(2, 2);
        // An angle delta of -120 is one wheel notch towards the user. The point lies in the corner
        // of the dialog, and the same delta must reach the view exactly once.
        QWheelEvent wheel(QPointF(at), QPointF(modal->mapToGlobal(at)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(modal, &wheel);
        test::ModalCloser::closeWidget(modal);
    });
    EXPECT_EQ(view.wheelDeltas, std::vector<int> { -120 });
}

TEST_F(SystemManagerDlgTest, CancelWithAnEditorOpenClosesOnlyTheEditor)
{
    MakeParts({ 2 });
    PlaceOnPart(0, 0);
    const INT_PTR nResult = Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        Choose(modal, "comboBoxApplyTo", CSystemManagerEdits::APPLY_PART);
        ASSERT_TRUE(dialog.BeginEditAt(1, 2));
        auto* pEdit = modal->findChild<QLineEdit*>("popupLineEditAbbr");
        EXPECT_TRUE(pEdit->isVisible());
        // Apply is held back while a cell is being edited, since the typed text is not yet part of
        // the edits.
        EXPECT_FALSE(modal->findChild<QPushButton*>("btnApply")->isEnabled());
        // The abbreviation is kept before typing, so the check below can show that "Xy" never
        // reached the row.
        const CString before = dialog.Edits().Rows().PartRows()[1].strAbbreviation;
        pEdit->setText("Xy");
        auto* pCancel = modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel);
        pCancel->click();
        // The first Cancel only closes the editor and drops its text. The second finds no editor
        // open and ends the dialog with IDCANCEL.
        EXPECT_TRUE(modal->isVisible());
        EXPECT_FALSE(pEdit->isVisible());
        EXPECT_EQ(dialog.Edits().Rows().PartRows()[1].strAbbreviation, before);
        pCancel->click();
    });
    EXPECT_EQ(nResult, IDCANCEL);
}

TEST_F(SystemManagerDlgTest, FocusOnEitherComboBoxCommitsTheOpenEditor)
{
    MakeParts({ 2 });
    PlaceOnPart(0, 0);
    Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        EXPECT_NE(dynamic_cast<CEMFSystemDlg::QMQtEMFSystemDlg*>(modal), nullptr);
        for (const char* pszCombo : { "comboBoxControllingSystem", "comboBoxApplyTo" }) {
            SCOPED_TRACE(pszCombo);
            Choose(modal, "comboBoxApplyTo", CSystemManagerEdits::APPLY_PART);
            ASSERT_TRUE(dialog.BeginEditAt(1, 2));
            auto* pEdit = modal->findChild<QLineEdit*>("popupLineEditAbbr");
            pEdit->setText(pszCombo[5] == 'C' ? "Ct" : "At");
            // The focus event is sent directly to the combo box, so the test does not depend on
            // the window system giving the dialog real focus.
            QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(modal->findChild<QComboBox*>(pszCombo), &focus);
            // Zero means that no editor is open. The text must have been committed to the row, not
            // dropped as Cancel would do.
            EXPECT_EQ(dialog.GetOpenEditor(), 0u);
            EXPECT_FALSE(pEdit->isVisible());
            EXPECT_TRUE(modal->isVisible()) << "committing the editor does not close the dialog";
            EXPECT_EQ(dialog.Edits().Rows().PartRows()[1].strAbbreviation, pszCombo[5] == 'C' ? "Ct" : "At");
        }
        test::ModalCloser::closeWidget(modal);
    });
}

} // namespace qm

namespace qm {

TEST_F(SystemManagerDlgTest, ClearedVoicesLoseTheirNotesAsFarAsApplyToSays)
{
    struct Case
    {
        int applyTo;
        bool wholePart;
    };
    for (const Case& c :
        { Case { CSystemManagerEdits::APPLY_LINE, false }, Case { CSystemManagerEdits::APPLY_PART, true } }) {
        SCOPED_TRACE(c.applyTo);
        ResetScore();
        MakeParts({ 2 });
        CStaff* pStaff = Score().GetPart(0)->GetSystemManager()->GetMainStaff(0);
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
            for (int v = 0; v < 2; ++v) {
                auto* pEvent = new CVerticalEventChunk(test::FixtureNewId(Score()));
                // Each measure gets two events, voice 0 at position 1000 and voice 1 at 5000, so
                // removing one voice leaves the other with a note of its own.
                pEvent->SetPositionDirect(1000 + 4000 * v);
                pStaff->GetMeasure(b)->AddChunk(pEvent);
                auto* pStem = new CStemChunk(test::FixtureNewId(Score()), 4, 0);
                pStem->SetVoiceDirect(v);
                pStem->AttachToVerticalEvent(pEvent);
            }
        Score().Reformat(nullptr);
        PlaceOnPart(0, 1);
        const int nFirst = pContext->GetCurrentLine()->GetFirstBar()->GetIndex();
        const int nLast = pContext->GetCurrentLine()->GetLastBar()->GetIndex();
        const std::vector<BYTE> before = test::SaveScoreBytes(Score());
        CSystemManagerEdits edits;
        edits.SetApplyTo(c.applyTo);
        edits.Load(*pContext);
        // Clears the second voice of the first staff; voices count from 0. Setting the visibility
        // flag by hand takes the place of ticking its box in the dialog.
        edits.SetVoiceShown(0, 1, false);
        edits.m_bApplyVisibility = true;
        ASSERT_TRUE(edits.Apply(*pContext));
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
            SCOPED_TRACE(b);
            EXPECT_TRUE(pStaff->GetMeasure(b)->HasVoice(0));
            // Voice 1 survives only in the line case and only outside the line: with bars 5 to 9
            // on it, bar 4 keeps the voice and bar 5 loses it. Voice 0 stays in every bar.
            EXPECT_EQ(pStaff->GetMeasure(b)->HasVoice(1), !c.wholePart && (b < nFirst || b > nLast));
        }
        EXPECT_EQ(UndoNames(), std::vector<CString> { CString("System manager changes") });
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(test::SaveScoreBytes(Score()), before);
    }
}

} // namespace qm

namespace qm {

TEST_F(SystemManagerDlgTest, APressOnACellOpensTheEditorOfItsColumn)
{
    MakeParts({ 2 });
    PlaceOnPart(0, 0);
    Run([&](QWidget* modal, CEMFSystemDlg& dialog) {
        QListWidget* pList = List(modal);
        // Pending events and the list's layout are finished first, because the click positions
        // below are computed from the item's rectangle and the header labels.
        QApplication::processEvents();
        pList->doItemsLayout();
        const QRect row = pList->visualItemRect(pList->item(1));
        struct Column
        {
            const char* header;
            const char* editor;
        };
        // The voices have no notes, so their cells open nothing. (Column 0 holds the row's check.)
        const Column columns[] = { { "labelPartName", "popupComboBoxPartName" },
            { "labelAbbr", "popupLineEditAbbr" }, { "labelVoice1", nullptr } };
        for (const Column& c : columns) {
            SCOPED_TRACE(c.header);
            auto* pHeader = modal->findChild<QLabel*>(c.header);
            // The horizontal position comes from the centre of the column's header label and the
            // vertical one from the row, so the click follows the real layout and also shows that
            // headers and cells line up.
            const QPoint centre
                = pList->viewport()->mapFromGlobal(pHeader->mapToGlobal(pHeader->rect().center()));
            QTest::mouseClick(
                pList->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(centre.x(), row.center().y()));
            // All three editors are checked after each press, so a press must open its own editor
            // and also leave the one from the previous column closed.
            for (const char* editor : { "popupComboBoxPartName", "popupLineEditAbbr", "popupComboBoxVoices" })
                EXPECT_EQ(!modal->findChild<QWidget*>(editor)->isHidden(),
                    c.editor && QByteArray(c.editor) == editor)
                    << editor;
            EXPECT_EQ(dialog.GetOpenEditor() != 0, c.editor != nullptr);
        }
        EXPECT_EQ(pList->currentRow(), 1);
        test::ModalCloser::closeWidget(modal);
    });
}

TEST_F(SystemManagerDlgTest, OpenInstrumentTemplatesEditsTheScoreVoicesAsOneStep)
{
    MakeParts({ 2 });
    PlaceOnPart(0, 0);
    QString nestedTitle;
    Run([&](QWidget* modal, CEMFSystemDlg&) {
        // The nested dialog opens inside the button's click and blocks there, so its closer is
        // created first. Its OK is pressed with nothing edited and still records one undo step.
        test::ModalCloser templates([&](QWidget* nested) {
            nestedTitle = nested->windowTitle();
            Ok(nested)->click();
        });
        modal->findChild<QPushButton*>("btnInstrumentTemplates")->click();
        EXPECT_TRUE(templates.acted());
        test::ModalCloser::closeWidget(modal);
    });
    EXPECT_EQ(nestedTitle, QString("Instrument Templates"));
    EXPECT_EQ(UndoNames(), std::vector<CString> { CString("Change score voices") });
}

} // namespace qm
