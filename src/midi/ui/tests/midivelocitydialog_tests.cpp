// The velocity and duration dialog (its two percent fields and scroll bars) and the MIDI views'
// scaling operation that runs it on the selected notes of a track or a part.
#include "midi/ui/midivelocitydurationdialog.h"

#include "layout/zavpage.h"
#include "midiviewtestfixture.h"
#include "score/model/part.h"
#include "score/model/score.h"

#include <QFocusEvent>
#include <QtTest/QTest>

namespace qm::test {

namespace {

using MidiVelocityDialogTest = MidiViewBaseTest;

// A per-track or per-part view without a window: the operations need only their track or part.
struct TrackOnlyView : CMidiPerTrackView
{
};
// Until SetPart is called the view has no part, which the scaling test uses for the refused call.
struct PartOnlyView : CMidiPerPartView
{
};

// Sends the focus-out event straight to the field, so its leave handling runs at once without the
// real keyboard focus having to move.
void LeaveField(QLineEdit* pEdit)
{
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(pEdit, &focusOut);
}

// Selects the whole text and types the keys, as after entering the field.
void TypeInto(QLineEdit* pEdit, const QString& keys)
{
    pEdit->selectAll();
    // The keys arrive one at a time, so the field's check sees each text on the way and not just
    // the final one.
    QTest::keyClicks(pEdit, keys);
}

// All steps run inside one modal dialog, and each starts from the values the previous one left.
// The percentages are read once more after DoModal, to show that they outlast the window.
TEST_F(MidiVelocityDialogTest, PercentFieldsRejectBadTextAndWidenTheirScrollBars)
{
    ASSERT_TRUE(m_bStarted);
    CMidiVelocityDurationDialog dialog;
    bool bRan = false;
    test::ModalCloser closer([&](QWidget* pModal) {
        // The flag is checked after the dialog has closed; without it a callback that was not
        // called would leave its expectations unrun and unnoticed.
        bRan = true;
        auto* pVelocity = Child<QLineEdit>(pModal, "editVelocity");
        auto* pDuration = Child<QLineEdit>(pModal, "editDuration");
        auto* pVelocityBar = Child<QScrollBar>(pModal, "scrollVelocity");
        auto* pDurationBar = Child<QScrollBar>(pModal, "scrollDuration");
        ASSERT_TRUE(pVelocity && pDuration && pVelocityBar && pDurationBar);
        EXPECT_EQ(pModal->windowTitle(), QStringLiteral("Velocity and Duration"));
        // The bars start at 0 although the fields show no less than 1; the steps below rely on
        // that difference.
        for (QScrollBar* pBar : { pVelocityBar, pDurationBar }) {
            EXPECT_EQ(pBar->minimum(), 0);
            EXPECT_EQ(pBar->maximum(), 200);
            EXPECT_EQ(pBar->value(), 100);
        }
        EXPECT_EQ(pVelocity->text(), QStringLiteral("100"));

        // Only zeros or a letter are undone at once; 007 stays as typed until the field is left.
        for (const char* lpszBad : { "0", "00", "a" }) {
            TypeInto(pVelocity, QString::fromLatin1(lpszBad));
            EXPECT_EQ(pVelocity->text(), QStringLiteral("100")) << lpszBad;
        }
        // The 7 goes in first and the zeros are put before it. Typed from the left, the first 0
        // would stand alone and be undone at once, while 07 and 007 are both worth 7.
        TypeInto(pVelocity, QStringLiteral("7"));
        QTest::keyClick(pVelocity, Qt::Key_Home);
        QTest::keyClicks(pVelocity, QStringLiteral("00"));
        EXPECT_EQ(pVelocity->text(), QStringLiteral("007"));
        LeaveField(pVelocity);
        // Leaving the field rewrites the text from its number, so the leading zeros go.
        EXPECT_EQ(pVelocity->text(), QStringLiteral("7"));
        EXPECT_EQ(dialog.GetVelocityPercent(), 7u);

        // 250 widens the range; a page step left from 5 stops at the minimum and shows 1.
        TypeInto(pVelocity, QStringLiteral("250"));
        LeaveField(pVelocity);
        // The bar's range grows with the typed value; at the old maximum of 200 it could not stand
        // at 250.
        EXPECT_EQ(pVelocityBar->maximum(), 250);
        EXPECT_EQ(pVelocityBar->value(), 250);
        pVelocityBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(pVelocity->text(), QStringLiteral("250")) << "the right arrow at the maximum keeps it";
        TypeInto(pVelocity, QStringLiteral("5"));
        LeaveField(pVelocity);
        // A page is 10 percent, so 5 would become -5. The bar stops at 0, and both the field and
        // the getter give 1 for it.
        pVelocityBar->triggerAction(QAbstractSlider::SliderPageStepSub);
        EXPECT_EQ(pVelocity->text(), QStringLiteral("1"));
        EXPECT_EQ(dialog.GetVelocityPercent(), 1u);

        // Clearing is let through until the field is left; then the clearing is undone.
        pDuration->selectAll();
        QTest::keyClick(pDuration, Qt::Key_Delete);
        EXPECT_TRUE(pDuration->text().isEmpty());
        LeaveField(pDuration);
        // The last good value was the initial 100, so that is what an emptied field returns to.
        EXPECT_EQ(pDuration->text(), QStringLiteral("100"));
        // A duration past ten times is refused at OK with the range message; the dialog stays.
        TypeInto(pDuration, QStringLiteral("99999999"));
        LeaveField(pDuration);
        {
            // The inner closer takes the message box that comes up while PressOk is still running.
            // Its own block ends it before the dialog goes on, so it does not meet the outer
            // dialog.
            test::ModalCloser message;
            PressOk(pModal);
            EXPECT_TRUE(message.acted());
            EXPECT_TRUE(message.seenText().contains(QStringLiteral("1000")))
                << message.seenText().toStdString();
        }
        EXPECT_TRUE(pModal->isVisible());
        // This brings the duration back into the accepted range, so that the second OK can close
        // the dialog.
        pDurationBar->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_EQ(pDuration->text(), QStringLiteral("1")) << "0 is shown as 1";
        PressOk(pModal);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(bRan);
    // Both end at 1 by different ways: the velocity by the page step from 5, the duration by the
    // jump to the minimum.
    EXPECT_EQ(dialog.GetVelocityPercent(), 1u);
    EXPECT_EQ(dialog.GetDurationPercent(), 1u);
}

// The steps form a chain, each starting where the last one stopped: 100 plus a page of 10 is 110,
// less 1 is 109, then the maximum of 200, where a further page changes nothing.
TEST_F(MidiVelocityDialogTest, EveryScrollActionStepsThePercentInsideTheRange)
{
    ASSERT_TRUE(m_bStarted);
    CMidiVelocityDurationDialog dialog;
    test::ModalCloser closer([&](QWidget* pModal) {
        auto* pDuration = Child<QLineEdit>(pModal, "editDuration");
        auto* pBar = Child<QScrollBar>(pModal, "scrollDuration");
        ASSERT_TRUE(pDuration && pBar);
        const struct
        {
            QAbstractSlider::SliderAction action;
            int nPosition; // for a thumb move
            const char* pszShown;
        } steps[] = {
            { QAbstractSlider::SliderPageStepAdd, 0, "110" },
            { QAbstractSlider::SliderSingleStepSub, 0, "109" },
            { QAbstractSlider::SliderToMaximum, 0, "200" },
            { QAbstractSlider::SliderPageStepAdd, 0, "200" },
            { QAbstractSlider::SliderMove, 37, "37" },
            { QAbstractSlider::SliderToMinimum, 0, "1" },
        };
        for (const auto& step : steps) {
            // A move needs a position, which triggerAction cannot carry; setSliderPosition sets it
            // and raises the same SliderMove action.
            if (step.action == QAbstractSlider::SliderMove)
                pBar->setSliderPosition(step.nPosition);
            else
                pBar->triggerAction(step.action);
            EXPECT_EQ(pDuration->text(), QString::fromLatin1(step.pszShown)) << step.action;
        }
        PressOk(pModal);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetDurationPercent(), 1u);
    // The velocity was not touched and keeps its 100, so the two bars do not act on each other's
    // field.
    EXPECT_EQ(dialog.GetVelocityPercent(), 100u);
}

// Three notes tell the two scopes apart: a selected and an unselected one in track 1, and a
// selected one in track 0 that only the part view may reach. The cases run one after another on
// the same notes, so each expectation builds on the velocities left before it.
TEST_F(MidiVelocityDialogTest, ScalingRunsOnTheSelectedNotesOfTheTrackOrPart)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(OpenView(), nullptr);
    CUndoStack* pUndo = m_pMidi->GetEditContext()->GetUndoStack();
    ASSERT_NE(pUndo, nullptr);
    CMidiNote* pSelected = AddNote(1, 0, 120);
    CMidiNote* pUnselected = AddNote(1, 240, 120);
    CMidiNote* pOtherTrack = AddNote(0, 0, 120);
    pSelected->SetRangeSelected();
    pOtherTrack->SetRangeSelected();
    TrackOnlyView trackView;
    trackView.SetTrack(m_pPart->GetTrack(1));
    PartOnlyView partView;
    partView.SetPart(m_pPart);

    // What the dialog is given, and the velocities of the three notes after it.
    struct Case
    {
        // Null stands for the part view, which is then run in place of the track view.
        CMidiPerTrackView* pTrackView;
        const char* lpszVelocity;
        // False closes the dialog without OK, which has to leave the notes as they were.
        bool bOk;
        int nSelected, nUnselected, nOtherTrack;
    };
    // The notes start at 100. The third case halves the selected one to 50, and the last doubles
    // it back to 100 through the part view. There the note of the other track would reach 200 and
    // is held at 127, the highest MIDI velocity.
    for (const Case& c :
        { Case { &trackView, "100", true, 100, 100, 100 }, Case { &trackView, "50", false, 100, 100, 100 },
            Case { &trackView, "50", true, 50, 100, 100 }, Case { nullptr, "200", true, 100, 100, 127 } }) {
        SCOPED_TRACE(c.lpszVelocity);
        const int nStepsBefore = pUndo->GetUndoCount();
        test::ModalCloser closer([&](QWidget* pModal) {
            auto* pVelocity = Child<QLineEdit>(pModal, "editVelocity");
            TypeInto(pVelocity, QString::fromLatin1(c.lpszVelocity));
            if (c.bOk)
                PressOk(pModal);
            else
                ModalCloser::closeWidget(pModal);
        });
        // The result is true for a closed dialog as well: it tells that there was a track or part
        // to work on, not that a note changed.
        EXPECT_TRUE(c.pTrackView ? c.pTrackView->ScaleVelocityDuration(nullptr)
                                 : partView.ScaleVelocityDuration(nullptr));
        EXPECT_TRUE(closer.acted());
        EXPECT_EQ(pSelected->GetVelocity(), c.nSelected);
        EXPECT_EQ(pUnselected->GetVelocity(), c.nUnselected);
        EXPECT_EQ(pOtherTrack->GetVelocity(), c.nOtherTrack);
        // Scaling by 100 percent and leaving without OK must not add an empty step that the user
        // would have to undo.
        if (std::string(c.lpszVelocity) == "100" || !c.bOk) {
            EXPECT_EQ(pUndo->GetUndoCount(), nStepsBefore) << "nothing to undo";
        }
        // An undo group left open on one of these paths would swallow later edits, so the depth
        // has to be back at 0 after each case.
        EXPECT_EQ(m_pMidi->GetEditContext()->GetGroupDepth(), 0);
    }

    // A track that cannot be edited is left alone without asking; no track or part: false.
    m_pPart->GetTrack(1)->SetEditable(false);
    {
        test::ModalCloser closer([](QWidget* pModal) { ModalCloser::closeWidget(pModal); }, 300);
        // The call still counts as handled, though no dialog comes up for the closer to act on.
        EXPECT_TRUE(trackView.ScaleVelocityDuration(nullptr));
        EXPECT_FALSE(closer.acted());
    }
    // These views were given no track and no part, so the call is refused before any dialog; no
    // closer is set up for one.
    EXPECT_FALSE(TrackOnlyView().ScaleVelocityDuration(nullptr));
    EXPECT_FALSE(PartOnlyView().ScaleVelocityDuration(nullptr));
}

// Durations scaled to 1 % stay at least one tick long.
TEST_F(MidiVelocityDialogTest, DurationsScaledDownKeepOneTick)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(OpenView(), nullptr);
    CMidiNote* pShort = AddNote(1, 0, 30);
    CMidiNote* pLong = AddNote(1, 240, 480);
    pShort->SetRangeSelected();
    pLong->SetRangeSelected();
    TrackOnlyView trackView;
    trackView.SetTrack(m_pPart->GetTrack(1));
    test::ModalCloser closer([&](QWidget* pModal) {
        TypeInto(Child<QLineEdit>(pModal, "editDuration"), QStringLiteral("1"));
        PressOk(pModal);
    });
    EXPECT_TRUE(trackView.ScaleVelocityDuration(nullptr));
    ASSERT_TRUE(closer.acted());
    // 1 percent of 30 is 0.3, which is raised to the minimum of 1 tick. 1 percent of 480 is 4.8,
    // which rounds to 5, so the result is not simply cut off.
    EXPECT_EQ(pShort->GetTiedDuration(1), 1);
    EXPECT_EQ(pLong->GetTiedDuration(1), 5);
}

// Each round adds a note bound to an instrument other than the one that should rule it. Scaling
// has to change the velocity and also move the note to the ruling instrument, whether it is
// started from the track or from the part.
TEST_F(MidiVelocityDialogTest, ScalingAnUnlinkedTrackOrPartRebindsItsEventsToTheirProgramChanges)
{
    ASSERT_TRUE(m_bStarted);
    ASSERT_NE(OpenView(), nullptr);
    CUndoStack* pUndo = m_pMidi->GetEditContext()->GetUndoStack();
    ASSERT_NE(pUndo, nullptr);
    TrackOnlyView trackView;
    trackView.SetTrack(m_pPart->GetTrack(1));
    PartOnlyView partView;
    partView.SetPart(m_pPart);
    for (const bool bTrack : { true, false }) {
        SCOPED_TRACE(bTrack ? "track" : "part");
        const TStaleBinding b = AddStaleBinding(240);
        b.pNote->SetRangeSelected();
        // The count is taken after the note has been added, so the difference below comes from the
        // scaling alone.
        const int nSteps = pUndo->GetUndoCount();
        test::ModalCloser closer([&](QWidget* pModal) {
            TypeInto(Child<QLineEdit>(pModal, "editVelocity"), QStringLiteral("50"));
            PressOk(pModal);
        });
        EXPECT_TRUE(
            bTrack ? trackView.ScaleVelocityDuration(nullptr) : partView.ScaleVelocityDuration(nullptr));
        ASSERT_TRUE(closer.acted());
        EXPECT_EQ(b.pNote->GetVelocity(), 50);
        EXPECT_EQ(b.pNote->GetInstrument(), b.pRuling);
        ASSERT_EQ(pUndo->GetUndoCount(), nSteps + 1) << "scaling and rebinding are one step";
        // One undo has to restore the velocity and the old binding together; were they two steps,
        // the note would be left half restored.
        ASSERT_TRUE(pUndo->Undo());
        EXPECT_EQ(b.pNote->GetVelocity(), 100);
        EXPECT_EQ(b.pNote->GetInstrument(), b.pStale);
        // The note stays in the track for the next round, so it is deselected to keep that round's
        // scaling to its own new note.
        b.pNote->ClearRangeSelected();
    }
}

// Checks through the layout state of the first page that scaling leads to a new breaking of the
// score part, once from the track view and once from the part view.
TEST_F(MidiVelocityDialogTest, ScalingALinkedPartOrTrackBreaksTheScoreAgain)
{
    ASSERT_TRUE(OpenScoreFrame(700, 260, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CTwoRowMidiView)));
    CPart* pScorePart = m_pPart->GetScorePart();
    ASSERT_TRUE(pScorePart);
    CMidiTrack* pLinked = nullptr;
    // The first track with a staff is taken, as that is the one linked to the score; the loop ends
    // as soon as it is found.
    for (int t = 0; t < m_pPart->GetTrackCount() && !pLinked; ++t)
        if (m_pPart->GetTrack(t)->GetStaff())
            pLinked = m_pPart->GetTrack(t);
    ASSERT_TRUE(pLinked);
    TrackOnlyView trackView;
    trackView.SetTrack(pLinked);
    PartOnlyView partView;
    partView.SetPart(m_pPart);
    for (const bool bTrack : { true, false }) {
        // Each round lays the score out afresh, so the mark set in the round before cannot carry
        // over into this one.
        m_pDoc->GetScore()->Reformat(nullptr);
        ASSERT_FALSE(pScorePart->GetPages().empty());
        // A mark on the laid-out page: only a new breaking of the part replaces the page.
        pScorePart->GetPages().front()->DeferLayout();
        test::ModalCloser closer([&](QWidget* pModal) {
            TypeInto(Child<QLineEdit>(pModal, "editDuration"), QStringLiteral("50"));
            PressOk(pModal);
        });
        EXPECT_TRUE(
            bTrack ? trackView.ScaleVelocityDuration(nullptr) : partView.ScaleVelocityDuration(nullptr));
        // The pages are fetched again and not kept from before, since the new breaking replaces
        // them. The check is fatal because front() must not be called on an empty list.
        ASSERT_FALSE(pScorePart->GetPages().empty());
        EXPECT_FALSE(pScorePart->GetPages().front()->IsLayoutPending()) << bTrack;
    }
}

} // namespace
} // namespace qm::test
