/*
 * Runs the new-score dialog modally against a profile of its own and checks what a run leaves in
 * the dialog's public settings, layout and page templates and in the stored hidden settings. A
 * callback gets the open window, finds controls by object name, changes them and presses OK or
 * Cancel, which lets the modal call return. Expectations inside the callback look at live
 * controls, those after it at what outlived the window. Dialogs of one test share the fixture's
 * settings, so a later one opens on what an earlier one stored. Two tests go on to build a score
 * from the result.
 */
#include "dialogs/newemfdlg.h"

#include "dialogs/scoresetupcommands.h"
#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"

#include "modalcloser.h"
#include "ownprofiletest.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <functional>
#include <utility>
#include <vector>

namespace qm {

namespace {

// The numeric fields in the order staves, systems, measures, staff, system and line spacing.
constexpr int kFieldIds[] = { 1152, 1153, 1157, 1154, 1155, 1156 };

// Builds the object name from the control id, so 1152 finds lineEdit1152. The callers dereference
// the result at once, so the form has to keep these names.
QLineEdit* NewScoreField(QWidget* modal, int nId)
{
    return modal->findChild<QLineEdit*>(QStringLiteral("lineEdit%1").arg(nId));
}

// Reads the numbers in kFieldIds order: { 1, 8, 4, 490, 490, 47 } is one staff, eight systems,
// four measures, then staff, system and line spacing. A text that is no integer reads as 0,
// because toInt gives 0 on failure.
std::vector<int> FieldValues(QWidget* modal)
{
    std::vector<int> values;
    for (int nId : kFieldIds)
        values.push_back(NewScoreField(modal, nId)->text().toInt());
    return values;
}

// True when all edits and their spin boxes are enabled. One disabled control is enough for false,
// so a false result does not prove that all of them are off.
bool FieldsEnabled(QWidget* modal)
{
    bool bAll = true;
    // A spin box has its edit's id plus 16: lineEdit1152 goes with spinBox1168, lineEdit1157 with
    // spinBox1173.
    for (int nId : kFieldIds)
        bAll = bAll && NewScoreField(modal, nId)->isEnabled()
            && modal->findChild<QSpinBox*>(QStringLiteral("spinBox%1").arg(nId + 16))->isEnabled();
    return bAll;
}

// Types the values in kFieldIds order. A shorter list changes the leading fields and leaves the
// rest; a list longer than the ids would read past their end.
void SetFields(QWidget* modal, const std::vector<int>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        NewScoreField(modal, kFieldIds[i])->setText(QString::number(values[i]));
}

QComboBox* NewScoreTypeList(QWidget* modal)
{
    return modal->findChild<QComboBox*>("comboBoxType");
}

// Clicks the real button, so the dialog's own accept or reject path runs. The page setup and tempo
// windows name their button box the same way, which lets the nested closers use this helper too.
void PressNewScoreButton(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

// Installs a settings object of its own for the time of a test, so dialogs read and store there
// and the tests can look at the same object.
class NewEmfDlgTest : public test::OwnProfileTest
{
protected:
    void SetUp() override
    {
        OwnProfileTest::SetUp();
        // Registered before the object is installed, so a dialog meets a complete set. Tests rely
        // on registered ids without setting them: 225, for instance, is expected to hold 2.
        RegisterHiddenSettings(settings);
        SetSettingsApp(&settings);
    }
    void TearDown() override
    {
        // Uninstalled before the fixture goes, since settings is a member and the application
        // would otherwise keep a pointer to a destroyed object.
        SetSettingsApp(nullptr);
        OwnProfileTest::TearDown();
    }
    // Runs the dialog and hands its window to act, keeping the title in seenTitle for a check
    // afterwards. The closer has to exist before the modal call, which blocks; act must therefore
    // end the dialog itself by pressing a button.
    INT_PTR Run(CNewEmfDlg& dialog, const std::function<void(QWidget*)>& act, bool bNewPart = false)
    {
        test::ModalCloser closer([&](QWidget* modal) {
            seenTitle = modal->windowTitle();
            act(modal);
        });
        return bNewPart ? dialog.DoModalForNewPart(nullptr) : dialog.DoModal();
    }

    IPropertiesOwner settings;
    QString seenTitle;
};

} // namespace

// A template type shows fixed, disabled numbers; the user type brings its own numbers and unlocks
// them. OK stores these, and a second dialog opens on them.
TEST_F(NewEmfDlgTest, AFreshProfileOpensOnSoloAndTheUserTypeKeepsItsOwnValues)
{
    CNewEmfDlg fresh;
    ASSERT_EQ(Run(fresh,
                  [](QWidget* modal) {
                      EXPECT_EQ(NewScoreTypeList(modal)->currentText(), "Solo / Part");
                      EXPECT_EQ(NewScoreTypeList(modal)->count(), 18);
                      EXPECT_EQ(FieldValues(modal), (std::vector<int> { 1, 8, 4, 490, 490, 47 }));
                      EXPECT_FALSE(FieldsEnabled(modal));
                      // Index 13 is the user type. Its own numbers replace those of the solo
                      // template instead of starting from them.
                      NewScoreTypeList(modal)->setCurrentIndex(13);
                      EXPECT_EQ(FieldValues(modal), (std::vector<int> { 2, 3, 4, 317, 400, 50 }));
                      EXPECT_TRUE(FieldsEnabled(modal));
                      // The system spacing of 150 lies below the staff spacing of 300. OK raises
                      // it, so 300 appears in the settings, in the stored list and in the next
                      // dialog.
                      SetFields(modal, { 3, 5, 6, 300, 150, 60 });
                      PressNewScoreButton(modal, QDialogButtonBox::Ok);
                  }),
        IDOK);
    EXPECT_EQ(seenTitle, "New Quavermont Document");
    EXPECT_EQ(fresh.m_settings.scoreType, 13);
    EXPECT_EQ(fresh.m_settings.systemSpacing, 300) << "a system spacing below the staff spacing is raised";
    EXPECT_EQ(fresh.m_layout.staffCount, 3);
    EXPECT_EQ(fresh.m_layout.staves[1].spacing, 300);
    EXPECT_EQ(fresh.m_layout.staves[2].instrumentIndex, 2);
    std::vector<int> stored;
    // The ids do not follow the field order: 224 is the type, then 225, 226 and 230 are staves,
    // systems and measures, and 227 to 229 the staff, system and line spacing.
    for (DWORD nId : { 224u, 225u, 226u, 230u, 227u, 228u, 229u })
        stored.push_back(settings.GetHiddenInt(nId));
    EXPECT_EQ(stored, (std::vector<int> { 13, 3, 5, 6, 300, 300, 60 }));

    // This dialog shares nothing with the first but the settings, so whatever it shows has come
    // through them.
    CNewEmfDlg again;
    Run(again, [](QWidget* modal) {
        EXPECT_EQ(NewScoreTypeList(modal)->currentIndex(), 13);
        EXPECT_EQ(FieldValues(modal), (std::vector<int> { 3, 5, 6, 300, 300, 60 }));
        EXPECT_TRUE(FieldsEnabled(modal));
        PressNewScoreButton(modal, QDialogButtonBox::Cancel);
    });
}

// A stored type of 14, 15 or 17 is not reopened as it stands but falls back to Organ. The value is
// set before the dialog of the round is built.
TEST_F(NewEmfDlgTest, StoredChoicesBeyondTheUserTypeOpenOnOrgan)
{
    for (int nStored : { 14, 15, 17 }) {
        settings.SetHiddenInt(224, nStored);
        CNewEmfDlg dialog;
        Run(dialog, [](QWidget* modal) {
            EXPECT_EQ(NewScoreTypeList(modal)->currentText(), "Organ");
            PressNewScoreButton(modal, QDialogButtonBox::Cancel);
        });
    }
}

// The limit of 1 to 4 staves holds for numbers the user types: 5 is refused and the dialog stays.
// Templates with more staves pass, so the limit is not applied to their counts.
TEST_F(NewEmfDlgTest, ValuesOutOfRangeKeepTheDialogOpenWhileLargeTemplatesConfirm)
{
    CNewEmfDlg user;
    QString message;
    ASSERT_EQ(Run(user,
                  [&](QWidget* modal) {
                      NewScoreTypeList(modal)->setCurrentIndex(13);
                      NewScoreField(modal, 1152)->setText("5");
                      // The refusal is a modal box on top of the dialog. Its closer must be
                      // waiting before the click, because click() returns only after the box has
                      // gone.
                      test::ModalCloser refusal;
                      PressNewScoreButton(modal, QDialogButtonBox::Ok);
                      EXPECT_TRUE(refusal.acted());
                      message = refusal.seenText();
                      EXPECT_TRUE(modal->isVisible()) << "the dialog stays open";
                      // The refused OK left the dialog running, so a second button has to end the
                      // modal call.
                      PressNewScoreButton(modal, QDialogButtonBox::Cancel);
                  }),
        IDCANCEL);
    EXPECT_EQ(message, "Please enter an integer between 1 and 4.");

    // Templates of 6, 11 and 16 staves show their counts disabled and confirm.
    for (int nType : { 9, 14, 15 }) {
        CNewEmfDlg large;
        ASSERT_EQ(Run(large,
                      [&](QWidget* modal) {
                          NewScoreTypeList(modal)->setCurrentIndex(nType);
                          PressNewScoreButton(modal, QDialogButtonBox::Ok);
                      }),
            IDOK);
        EXPECT_EQ(large.m_layout.staffCount, nType == 9 ? 6 : nType == 14 ? 11 : 16);
    }
}

// Leaving the user type reads its fields first, so a text that is no integer blocks the change. A
// change that succeeds stores the type at once, while the typed numbers wait for OK.
TEST_F(NewEmfDlgTest, AFieldThatIsNoIntegerStopsTheTypeChangeWhileAChosenTypeStaysStoredOnCancel)
{
    settings.SetHiddenInt(224, 13);
    CNewEmfDlg dialog;
    QString message;
    int nStoredAfterRefusal = -1;
    ASSERT_EQ(Run(dialog,
                  [&](QWidget* modal) {
                      NewScoreField(modal, 1152)->setText("two");
                      {
                          // Scoped, so that this closer is gone before the next type change, which
                          // should come through without a box.
                          test::ModalCloser refusal;
                          NewScoreTypeList(modal)->setCurrentIndex(1);
                          EXPECT_TRUE(refusal.acted());
                          message = refusal.seenText();
                      }
                      // Read here and not after the run, because the later change to index 2
                      // overwrites the same setting.
                      nStoredAfterRefusal = settings.GetHiddenInt(224);
                      EXPECT_TRUE(FieldsEnabled(modal)) << "the user-defined type is still applied";
                      // With a valid number the change goes through, and the fields show type 2's
                      // own 3 staves, not the typed 4.
                      NewScoreField(modal, 1152)->setText("4");
                      NewScoreTypeList(modal)->setCurrentIndex(2);
                      EXPECT_EQ(FieldValues(modal), (std::vector<int> { 3, 3, 4, 360, 436, 38 }));
                      PressNewScoreButton(modal, QDialogButtonBox::Cancel);
                  }),
        IDCANCEL);
    EXPECT_EQ(message, "Please enter an integer");
    EXPECT_EQ(nStoredAfterRefusal, 13);
    EXPECT_EQ(settings.GetHiddenInt(224), 2) << "a choice made during a cancelled run stays stored";
    EXPECT_EQ(settings.GetHiddenInt(225), 2) << "the user's values are stored by OK only";
}

// A page set beforehand does not survive: A4 landscape goes in, portrait Letter comes out. With
// 9144 units to an inch, 77724 by 100584 is 8.5 by 11 inches.
TEST_F(NewEmfDlgTest, TheNewScoresPageIsPortraitLetterWithItsKindUnset)
{
    CNewEmfDlg dialog;
    dialog.m_pageTemplate.SetPaper(PAPER_A4, ORIENTATION_LANDSCAPE);
    ASSERT_EQ(Run(dialog, [](QWidget* modal) { PressNewScoreButton(modal, QDialogButtonBox::Ok); }), IDOK);
    EXPECT_EQ(dialog.m_pageTemplate.m_nWidth, 77724);
    EXPECT_EQ(dialog.m_pageTemplate.m_nHeight, 100584);
    EXPECT_EQ(dialog.m_pageTemplate.m_nOrientation, ORIENTATION_PORTRAIT);
    EXPECT_EQ(dialog.m_pageTemplate.GetPaperKind(), PAPER_UNSET);
    EXPECT_EQ(dialog.m_layout.systems, 8) << "the Letter column of the solo template";
}

// Page setup edits the list of page templates, while the new score's own page stays Letter with
// its kind unset, whichever way the setup ends.
TEST_F(NewEmfDlgTest, PageSetupChangesTheLayoutsOnlyWhenConfirmed)
{
    for (const bool bConfirm : { false, true }) {
        SCOPED_TRACE(bConfirm);
        CNewEmfDlg dialog;
        const CPageTemplateList before = dialog.m_pageTemplates;
        Run(dialog, [&](QWidget* modal) {
            // Made while the outer callback is running, so it takes the setup window that the
            // click below opens. It must come before that click, which blocks until the setup is
            // closed.
            test::ModalCloser setup([&](QWidget* setupModal) {
                for (const auto& [name, text] : { std::pair { "comboBoxMargins", "Facing" },
                         std::pair { "comboBoxTypes", "A4 (210 x 297 mm)" } }) {
                    auto* combo = setupModal->findChild<QComboBox*>(name);
                    ASSERT_NE(combo, nullptr) << name;
                    combo->setCurrentIndex(combo->findText(text));
                }
                PressNewScoreButton(setupModal, bConfirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
            });
            modal->findChild<QPushButton*>("btnPageSetup")->click();
            // The outer dialog is confirmed in both rounds, so an unchanged list in the first
            // round is due to the setup's Cancel alone.
            PressNewScoreButton(modal, QDialogButtonBox::Ok);
        });
        if (bConfirm) {
            EXPECT_EQ(dialog.m_pageTemplates.GetLayout(), PAGE_LAYOUT_FACING);
            EXPECT_EQ(dialog.m_pageTemplates.GetPaperKind(), PAPER_A4);
        } else {
            EXPECT_EQ(dialog.m_pageTemplates, before);
        }
        EXPECT_EQ(dialog.m_pageTemplate.m_nHeight, CPageTemplate::LETTER_HEIGHT)
            << "the new score's own page is not the setup's";
        EXPECT_EQ(dialog.m_pageTemplate.GetPaperKind(), PAPER_UNSET);
    }
}

// Confirming the half note gives beat value 3 at 60, the same speed as the quarter (4) at 120 that
// stands there before. Cancel keeps the quarter at 120.
TEST_F(NewEmfDlgTest, TheTempoButtonSetsTheTempoUnlessCancelled)
{
    struct Case
    {
        bool bConfirm;
        int beatValue, bpm;
    };
    for (const Case& c : { Case { false, 4, 120 }, Case { true, 3, 60 } }) {
        CNewEmfDlg dialog;
        Run(dialog, [&](QWidget* modal) {
            test::ModalCloser tempo([&](QWidget* tempoModal) {
                auto* list = tempoModal->findChild<QComboBox*>("comboBox");
                list->setCurrentIndex(list->findText("half"));
                PressNewScoreButton(tempoModal, c.bConfirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
            });
            modal->findChild<QPushButton*>("btnTempo")->click();
            PressNewScoreButton(modal, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.m_settings.tempoBeatValue, c.beatValue);
        EXPECT_EQ(dialog.m_settings.tempoBeatDots, 0);
        EXPECT_EQ(dialog.m_settings.tempoBpm, c.bpm);
    }
}

// Builds a score, cancels one new-part dialog, confirms a second and undoes the insertion. The
// undo count and the saved bytes show that Cancel leaves nothing and OK exactly one step.
TEST_F(NewEmfDlgTest, NewPartModeOffersFourTypesAndInsertsOneUndoStep)
{
    CStandaloneScoreDocument document;
    CScore score;
    document.SetScore(&score);
    CUndoStack stack(&document);
    CEditTransaction transaction(&document, &stack, &document.GetObjectIdCounter());
    // Never shown: the type is applied by hand so that its layout and templates can build the
    // starting score.
    CNewEmfDlg builder;
    builder.m_settings.scoreType = 1;
    builder.ApplyScoreType(1);
    ASSERT_TRUE(score.NewFromTemplate(&document, builder.m_pageTemplate, builder.m_settings, builder.m_layout,
        builder.m_pageTemplates, builder.m_templates));
    score.SetTitle("Sonata");
    score.SetComposer("Clementi");
    // Taken after the title and composer are set, so the undo at the end is compared with the
    // score just before the insertion.
    const std::vector<BYTE> before = test::SaveScoreBytes(score);

    // Cancel adds nothing.
    CNewEmfDlg cancelled;
    // InsertPartWithDialog opens the dialog itself, so the closer is made here directly instead of
    // through Run.
    test::ModalCloser cancel([](QWidget* modal) { PressNewScoreButton(modal, QDialogButtonBox::Cancel); });
    EXPECT_EQ(InsertPartWithDialog(score, 0, false, transaction, cancelled), nullptr);
    EXPECT_EQ(stack.GetUndoCount(), 0);

    CNewEmfDlg dialog;
    test::ModalCloser closer([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "New Part Settings");
        EXPECT_EQ(modal->findChild<QLineEdit*>("lineEditTitle")->text(), "Sonata");
        EXPECT_EQ(modal->findChild<QLineEdit*>("lineEditComposer")->text(), "Clementi");
        EXPECT_EQ(modal->findChild<QLabel*>("labelSystemType")->text(), "System Type in Part");
        QStringList items;
        for (int i = 0; i < NewScoreTypeList(modal)->count(); ++i)
            items << NewScoreTypeList(modal)->itemText(i);
        EXPECT_EQ(items, QStringList({ "Solo / Part", "Piano", "Duet", "Organ" }));
        EXPECT_FALSE(modal->findChild<QLineEdit*>("lineEditTitle")->isEnabled());
        EXPECT_FALSE(modal->findChild<QLineEdit*>("lineEditComposer")->isEnabled());
        EXPECT_FALSE(modal->findChild<QPushButton*>("btnTempo")->isEnabled());
        // The list offers four entries, so its index is not the type number: index 2, Duet, ends
        // as score type 10.
        NewScoreTypeList(modal)->setCurrentIndex(2);
        PressNewScoreButton(modal, QDialogButtonBox::Ok);
    });
    // Part 0 is the current part and false asks for a place above it, so the new part takes index
    // 0 and the old one moves to 1.
    CPart* pPart = InsertPartWithDialog(score, 0, false, transaction, dialog);
    ASSERT_NE(pPart, nullptr);
    EXPECT_EQ(dialog.m_settings.scoreType, 10);
    ASSERT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetPart(0), pPart) << "inserted above the current part";
    EXPECT_EQ(pPart->GetSystemManager()->GetMainStaffCount(), 2);
    ASSERT_EQ(stack.GetUndoCount(), 1);
    EXPECT_EQ(stack.GetGroup(0)->GetNameId(), 44121u);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(test::SaveScoreBytes(score), before);
    stack.DeleteOperationList();
    // The score is destroyed before the document, which was declared first, so the document has to
    // let go of it here.
    document.SetScore(nullptr);
}

// Follows the dialog's result into a real score: both entries must give one part with two main
// staves and a default tempo of a quarter (4), no dots, at 120.
TEST_F(NewEmfDlgTest, PianoAndCustomBuildThePianoScoreAtQuarterOneTwenty)
{
    for (const char* pszType : { "Piano", "Custom" }) {
        SCOPED_TRACE(pszType);
        CNewEmfDlg dialog;
        ASSERT_EQ(Run(dialog,
                      [&](QWidget* modal) {
                          NewScoreTypeList(modal)->setCurrentIndex(
                              NewScoreTypeList(modal)->findText(pszType));
                          PressNewScoreButton(modal, QDialogButtonBox::Ok);
                      }),
            IDOK);
        CStandaloneScoreDocument document;
        CScore score;
        document.SetScore(&score);
        // Takes all that the dialog leaves behind: page, settings, layout and both template lists.
        // The dialog object must therefore still exist here.
        ASSERT_TRUE(score.NewFromTemplate(&document, dialog.m_pageTemplate, dialog.m_settings,
            dialog.m_layout, dialog.m_pageTemplates, dialog.m_templates));
        ASSERT_EQ(score.GetPartCount(), 1);
        EXPECT_EQ(score.GetPart(0)->GetSystemManager()->GetMainStaffCount(), 2);
        EXPECT_EQ(score.GetDefaultTempo().nNoteValue, 4);
        EXPECT_EQ(score.GetDefaultTempo().nDots, 0);
        EXPECT_EQ(score.GetDefaultTempo().nBpm, 120);
        document.SetScore(nullptr);
    }
}

} // namespace qm
