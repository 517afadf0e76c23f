// Editing one event through the event dialog from a MIDI view: how the dialog's answer settles
// the caller's open transaction, and deleting an event as a step of its own.
#include "editing/operation.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midisystem.h"
#include "midi/ui/midieventdialog.h"
#include "midiviewtestfixture.h"

namespace qm::test {

namespace {

// Sets the event dialog's answer for one test and puts it back afterwards.
struct EventDialogAnswer
{
    explicit EventDialogAnswer(INT_PTR nAnswer) { CMidiEventDialog::SetAnswerForTests(nAnswer); }
    ~EventDialogAnswer() { CMidiEventDialog::SetAnswerForTests(CMidiEventDialog::kRunDialog); }
};

using MidiEventEditTest = MidiViewBaseTest;

TEST_F(MidiEventEditTest, TheAnswerEndsOrAbortsTheCallersTransaction)
{
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);
    CUndoStack* pUndo = pTransaction->GetUndoStack();
    ASSERT_NE(pUndo, nullptr);

    // The caller has changed the meter inside its open group when the dialog answers.
    CMidiSystem* pSystem = m_pPart->GetFirstSystem();
    ASSERT_NE(pSystem, nullptr);
    CMidiNote* pNote = AddNote(0, 120, 60);
    struct Case
    {
        INT_PTR nAnswer;
        int nExpectedNumerator;
        int nExpectedSteps;
    };
    for (const Case& c : { Case { IDOK, 3, 1 }, Case { IDCANCEL, 4, 0 }, Case { 7, 3, 1 } }) {
        pSystem->ChangeNumeratorDenominator(nullptr, 4, 4);
        const int nStepsBefore = pUndo->GetUndoCount();
        pTransaction->BeginGroup(44069);
        pSystem->ChangeNumeratorDenominator(pTransaction, 3, 4);
        EventDialogAnswer answer(c.nAnswer);
        EXPECT_EQ(pView->EditEvent(pNote, pView, pTransaction, true), c.nAnswer);
        if (c.nAnswer == 7)
            pTransaction->EndGroup(); // an answer the caller settles itself
        EXPECT_EQ(pSystem->GetNumerator(), c.nExpectedNumerator) << c.nAnswer;
        EXPECT_EQ(pUndo->GetUndoCount() - nStepsBefore, c.nExpectedSteps) << c.nAnswer;
        EXPECT_EQ(pTransaction->GetGroupDepth(), 0) << c.nAnswer;
    }
}

TEST_F(MidiEventEditTest, DeleteRemovesTheEventUnlessTheAbortTookItAlready)
{
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    CUndoStack* pUndo = pTransaction->GetUndoStack();
    CMidiMeasure* pMeasure = m_pPart->GetTrack(1)->GetFirstMeasure();
    ASSERT_NE(pMeasure, nullptr);
    auto* pProgram = new CMidiProgramChange(m_pMidi->NextObjectId(), 5);
    m_pPart->GetTrack(1)->MoveEventTo(pProgram, 60, false);
    CMidiNote* pNote = AddNote(1, 0, 60);

    // Only a program change of the user's offers "Delete", and only when the caller allows it.
    struct Offer
    {
        CMidiTrackEvent* pEvent;
        bool bFollowsInstrument, bAllow, bOffered;
    };
    for (const Offer& o : { Offer { pNote, false, true, false }, Offer { pProgram, true, true, false },
             Offer { pProgram, false, false, false }, Offer { pProgram, false, true, true } }) {
        pProgram->SetFollowsInstrument(o.bFollowsInstrument);
        EventDialogAnswer cancel(IDCANCEL);
        pView->EditEvent(o.pEvent, pView, nullptr, o.bAllow);
        EXPECT_EQ(CMidiEventDialog::LastOfferedDelete(), o.bOffered) << o.bFollowsInstrument << o.bAllow;
    }

    // Deleting runs in a group of its own, the caller having none open.
    EventDialogAnswer answer(CMidiEventDialog::kDeleteResult);
    const auto contains = [pMeasure](const CMidiTrackEvent* pEvent) {
        const auto& events = pMeasure->GetEvents();
        return std::find(events.begin(), events.end(), pEvent) != events.end();
    };
    const auto programChanges = [pMeasure] {
        const auto& events = pMeasure->GetEvents();
        return std::count_if(events.begin(), events.end(),
            [](const CMidiTrackEvent* pEvent) { return dynamic_cast<const CMidiProgramChange*>(pEvent); });
    };
    ASSERT_EQ(programChanges(), 1);
    EXPECT_EQ(pView->EditEvent(pProgram, pView, nullptr, true), CMidiEventDialog::kDeleteResult);
    EXPECT_EQ(programChanges(), 0);
    EXPECT_TRUE(contains(pNote));
    EXPECT_EQ(pTransaction->GetGroupDepth(), 0);

    // An event the caller's transaction inserted goes with the abort; nothing else is deleted.
    const int nStepsBefore = pUndo->GetUndoCount();
    CMidiControlEvent prototype(0, 7, 100);
    pTransaction->BeginGroup(1);
    CMidiTrackEvent* pInserted = prototype.InsertCopy(pTransaction, pMeasure, 30);
    ASSERT_NE(pInserted, nullptr);
    ASSERT_TRUE(contains(pInserted));
    const auto controllers = [pMeasure] {
        const auto& events = pMeasure->GetEvents();
        return std::count_if(events.begin(), events.end(),
            [](const CMidiTrackEvent* pEvent) { return dynamic_cast<const CMidiControlEvent*>(pEvent); });
    };
    EXPECT_EQ(controllers(), 1);
    pView->EditEvent(pInserted, pView, pTransaction, true);
    EXPECT_EQ(controllers(), 0);
    EXPECT_TRUE(contains(pNote));
    EXPECT_EQ(pUndo->GetUndoCount(), nStepsBefore);
    EXPECT_EQ(pTransaction->GetGroupDepth(), 0);

    // Without document nothing can be deleted.
    DeleteMidiEvent(nullptr, pNote, nullptr);
    EXPECT_TRUE(contains(pNote));
}

} // namespace
} // namespace qm::test
