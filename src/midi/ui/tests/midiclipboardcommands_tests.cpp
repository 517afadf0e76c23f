// The MIDI views' clipboard operations on a part or a track: cut, erase, copy, the pastes and their
// kinds, and what the paste special dialog decides.
#include "editing/undostack.h"
#include "layout/zavpage.h"
#include "midi/model/midiclipboard.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midipastedialog.h"
#include "midiviewtestfixture.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/stemchunk.h"

#include <memory>

namespace qm::test {

namespace {

// The clipboard belongs to the application and not to a view, so what the part view copies can be
// pasted by the track view.
CMidiClipboard* MidiViewClipboard()
{
    return GetQuavermont4App()->GetMidiClipboard();
}

// Adds nothing to its base. A test ties such an object to its data with SetTrack() or SetPart()
// and calls the clipboard operations on it directly.
struct ClipTrackView : CMidiPerTrackView
{
};
struct ClipPartView : CMidiPerPartView
{
};

// Both views work on the same part: m_trackView is bound to track 1, m_partView to the whole part.
// Tests use the pair to show where the two kinds of paste differ.
class MidiClipboardCommandsTest : public MidiViewBaseTest
{
protected:
    // With GoogleTest a failed ASSERT in SetUp() also keeps the test body from running, so the
    // tests can use the part and the views without checking them.
    void SetUp() override
    {
        MidiViewBaseTest::SetUp();
        ASSERT_TRUE(m_bStarted);
        ASSERT_NE(OpenView(4), nullptr);
        m_trackView.SetTrack(m_pPart->GetTrack(1));
        m_partView.SetPart(m_pPart);
    }
    // The note starts of a track, in order.
    std::vector<int> Starts(int nTrack) const
    {
        std::vector<int> starts;
        for (CMidiMeasure* pMeasure = m_pPart->GetTrack(nTrack)->GetFirstMeasure(); pMeasure;
             pMeasure = pMeasure->GetNext()) {
            for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
                // A note with a tie to a previous one continues a note already counted, so it is
                // skipped. Separate notes at the same tick are all kept: two at 480 give two
                // entries.
                if (pNote && !pNote->GetTiePrevious())
                    starts.push_back(pNote->GetAbsTime());
            }
        }
        // Sorting makes the comparisons independent of the order in which a measure stores its
        // events.
        std::sort(starts.begin(), starts.end());
        return starts;
    }
    // 0 means that every edit group begun so far has been ended. Tests read it after refused
    // commands, where a group could be left open.
    int GroupDepth() const { return m_pMidi->GetEditContext()->GetGroupDepth(); }
    ClipTrackView m_trackView;
    ClipPartView m_partView;
};

TEST_F(MidiClipboardCommandsTest, CutAndPasteAreEachOneUndoStep)
{
    AddNote(1, 0, 120)->SetRangeSelected();
    AddNote(1, 240, 120);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    // Taken after the notes are added, so the difference counts the three commands alone.
    const int nSteps = stack.GetUndoCount();
    EXPECT_TRUE(m_trackView.Cut());
    EXPECT_TRUE(m_trackView.Paste(480));
    EXPECT_TRUE(m_partView.Paste(960));
    // The cut takes the note at 0 and leaves 240; the pastes add 480 and 960. The undos then take
    // back one command at a time, and the two redos bring back the cut and the first paste.
    EXPECT_EQ(Starts(1), std::vector<int>({ 240, 480, 960 }));
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 3);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(Starts(1), std::vector<int>({ 240, 480 }));
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(Starts(1), std::vector<int>({ 240 }));
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(Starts(1), std::vector<int>({ 0, 240 }));
    ASSERT_TRUE(stack.Redo());
    ASSERT_TRUE(stack.Redo());
    EXPECT_EQ(Starts(1), std::vector<int>({ 240, 480 }));
}

// Cut and erase are both the step "Cut" in the undo history; a paste is "Paste".
TEST_F(MidiClipboardCommandsTest, CutAndEraseAreNamedCutInTheUndoHistory)
{
    CUndoStack& stack = m_pDoc->GetUndoStack();
    AddNote(1, 0, 120)->SetRangeSelected();
    ASSERT_TRUE(m_trackView.Cut());
    ASSERT_FALSE(stack.GetHistoryNames(57643).empty());
    // The newest step comes first in the list, so front() names the command that has just run.
    EXPECT_EQ(stack.GetHistoryNames(57643).front(), CString("Cut"));
    ASSERT_TRUE(m_trackView.Paste(480));
    EXPECT_EQ(stack.GetHistoryNames(57643).front(), CString("Paste"));
    // Selects through the track but erases through the part view, so the part view's command is
    // covered as well.
    m_pPart->GetTrack(1)->RangeSelectAll(true);
    ASSERT_TRUE(m_partView.Erase());
    EXPECT_EQ(stack.GetHistoryNames(57643).front(), CString("Cut"));
}

TEST_F(MidiClipboardCommandsTest, CutAndEraseTakeTheSelectionAndPasteBringsItBack)
{
    // An empty clipboard pastes nothing and leaves no group open.
    ASSERT_TRUE(MidiViewClipboard()->IsEmpty());
    EXPECT_FALSE(m_trackView.Paste(0));
    EXPECT_FALSE(m_partView.Paste(0));
    EXPECT_EQ(GroupDepth(), 0);
    CMidiNote* pFirst = AddNote(1, 0, 120);
    AddNote(1, 240, 120);
    pFirst->SetRangeSelected();
    EXPECT_TRUE(m_trackView.Cut());
    EXPECT_EQ(Starts(1), std::vector<int>({ 240 }));
    EXPECT_EQ(GroupDepth(), 0);
    EXPECT_TRUE(m_trackView.Paste(480));
    EXPECT_EQ(Starts(1), std::vector<int>({ 240, 480 }));

    // Erasing copies nothing: the clipboard still pastes the cut note.
    m_pPart->GetTrack(1)->RangeSelectAll(true);
    EXPECT_TRUE(m_trackView.Erase());
    EXPECT_TRUE(Starts(1).empty());
    EXPECT_TRUE(m_trackView.Paste(960));
    // One start shows that the clipboard still held the single cut note. Had Erase() copied, the
    // two erased notes would both have come back.
    EXPECT_EQ(Starts(1), std::vector<int>({ 960 }));

    // Nothing selected: nothing to cut, and the group is gone again.
    m_pPart->RangeDeselectAll(true);
    EXPECT_FALSE(m_trackView.Cut());
    EXPECT_FALSE(m_trackView.Erase());
    EXPECT_EQ(GroupDepth(), 0);
}

TEST_F(MidiClipboardCommandsTest, ATrackPasteLandsInTheTrackAPartPasteFromTheSourceTrack)
{
    AddNote(0, 0, 60)->SetRangeSelected();
    AddNote(1, 120, 60)->SetRangeSelected();
    ASSERT_TRUE(m_partView.Copy());
    // Notes of tracks 0 and 1 were copied, and the source index is the lower of the two.
    EXPECT_EQ(MidiViewClipboard()->GetSourceTrackIndex(), 0);

    // Both copied tracks go into the view's track.
    EXPECT_TRUE(m_trackView.Paste(960));
    EXPECT_EQ(Starts(0), std::vector<int>({ 0 }));
    // The paste time is where the first copied note lands, and the others keep their distance from
    // it: the notes from 0 and 120 arrive at 960 and 1080.
    EXPECT_EQ(Starts(1), std::vector<int>({ 120, 960, 1080 }));
    // The part's paste keeps the tracks apart, from the first copied one on.
    EXPECT_TRUE(m_partView.Paste(1440));
    EXPECT_EQ(Starts(0), std::vector<int>({ 0, 1440 }));
    // The same distances from 1440: track 0 gets its note at 1440 and track 1 gets its own at 1440
    // + 120 = 1560.
    EXPECT_EQ(Starts(1), std::vector<int>({ 120, 960, 1080, 1560 }));
}

TEST_F(MidiClipboardCommandsTest, PasteKindsAddReplaceOrMakeRoom)
{
    struct Case
    {
        int nKind;
        std::vector<int> starts;
    };
    // One copied note of 60 ticks at 0, pasted twice at 480 over notes at 480, 540 and 600.
    for (const Case& c : { Case { CMidiClipboard::kPasteAdd, { 0, 480, 480, 540, 540, 600 } },
             Case { CMidiClipboard::kPasteReplace, { 0, 480, 540, 600 } },
             Case { CMidiClipboard::kPasteMakeRoom, { 0, 480, 540, 600, 660, 720 } } }) {
        SCOPED_TRACE(c.nKind);
        // Empties the track between cases. The first case finds it empty and skips the loop.
        while (!Starts(1).empty()) {
            m_pPart->GetTrack(1)->RangeSelectAll(true);
            m_trackView.Erase();
        }
        AddNote(1, 0, 60)->SetRangeSelected();
        ASSERT_TRUE(m_trackView.Copy());
        m_pPart->RangeDeselectAll(true);
        for (int tick : { 480, 540, 600 })
            AddNote(1, tick, 30);
        // Two repetitions of 60 ticks cover 480 up to 600. Adding leaves the old notes beside the
        // new ones. Replacing clears 480 and 540 but keeps 600, which is outside the range. Making
        // room moves the three old notes 120 ticks later, to 600, 660 and 720.
        EXPECT_TRUE(m_trackView.PasteWithOptions(480, 2, c.nKind, false));
        EXPECT_EQ(Starts(1), c.starts);
    }
}

TEST_F(MidiClipboardCommandsTest, PasteSpecialFollowsTheDialogButATrackViewKeepsItsTrack)
{
    AddNote(0, 0, 60)->SetRangeSelected();
    ASSERT_TRUE(m_partView.Copy());
    // The cases build on each other: the second expects the notes the first one pasted into track
    // 1, so their order matters.
    struct Case
    {
        bool bTrackView;
        int nChosenTrack;
        int nRepetitions;
        std::vector<int> track0, track1;
    };
    // The dialog picks track 0 and two repetitions at 480: the track view still pastes into 1.
    for (const Case& c :
        { Case { true, 0, 2, { 0 }, { 480, 540 } }, Case { false, 1, 1, { 0 }, { 480, 540, 960 } } }) {
        SCOPED_TRACE(c.bTrackView);
        test::ModalCloser closer([&](QWidget* pModal) {
            Child<QComboBox>(pModal, "comboBoxTrack")->setCurrentIndex(c.nChosenTrack);
            Child<QLineEdit>(pModal, "lineEditRepetitions")->setText(QString::number(c.nRepetitions));
            PressOk(pModal);
        });
        // The first case pastes 60-tick repetitions at 480 and 540, the second a single one at
        // 960.
        const int nTick = c.bTrackView ? 480 : 960;
        EXPECT_TRUE(c.bTrackView ? m_trackView.PasteSpecial(nTick, nullptr)
                                 : m_partView.PasteSpecial(nTick, 0, nullptr));
        EXPECT_EQ(Starts(0), c.track0);
        EXPECT_EQ(Starts(1), c.track1);
    }

    // Cancel pastes nothing and answers true.
    {
        test::ModalCloser closer;
        // True does not prove that something was pasted: a cancelled dialog gives it too, while a
        // paste refused for its length gives false.
        EXPECT_TRUE(m_trackView.PasteSpecial(0, nullptr));
    }
    EXPECT_EQ(Starts(1), std::vector<int>({ 480, 540, 960 }));
}

// Repetitions that would run the part past its bar limit paste nothing and say so.
TEST_F(MidiClipboardCommandsTest, PasteSpecialPastTheBarLimitTellsAndChangesNothing)
{
    AddNote(0, 0, 60)->SetRangeSelected();
    ASSERT_TRUE(m_partView.Copy());
    const int nBars = m_pPart->GetSystemCount();
    for (const bool bTrackView : { false, true }) {
        SCOPED_TRACE(bTrackView);
        // Made inside the first closer's function, just before OK is pressed. Set up earlier, it
        // could act on the paste dialog itself and not on the message that follows.
        std::unique_ptr<test::ModalCloser> refusal;
        test::ModalCloser closer([&](QWidget* pModal) {
            // 99999999 repetitions of 60 ticks come to 5999999940 ticks, more than a 32-bit int
            // holds, so the refusal must also work for a length of that size.
            Child<QLineEdit>(pModal, "lineEditRepetitions")->setText(QStringLiteral("99999999"));
            refusal = std::make_unique<test::ModalCloser>();
            PressOk(pModal);
        });
        EXPECT_FALSE(
            bTrackView ? m_trackView.PasteSpecial(480, nullptr) : m_partView.PasteSpecial(480, 0, nullptr));
        ASSERT_TRUE(refusal);
        EXPECT_TRUE(refusal->acted());
        EXPECT_EQ(refusal->seenText().toStdString(),
            "The paste was not made: it would take the part past 20000 bars. Paste fewer repetitions or at "
            "an "
            "earlier time.");
        // A refusal must leave no trace: no added bars, no notes in either track and no open edit
        // group.
        EXPECT_EQ(m_pPart->GetSystemCount(), nBars);
        EXPECT_EQ(Starts(0), std::vector<int>({ 0 }));
        EXPECT_EQ(Starts(1), std::vector<int>());
        EXPECT_EQ(GroupDepth(), 0);
    }
}

TEST_F(MidiClipboardCommandsTest, APasteIntoANewTrackIsOneUndoStepWithTheTrack)
{
    AddNote(1, 0, 60)->SetRangeSelected();
    ASSERT_TRUE(m_trackView.Copy());
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nTracks = m_pPart->GetTrackCount();
    {
        // The block ends the group before Undo() is called. Adding the track and pasting the note
        // both fall inside it and so become one step.
        CEditGroup group(m_pMidi->GetEditContext(), 1);
        ASSERT_TRUE(MidiViewClipboard()->Paste(m_pPart, 1, 480, 1, CMidiClipboard::kPasteAdd, false, true));
    }
    ASSERT_EQ(m_pPart->GetTrackCount(), nTracks + 1);
    EXPECT_EQ(Starts(nTracks), std::vector<int>({ 480 })) << "the new track holds the pasted note";
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks);
    ASSERT_TRUE(stack.Redo());
    ASSERT_EQ(m_pPart->GetTrackCount(), nTracks + 1);
    EXPECT_EQ(Starts(nTracks), std::vector<int>({ 480 }));
}

// A cut from a staff-linked track writes the bars it touched back into the score and breaks the
// score part into lines again, all in the one step that undo takes back.
TEST_F(MidiClipboardCommandsTest, ACutFromAStaffLinkedTrackRewritesTheScoreBarAndLaysThePartOutAgain)
{
    ASSERT_TRUE(OpenScoreFrame(700, 260, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CTwoRowMidiView)));
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    ASSERT_NE(pTrack->GetStaff(), nullptr);
    CPart* pScorePart = m_pPart->GetScorePart();
    ASSERT_NE(pScorePart, nullptr);
    AddNote(1, 120, 120, 60);
    AddNote(1, 240, 240, 64);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    pTransaction->BeginGroup(44154);
    // Writes the two notes into the score bar first, so that the head count starts from 2 and the
    // cut has something to remove there.
    RetranscribeMeasures({ pTrack->GetFirstMeasure() }, pTransaction);
    pTransaction->EndGroup();
    CMeasure* pMeasure = pTrack->GetFirstMeasure()->GetScoreMeasure();
    ASSERT_NE(pMeasure, nullptr);
    // Counts the note heads in the bar's first voice. Chunks that are not vertical events, and
    // events with no stem in that voice, count as 0.
    const auto heads = [&] {
        int nHeads = 0;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)) : nullptr;
            nHeads += pStem ? int(pStem->GetNotes().size()) : 0;
        }
        return nHeads;
    };
    ASSERT_EQ(heads(), 2);
    m_pDoc->GetScore()->Reformat(nullptr);
    ASSERT_FALSE(pScorePart->GetPages().empty());
    // A mark on the laid-out page: only a new breaking of the part replaces the page.
    pScorePart->GetPages().front()->DeferLayout();

    // m_trackView was bound in SetUp(), before this score frame was opened, so the test needs a
    // view bound to the new track.
    ClipTrackView trackView;
    trackView.SetTrack(pTrack);
    pTrack->FindEventAt(120, MIDI_NOTE_ON, 0)->SetRangeSelected();
    ASSERT_TRUE(trackView.Cut());
    EXPECT_EQ(heads(), 1) << "the cut note left the score bar";
    ASSERT_FALSE(pScorePart->GetPages().empty());
    // The page marked above would still report a pending layout, so this passes only if the cut
    // had the part laid out again.
    EXPECT_FALSE(pScorePart->GetPages().front()->IsLayoutPending()) << "the part was laid out again";

    ASSERT_TRUE(m_pDoc->GetUndoStack().Undo());
    // Finishes outstanding rendering work before the score bar is read again after the undo.
    m_pMidi->FlushRendering(true);
    EXPECT_EQ(heads(), 2);
    EXPECT_NE(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0), nullptr);
}

} // namespace
} // namespace qm::test
