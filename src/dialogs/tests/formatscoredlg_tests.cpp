/*
 * Drives the Format Score dialog through its real window and checks both what it shows and what it
 * does to a small score. FormatScoreFixture owns the score, its document and the undo stack. Its
 * Run opens the dialog modally while a callback plays the user by setting widgets found by object
 * name and pressing a button that ends the dialog. Most checks therefore copy what they need into
 * locals inside the callback and compare after Run returns. Undo counts and saved score bytes show
 * whether the score changed. Some tests skip the window and call OptimalScoreScale,
 * ApplyFormatScore or SelectFitToPage directly.
 */
#include "dialogs/formatscoredlg.h"

#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/scoredocument.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"

#include "modalcloser.h"
#include "ownsettingstest.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <functional>
#include <string>

namespace qm {

namespace {

// The click runs the button's handlers before it returns, so a callback can test the outcome, such
// as a dialog that stayed open, on its next line.
void PressFormatButton(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// A fixture score in a document with an undo stack.
struct FormatScoreFixture
{
    // Members are built in this order and destroyed in reverse. The score is made from the
    // document, and the stack and transaction hold pointers to it, so the document has to come
    // first.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = test::MakeFixtureScore(document);
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };

    FormatScoreFixture()
    {
        document.SetScore(pScore.get());
        // The document already holds the score here, and the layout is made before a test asks a
        // part for the line of a bar.
        pScore->Reformat(nullptr);
    }
    ~FormatScoreFixture()
    {
        // This body runs before any member is destroyed, so the recorded operations go while the
        // score still exists, and the document lets go of the score before pScore deletes it.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    // Returns the result of the dialog, such as IDCANCEL or kFitToPage. The closer has to exist
    // before the call, because the call blocks until the dialog ends and only act can end it. An
    // act that presses no closing button leaves that to the closer.
    INT_PTR Run(CFormatScoreDlg& dialog, const std::function<void(QWidget*)>& act,
        const CZAVStaff* pCurrentStaff = nullptr)
    {
        test::ModalCloser closer(act);
        return FormatScoreWithDialog(*pScore, *pScore->GetPart(0), 0, pCurrentStaff, transaction, dialog);
    }
    // The spacings over and below the staff and their unit as a dialog opened for the staff shows
    // them.
    struct TShownSpacings
    {
        std::string over, below, unit;
    };
    // Reads the texts inside the callback, while the window's widgets exist, and leaves with
    // Cancel so that one fixture can be asked for several staves in turn.
    TShownSpacings ShownSpacings(const CZAVStaff* pCurrentStaff)
    {
        CFormatScoreDlg dialog;
        TShownSpacings shown;
        Run(
            dialog,
            [&](QWidget* modal) {
                shown.over = modal->findChild<QLineEdit*>("lineEditOverStaff")->text().toStdString();
                shown.below = modal->findChild<QLineEdit*>("lineEditBelowStaff")->text().toStdString();
                shown.unit = modal->findChild<QLabel*>("labelUnitOverStaff")->text().toStdString();
                PressFormatButton(modal, QDialogButtonBox::Cancel);
            },
            pCurrentStaff);
        return shown;
    }
};

} // namespace

// The expected scales agree with the smaller of 68400 / width and 91440 / height, in percent. For
// 136800 by 45720 these are 50 and 200, so the result is 50. Sizes with a zero or negative side
// are left out, and when none remains the scale is 100.
TEST(FormatScoreTest, TheOptimalScaleFitsTheLargestPrintableAreaAndSkipsEmptyPages)
{
    struct Case
    {
        std::vector<std::pair<int, int>> sizes;
        int scale;
    };
    const Case cases[] = {
        { { { 68400, 91440 } }, 100 },
        { { { 136800, 45720 } }, 50 },
        { { { 34200, 45720 }, { 34200, 30480 } }, 200 },
        { { { 0, 91440 }, { -100, 5000 }, { 34200, 45720 } }, 200 },
        { { { 0, 0 } }, 100 },
        { {}, 100 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptimalScoreScale(c.sizes), c.scale);
}

TEST(FormatScoreTest, ChecksEnableTheirFieldsAndFindOptimalWritesTheScale)
{
    FormatScoreFixture f;
    CFormatScoreDlg dialog;
    const INT_PTR nResult = f.Run(dialog, [&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Format Score");
        // A freshly opened dialog has no step ticked, so every edit starts disabled.
        for (QCheckBox* check : modal->findChildren<QCheckBox*>())
            EXPECT_FALSE(check->isChecked()) << check->objectName().toStdString();
        for (QLineEdit* edit : modal->findChildren<QLineEdit*>())
            EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
        modal->findChild<QCheckBox*>("checkBoxScaleScore")->setChecked(true);
        EXPECT_TRUE(modal->findChild<QLineEdit*>("lineEditScale")->isEnabled());
        modal->findChild<QPushButton*>("btnFingOptimal")->click();
        EXPECT_EQ(
            modal->findChild<QLineEdit*>("lineEditScale")->text(), QString::number(dialog.m_nOptimalScale));
        modal->findChild<QCheckBox*>("checkBoxSetupSpacing")->setChecked(true);
        modal->findChild<QLineEdit*>("lineEditOverStaff")->setText("1,2x");
        // Taken after the text is typed but before OK, so the later comparison shows that a
        // refused OK leaves the member as it was.
        const double fOverStaff = dialog.m_fOverStaff;
        // Set up before OK is pressed, because a message box opened by that press would block
        // inside the click with nothing else to close it.
        test::ModalCloser box;
        PressFormatButton(modal, QDialogButtonBox::Ok);
        EXPECT_TRUE(modal->isVisible()) << "a length that is no number keeps the dialog open";
        EXPECT_EQ(dialog.m_fOverStaff, fOverStaff);
        // The refused OK left the dialog open, so Run could not return without this Cancel.
        PressFormatButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(f.stack.GetUndoCount(), 0) << "Cancel adds no step";
}

// An arrow steps the number its edit shows, as opened and as typed, not a count of its own.
TEST(FormatScoreTest, TheArrowsStepTheNumberTheirEditShows)
{
    struct Case
    {
        const char *check, *edit, *spin;
        int nMin, nMax;
        const char* typed;
        int steps;
        const char* afterTyping;
    };
    // The second and fourth rows reach a limit: 12 less 3 would be 9 but stops at the minimum 10,
    // and 10 plus 1 stays at the maximum 10.
    const Case cases[] = {
        { "checkBoxScaleScore", "lineEditScale", "spinBoxScale", 10, 300, "250", 1, "251" },
        { "checkBoxScaleScore", "lineEditScale", "spinBoxScale", 10, 300, "12", -3, "10" },
        { "checkBoxNumOfMeasures", "lineEditMeasures", "spinBoxMeasures", 1, 10, "7", 1, "8" },
        { "checkBoxNumOfMeasures", "lineEditMeasures", "spinBoxMeasures", 1, 10, "10", 1, "10" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FormatScoreFixture f;
        CFormatScoreDlg dialog;
        int nOpened = 0;
        QString afterOpening, afterTyping;
        f.Run(dialog, [&](QWidget* modal) {
            modal->findChild<QCheckBox*>(c.check)->setChecked(true);
            auto* pEdit = modal->findChild<QLineEdit*>(c.edit);
            auto* pSpin = modal->findChild<QSpinBox*>(c.spin);
            nOpened = pEdit->text().toInt();
            // One step in the direction of the case, before anything is typed, tests the number
            // the dialog opened with. A spin box counting from a start of its own would give
            // another result here.
            pSpin->stepBy(c.steps > 0 ? 1 : -1);
            afterOpening = pEdit->text();
            // Typing goes to the edit and not to the spin box, so the next step is right only if
            // the spin box first takes up the typed number: 250 becomes 251 whatever the first
            // step left behind.
            pEdit->setText(c.typed);
            pSpin->stepBy(c.steps);
            afterTyping = pEdit->text();
            PressFormatButton(modal, QDialogButtonBox::Cancel);
        });
        // The opening number is read at run time, so the expected one is worked out from it and
        // held within the limits. An edit opened at 300 with a step up would stay at 300.
        const int nStepped = std::min(std::max(nOpened + (c.steps > 0 ? 1 : -1), c.nMin), c.nMax);
        EXPECT_EQ(afterOpening.toInt(), nStepped) << "opened with " << nOpened;
        EXPECT_EQ(afterTyping.toStdString(), c.afterTyping);
    }
}

// Every staff keeps its own spacings, so the dialog shows those of the staff being edited.
TEST(FormatScoreTest, OpensWithTheSpacingsOfTheCurrentStaff)
{
    FormatScoreFixture f;
    const CZAVSystem* pLine = f.pScore->GetPart(0)->FindLineOfBar(0);
    ASSERT_NE(pLine, nullptr);
    ASSERT_EQ(pLine->GetStaffCount(), 2);
    // Spacings are stored at 9144 units to the inch, so 4572 shows as 0.50 and 13716 as 1.50. The
    // four values differ, so a mix-up of staves or of over and below would show.
    const int distances[2][2] = { { 9144, 18288 }, { 4572, 13716 } }; // inches 1 and 2, 0.5 and 1.5
    for (int n = 0; n < 2; ++n) {
        CMeasure* pMeasure = pLine->GetStaff(n)->GetFirstMeasure();
        ASSERT_NE(pMeasure, nullptr);
        // The measure's own line distance is passed back in, so only the two spacings change.
        pMeasure->SetDistances(nullptr, distances[n][0], distances[n][1], pMeasure->GetLineDistance());
    }
    struct Case
    {
        const CZAVStaff* pStaff;
        const char *over, *below;
    };
    const Case cases[] = {
        { pLine->GetStaff(1), "0.50", "1.50" }, { pLine->GetStaff(0), "1.00", "2.00" },
        { nullptr, "1.00", "2.00" }, // without a current staff, the line's first
    };
    for (const Case& c : cases) {
        const FormatScoreFixture::TShownSpacings shown = f.ShownSpacings(c.pStaff);
        EXPECT_EQ(shown.over, c.over) << c.pStaff;
        EXPECT_EQ(shown.below, c.below) << c.pStaff;
    }
}

// With an application and settings of its own: the unit setting, and message boxes that show.
class FormatScoreAppTest : public test::OwnSettingsTest
{
};

// The dialog unit setting chooses centimetres or inches for every length and its unit label.
TEST_F(FormatScoreAppTest, LengthsShowInTheChosenUnit)
{
    struct Case
    {
        int nSetting;
        const char *unit, *over;
    };
    // The same stored 4572 units are half an inch in both cases; in centimetres that is 0.5 * 2.54
    // = 1.27.
    const Case cases[] = { { 0, "inches", "0.50" }, { 1, "cm", "1.27" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSetting);
        // The setting is written before ShownSpacings creates its dialog, so the dialog opens with
        // the chosen unit.
        ASSERT_TRUE(settings.SetDialogInt(48, c.nSetting));
        FormatScoreFixture f;
        const CZAVSystem* pLine = f.pScore->GetPart(0)->FindLineOfBar(0);
        ASSERT_NE(pLine, nullptr);
        CMeasure* pMeasure = pLine->GetStaff(0)->GetFirstMeasure();
        pMeasure->SetDistances(nullptr, 4572, 9144, pMeasure->GetLineDistance()); // half an inch, one inch
        const FormatScoreFixture::TShownSpacings shown = f.ShownSpacings(pLine->GetStaff(0));
        EXPECT_EQ(shown.over, c.over);
        EXPECT_EQ(shown.unit, c.unit);
    }
}

// OK applies the ticked steps as one undoable step; Fit to Page leaves the score to the caller's
// page settings and fit-to-page formatting.
TEST(FormatScoreTest, OkIsOneFormatScoreStepThatUndoRestoresAndFitToPageChangesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> act;
        INT_PTR result;
        bool bStep;
    };
    const Case cases[] = {
        { "every step",
            [](QWidget* modal) {
                // Ticking every box makes OK run all the steps together, which is what the single
                // undo step below is measured against.
                for (QCheckBox* check : modal->findChildren<QCheckBox*>())
                    check->setChecked(true);
                modal->findChild<QLineEdit*>("lineEditIndent")->setText("0.5");
                modal->findChild<QLineEdit*>("lineEditMeasures")->setText("3");
                modal->findChild<QLineEdit*>("lineEditScale")->setText("80");
                PressFormatButton(modal, QDialogButtonBox::Ok);
            },
            IDOK, true },
        { "fit to page", [](QWidget* modal) { modal->findChild<QPushButton*>("btnFitToPage")->click(); },
            CFormatScoreDlg::kFitToPage, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatScoreFixture f;
        // The saved bytes stand for the whole score, so comparing them catches a change in any
        // saved value without naming each one.
        const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);
        CFormatScoreDlg dialog;
        EXPECT_EQ(f.Run(dialog, c.act), c.result);
        if (!c.bStep) {
            EXPECT_EQ(f.stack.GetUndoCount(), 0);
            EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
            continue;
        }
        // Checked with ASSERT because the next line reads group 0, which needs a recorded step.
        ASSERT_EQ(f.stack.GetUndoCount(), 1);
        EXPECT_EQ(f.stack.GetGroup(0)->GetNameId(), 44166u);
        EXPECT_NE(test::SaveScoreBytes(*f.pScore), before);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);
    }
}

TEST_F(FormatScoreAppTest, TextsThatAreNoNumberNameWhatTheFieldWants)
{
    struct Case
    {
        const char *check, *edit, *typed, *message;
    };
    // The message depends on the field and not only on the text: 1.5 is refused for the scale
    // because that takes whole numbers. A minus sign inside the text, as in 1-2, makes it no
    // number.
    const Case cases[] = {
        { "checkBoxSetupIndents", "lineEditIndent", "1,2x", "Please enter an real value" },
        { "checkBoxSetupSpacing", "lineEditBelowStaff", "1-2", "Please enter an real value" },
        { "checkBoxNumOfMeasures", "lineEditMeasures", "three", "Please enter an integer" },
        { "checkBoxScaleScore", "lineEditScale", "1.5", "Please enter an integer" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FormatScoreFixture f;
        CFormatScoreDlg dialog;
        QString message;
        f.Run(dialog, [&](QWidget* modal) {
            modal->findChild<QCheckBox*>(c.check)->setChecked(true);
            modal->findChild<QLineEdit*>(c.edit)->setText(c.typed);
            // A second closer for the message box, nested in the dialog's own. The click on OK
            // returns only after the box is closed, so the text it saw can be read on the line
            // after the press.
            test::ModalCloser box;
            PressFormatButton(modal, QDialogButtonBox::Ok);
            message = box.seenText();
            EXPECT_TRUE(box.acted());
            EXPECT_TRUE(modal->isVisible());
            PressFormatButton(modal, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(message.toStdString(), c.message);
    }
}

TEST(FormatScoreTest, LengthsReadDecimalCommasAndStopAtASecondPoint)
{
    struct Case
    {
        const char* typed;
        double value;
    };
    // Reading stops quietly at a second point, so 2.5.7 gives 2.5, while an empty text or a lone
    // minus gives 0. All five are accepted, unlike texts with a foreign character such as 1,2x.
    const Case cases[] = { { "1,25", 1.25 }, { "-0.5", -0.5 }, { "2.5.7", 2.5 }, { "", 0.0 }, { "-", 0.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FormatScoreFixture f;
        CFormatScoreDlg dialog;
        f.Run(dialog, [&](QWidget* modal) {
            modal->findChild<QCheckBox*>("checkBoxSetupIndents")->setChecked(true);
            modal->findChild<QLineEdit*>("lineEditIndent")->setText(c.typed);
            PressFormatButton(modal, QDialogButtonBox::Ok);
        });
        // The dialog object outlives its window, so the value OK stored can be read after Run.
        EXPECT_DOUBLE_EQ(dialog.m_fIndent, c.value);
    }
}

// The steps hand their values over in page units; an unchecked step changes nothing, and a set
// score flag 0 is cleared in the same step.
TEST(FormatScoreTest, TheStepsSetTheirValuesInPageUnits)
{
    FormatScoreFixture f;
    CPart& part = *f.pScore->GetPart(0);
    CSystemManager& manager = *part.GetSystemManager();
    // At least two bars are needed, since the loop below expects the first bar to be treated
    // differently from the others.
    ASSERT_GE(manager.GetSystemCount(), 2);
    // Sets the flag before the snapshot is taken, so undoing the empty format has to bring the
    // flag back as well.
    f.pScore->ChangeParam(nullptr, 0, 1);
    const std::vector<BYTE> before = test::SaveScoreBytes(*f.pScore);

    CFormatScoreDlg none;
    // Even with no step ticked this call records something to undo, because it clears the set
    // flag.
    ApplyFormatScore(*f.pScore, part, none, 9144, f.transaction);
    EXPECT_EQ(f.pScore->GetParam(0), 0);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(*f.pScore), before);

    CFormatScoreDlg dialog;
    dialog.m_bSetIndents = 1;
    dialog.m_fIndent = 0.5;
    dialog.m_bSetSpacing = 1;
    dialog.m_fBetweenSystems = 1.0;
    dialog.m_fOverStaff = 0.25;
    dialog.m_fBelowStaff = 0.75;
    dialog.m_bSetMeasures = 1;
    dialog.m_nMeasures = 0;
    // The 9144 turns the entered lengths into page units: 0.5 becomes 4572, 1.0 becomes 9144, 0.25
    // becomes 2286 and 0.75 becomes 6858.
    ApplyFormatScore(*f.pScore, part, dialog, 9144, f.transaction);
    for (int b = 0; b < manager.GetSystemCount(); ++b) {
        SCOPED_TRACE(b);
        const CSystem* pBar = manager.GetSystem(b);
        // Only the first bar takes the indent; the others are expected to be at 0.
        EXPECT_EQ(pBar->GetParam(1), b == 0 ? 4572 : 0);
        EXPECT_EQ(pBar->GetParam(2), 0);
        EXPECT_EQ(pBar->GetParam(0), 9144);
        for (int r = 0; r < pBar->GetMeasureCount(); ++r) {
            EXPECT_EQ(pBar->GetMeasure(r)->GetSpaceAbove(), 2286);
            EXPECT_EQ(pBar->GetMeasure(r)->GetSpaceBelow(), 6858);
        }
    }
    // The line is looked up after the part is broken into lines again, so that it reflects the new
    // number of measures.
    part.BreakIntoLines();
    const CZAVSystem* pLine = part.FindLineOfBar(0);
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->GetBarCount(), 1) << "fewer than 2 measures count as 1";
}

TEST(FormatScoreTest, FitToPageSelectsTheScaleAtTheOptimum)
{
    // Without a window the choice still reaches the members, so a caller can select it before the
    // dialog is opened.
    CFormatScoreDlg unshown;
    unshown.m_nOptimalScale = 73;
    unshown.SelectFitToPage();
    EXPECT_EQ(unshown.m_bScaleScore, 1);
    EXPECT_EQ(unshown.m_nScale, 73);

    FormatScoreFixture f;
    CFormatScoreDlg dialog;
    QString shown;
    bool bEnabled = false;
    f.Run(dialog, [&](QWidget* modal) {
        // With the window open the same call also has to fill and enable the scale edit. The
        // members keep the choice after Cancel, as the last check shows.
        dialog.SelectFitToPage();
        shown = modal->findChild<QLineEdit*>("lineEditScale")->text();
        bEnabled = modal->findChild<QLineEdit*>("lineEditScale")->isEnabled();
        PressFormatButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(shown, QString::number(dialog.m_nOptimalScale));
    EXPECT_TRUE(bEnabled);
    EXPECT_EQ(dialog.m_bScaleScore, 1);
}

} // namespace qm
