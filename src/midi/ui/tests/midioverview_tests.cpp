// The overview over a MIDI document built in code: pitch windows and note bands, the conductor
// track's row, clicks on track titles, note drags by edge and body, part paging and the wheel;
// and the track properties dialog it opens.
#include "midi/ui/midioverview.h"

#include "layout/zavpage.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/miditrackdialog.h"
#include "midiviewtestfixture.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"

#include <QSpinBox>

namespace qm::test {

// An overview that counts the track dialogs it would open.
class CCountingOverView : public CMidiOverView
{
    // The frame creates its view from a runtime class, so this subclass needs its own dynamic
    // creation entry to be passed to OpenFrame and OpenScoreFrame.
    DECLARE_DYNCREATE(CCountingOverView)
public:
    // Records the track instead of opening the modal dialog, which would block a test that only
    // sends a right click.
    void RunTrackDialog(CMidiTrack* pTrack) override { dialogTracks.push_back(pTrack); }
    // Keeps only the key, so a drag test can check which note would sound without a MIDI device.
    void PlayPreview(int nKey, int, CMidiInstrument*, bool) override { previews.push_back(nKey); }
    std::vector<CMidiTrack*> dialogTracks;
    std::vector<int> previews;
};

IMPLEMENT_DYNCREATE(CCountingOverView, CMidiOverView)

namespace {

// Fixture for the view tests and, through the alias TrackDialogTest, for the dialog tests, which
// need the open document more than the view itself.
class OverviewTest : public MidiViewBaseTest
{
protected:
    CCountingOverView* OpenOverview(int nBars = 4)
    {
        // The cast gives null when the frame failed or holds another view class; callers assert on
        // the result before using it.
        auto* pView = dynamic_cast<CCountingOverView*>(
            OpenFrame(nBars, 700, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CCountingOverView)));
        if (pView) {
            // The part is set first and the update follows, so that the rows are laid out for this
            // part when the caller gets the view.
            pView->SetPart(m_pPart);
            m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
        }
        return pView;
    }
    // The client point of the track's title.
    static CPoint TitleOf(CMidiOverView* pView, int nRow)
    {
        // Rows are indexed by track, so row 1 is track 1 even while the conductor track is hidden.
        // The row must hold at least one measure, since its first rectangle gives the height; x =
        // 10 lies in the title column.
        const CMidiMeasureRect& cell = *pView->GetRows()[size_t(nRow)].front();
        return CPoint(10, pView->UnitsToClient(CPoint(0, (cell.top + cell.bottom) / 2)).y);
    }
};

// A window starts two semitones below the lowest key, and the row is 256 units high. For keys 60
// to 64 it spans 58 to 74, so a semitone is 256 / 16 = 16 units. Key 60 then lies at 256 - 2 * 16
// = 224, and its band reaches one semitone to each side, 208 to 240. For 0 to 127 the span of 136
// makes the band under 4 units thick, so it is widened to 10 and shifted up to end at 256.
TEST(OverviewPitchWindowTest, WindowsFitTheTrackAndBandsStayInsideTheRow)
{
    struct Case
    {
        int lowest, highest, low, high, key, top, bottom;
    };
    const Case cases[] = {
        { 60, 64, 58, 74, 60, 208, 240 },
        { 60, 64, 58, 74, 64, 144, 176 },
        { 36, 84, 34, 98, 36, 244, 252 }, // 8 units thick, not widened
        { 0, 127, -2, 134, 0, 246, 256 }, // widened, then moved up into the row
        { -1, -1, -2, 14, 5, 128, 160 },
    };
    for (const Case& c : cases) {
        const CMidiOverView::TPitchWindow window = CMidiOverView::PitchWindow(c.lowest, c.highest);
        EXPECT_EQ(window.nLow, c.low) << c.lowest;
        EXPECT_EQ(window.nHigh, c.high) << c.lowest;
        const CRect band = CMidiOverView::NoteBand(window, c.key);
        EXPECT_EQ(band.top, c.top) << c.lowest << " key " << c.key;
        EXPECT_EQ(band.bottom, c.bottom) << c.lowest << " key " << c.key;
    }
}

TEST_F(OverviewTest, TheConductorTrackIsHiddenUntilAskedForUnlessItIsTheOnlyMusic)
{
    CCountingOverView* pView = OpenOverview();
    ASSERT_NE(pView, nullptr);
    AddNote(1, 0, 120, 60);
    AddNote(1, 120, 0, 62); // without length: skipped, the scan goes on
    // Lies behind the note without length, so its rectangle is found only if the layout does not
    // stop at that note.
    CMidiNote* pLater = AddNote(1, 240, 120, 64);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    EXPECT_FALSE(pView->IsShowingTrack0());
    // The hidden conductor track keeps its row number; only the first row shown moves from 0 to 1.
    EXPECT_EQ(pView->GetFirstRow(), 1);
    EXPECT_NE(pView->FindViewRect(pLater), nullptr);
    MidiViewCmdUI ui(32940);
    pView->OnUpdateShowTrack0(&ui);
    EXPECT_TRUE(ui.bEnabled);
    EXPECT_EQ(ui.nChecked, 0);
    pView->OnShowTrack0();
    EXPECT_EQ(pView->GetFirstRow(), 0);
    EXPECT_FALSE(pView->GetRows()[0].empty());

    // A single-track file shows its track, with the command checked and disabled.
    m_pMidi->SetFileFormat(0);
    // The command is run once more after the file became format 0, and the part is set anew: the
    // track has to stay shown in spite of it.
    pView->OnShowTrack0();
    pView->SetPart(m_pPart);
    EXPECT_TRUE(pView->IsShowingTrack0());
    // The same UI object is used again, so the handler must overwrite the enabled state and the
    // check mark left by the earlier call.
    pView->OnUpdateShowTrack0(&ui);
    EXPECT_FALSE(ui.bEnabled);
    EXPECT_EQ(ui.nChecked, 1);
}

TEST_F(OverviewTest, TrackTitlesSelectOpenAPianoRollAndTheTrackDialog)
{
    CCountingOverView* pView = OpenOverview();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pOther = AddNote(0, 0, 120, 50);
    CMidiNote* pNote = AddNote(1, 0, 120, 60);
    // Selected beforehand on another track, so that the click has something to clear: a title
    // click replaces the selection and does not add to it.
    pOther->SetRangeSelected();
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    const CPoint title = TitleOf(pView, 1);

    pView->OnLButtonDown(MK_LBUTTON, title);
    pView->OnLButtonUp(0, title);
    EXPECT_TRUE(pTrack->IsRangeSelected());
    EXPECT_TRUE(pNote->IsRangeSelected());
    EXPECT_FALSE(pOther->IsRangeSelected());

    pView->OnRButtonUp(0, title);
    ASSERT_EQ(pView->dialogTracks.size(), 1u);
    EXPECT_EQ(pView->dialogTracks[0], pTrack);

    // A double click opens a further view on the document. It is looked for among the document's
    // views after the pending events have been settled.
    pView->OnLButtonDblClk(MK_LBUTTON, title);
    MidiViewSettle();
    CMidiPianoRoll* pRoll = nullptr;
    for (POSITION pos = m_pDoc->GetFirstViewPosition(); pos;) {
        if (auto* p = dynamic_cast<CMidiPianoRoll*>(m_pDoc->GetNextView(pos)))
            pRoll = p;
    }
    ASSERT_NE(pRoll, nullptr);
    EXPECT_EQ(pRoll->GetTrack(), pTrack);

    // Below the last row nothing is hit.
    EXPECT_EQ(pView->TrackAtTitle(CPoint(10, 395)), nullptr);
}

// Two drags on one note: the first changes only the tick, the second only the key. The
// expectations after each one also check that the other value stayed.
TEST_F(OverviewTest, EdgesAndBodiesMoveNotesAndKeysChangeOnlyNearerTheNextLine)
{
    CCountingOverView* pView = OpenOverview();
    ASSERT_NE(pView, nullptr);
    AddNote(1, 0, 120, 60);
    CMidiNote* pNote = AddNote(1, 240, 120, 64);
    // The default grid is eighths, 60 ticks here, so a horizontal drag lands on a multiple of 60.
    m_pMidi->SetSnap(kMidiSnapDefaultId);
    pView->SetScales(0.25, 1.0);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    CRect r = pView->UnitsRectToClient(pView->FindViewRect(pNote)->GetChainBounds());

    // The top edge is a move: one eighth to the right.
    const CPoint top(r.CenterPoint().x, r.top + 1);
    EXPECT_EQ(pView->OverviewCursorTest(top), IDC_SIZEALL);
    pView->OnLButtonDown(MK_LBUTTON, top);
    ASSERT_TRUE(pView->IsEditDragging());
    // Sixty ticks are turned into pixels with the view's own scale. The cast may drop part of a
    // pixel, and the snap grid takes that up: 240 + 60 gives exactly 300.
    pView->OnMouseMove(MK_LBUTTON, CPoint(top.x + int(60 * pView->GetXScale()), top.y));
    pView->OnLButtonUp(0, CPoint(top.x + int(60 * pView->GetXScale()), top.y));
    EXPECT_EQ(pNote->GetAbsTime2(), 300);
    EXPECT_EQ(pNote->GetKey(), 64);

    // Keys 60-64: 16 units a semitone. Between two lines the key stays; on the next line it moves.
    const CMidiOverView::TPitchWindow& window = pView->GetPitchWindow(1);
    const int B = pView->GetRows()[1].front()->bottom;
    // Gives the client height of a key's line by the same arithmetic as the layout, counted up
    // from the row's bottom. Key 64 in the window starting at 58 lies 6 * 16 = 96 units above it.
    const auto lineY = [&](int nKey) {
        return pView->UnitsToClient(CPoint(0, B - int((nKey - window.nLow) * window.dScale))).y;
    };
    // The first drag moved the note, so its rectangle has to be fetched again; the old one would
    // put the press beside the note.
    r = pView->UnitsRectToClient(pView->FindViewRect(pNote)->GetChainBounds());
    const CPoint body(r.CenterPoint().x, lineY(64));
    pView->OverviewCursorTest(body);
    pView->OnLButtonDown(MK_LBUTTON, body);
    // The steps stay below the 16 units between the lines of 64 and 65. Nine is already past the
    // middle, where rounding to the nearest line would give 65, so it shows that the key waits for
    // the line itself.
    for (int dy : { 7, 9, 15 }) {
        pView->OnMouseMove(MK_LBUTTON, CPoint(body.x, lineY(64) - dy));
        EXPECT_EQ(pNote->GetKey(), 64) << dy;
    }
    pView->OnMouseMove(MK_LBUTTON, CPoint(body.x, lineY(65) - 1));
    EXPECT_EQ(pNote->GetKey(), 65);
    pView->OnLButtonUp(0, CPoint(body.x, lineY(65) - 1));
    ASSERT_FALSE(pView->previews.empty());
    // The note heard last during the drag is the key the note ended on.
    EXPECT_EQ(pView->previews.back(), 65);
    EXPECT_EQ(pNote->GetAbsTime2(), 300);
}

// The document has one part, so one step forward leaves no part and one step back returns to it.
// Forty bars make the content wide enough that the wheel scroll is not cut short at the right end.
TEST_F(OverviewTest, PagingPastTheLastPartEmptiesTheViewAndTheWheelScrollsFar)
{
    CCountingOverView* pView = OpenOverview(40);
    ASSERT_NE(pView, nullptr);
    pView->OnNextPart();
    EXPECT_EQ(pView->GetPart(), nullptr);
    EXPECT_TRUE(pView->GetRows().empty());
    pView->OnPrevPart();
    EXPECT_EQ(pView->GetPart(), m_pPart);
    EXPECT_FALSE(pView->GetRows().empty());

    pView->SetScroll(CPoint(0, 0));
    const int line = pView->GetLineSize().cx;
    // One wheel notch, -120, with the horizontal flag scrolls 20 line widths to the right.
    pView->OnMouseWheel(MK_HWHEEL, -120, CPoint());
    EXPECT_EQ(pView->GetScroll().x, 20 * line);
}

using TrackDialogTest = OverviewTest;

TEST_F(OverviewTest, ClipboardCommandsWorkOnThePartsSelection)
{
    CCountingOverView* pView = OpenOverview();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 120, 120, 60);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    MidiViewCmdUI copy(kMidiCopyId);
    // With a UI object RunViewCommand asks the update handler whether the command is enabled;
    // without one it carries the command out.
    ASSERT_TRUE(RunViewCommand(pView, kMidiCopyId, &copy));
    EXPECT_FALSE(copy.bEnabled);
    pNote->SetRangeSelected();
    for (int nId : { kMidiCopyId, kMidiCutId, kMidiEraseId, kMidiVelocityDurationId }) {
        MidiViewCmdUI ui(nId);
        ASSERT_TRUE(RunViewCommand(pView, nId, &ui)) << nId;
        EXPECT_TRUE(ui.bEnabled) << nId;
    }
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    ASSERT_TRUE(RunViewCommand(pView, kMidiCutId));
    EXPECT_EQ(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0), nullptr);
    // Pasted back from the track it was copied from, at the resume tick.
    m_pMidi->SetResumeTime(240);
    MidiViewCmdUI paste(kMidiPasteId);
    ASSERT_TRUE(RunViewCommand(pView, kMidiPasteId, &paste));
    EXPECT_TRUE(paste.bEnabled);
    ASSERT_TRUE(RunViewCommand(pView, kMidiPasteId));
    // The note was cut at tick 120 and comes back at 240, so the paste follows the resume time and
    // not the old position.
    EXPECT_NE(pTrack->FindEventAt(240, MIDI_NOTE_ON, 0), nullptr);
}

// Delete Track takes the one selected track (a clicked title selects it) and is disabled with none
// or several; select all takes the whole part; in actual playback times only copying works.
TEST_F(OverviewTest, DeleteTrackTakesTheOneSelectedTrackAndActualTimesOnlyCopy)
{
    CCountingOverView* pView = OpenOverview();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pFirstTrackNote = AddNote(0, 0, 120, 50);
    CMidiNote* pNote = AddNote(1, 120, 120, 60);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    // Asks the update handler afresh on each call, since the answer depends on the selection at
    // that moment.
    const auto deleteEnabled = [&] {
        MidiViewCmdUI ui(22460);
        EXPECT_TRUE(RunViewCommand(pView, 22460, &ui));
        return ui.bEnabled;
    };
    EXPECT_FALSE(deleteEnabled()) << "no track selected";

    ASSERT_TRUE(RunViewCommand(pView, 57642));
    EXPECT_TRUE(pNote->IsRangeSelected());
    EXPECT_TRUE(pFirstTrackNote->IsRangeSelected()) << "the hidden conductor track's too";
    // Shows the conductor track while everything is selected, which makes two selected tracks on
    // screen. The second call below hides it again for the rest of the test.
    pView->OnShowTrack0();
    EXPECT_FALSE(deleteEnabled()) << "two tracks selected";
    pView->OnShowTrack0();

    pView->SetTimeBase(0);
    ExpectOnlyCopyEnabledInActualTimes(pView);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    // The command still finds its handler, which must itself refuse to cut: the disabled state
    // alone would not stop a direct call.
    ASSERT_TRUE(RunViewCommand(pView, kMidiCutId));
    EXPECT_EQ(pTrack->FindEventAt(120, MIDI_NOTE_ON, 0), pNote) << "nothing cut";
    pView->SetTimeBase(1);

    const CPoint title = TitleOf(pView, 1);
    pView->OnLButtonDown(MK_LBUTTON, title);
    pView->OnLButtonUp(0, title);
    // The menu state must agree with the model's own answer. The next line then requires it to be
    // true, because two false values would also be equal.
    ASSERT_EQ(deleteEnabled(), m_pPart->CanDeleteTrack(pTrack));
    ASSERT_TRUE(deleteEnabled());
    const int nTracks = m_pPart->GetTrackCount();
    CUndoStack& stack = m_pDoc->GetUndoStack();
    const int nSteps = stack.GetUndoCount();
    ASSERT_TRUE(RunViewCommand(pView, 22460));
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks - 1);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);
}

// The selection spans two tracks, and one command must move all of it under a single undo entry.
TEST_F(OverviewTest, SnappingMovesTheSelectedNotesOfEveryTrackOfThePartAsOneStep)
{
    CCountingOverView* pView = OpenOverview();
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(CMidiTrack::InsertUndoable(nullptr, m_pPart, m_pPart->GetTrackCount(), "Second"), nullptr);
    const int nSecond = m_pPart->GetTrackCount() - 1;
    struct Case
    {
        int track, tick, duration;
        bool selected;
        int expectedTick, expectedDuration;
    };
    // Eighths at division 120: a grid of 60 ticks; starts to the nearest line (a half down),
    // lengths up to the next multiple.
    const Case cases[] = { { 1, 130, 100, true, 120, 120 }, { nSecond, 275, 60, true, 300, 60 },
        { nSecond, 90, 30, true, 60, 60 }, { nSecond, 400, 50, false, 400, 50 } };
    std::vector<CMidiNote*> notes;
    for (const Case& c : cases) {
        // Each note gets its own key, 60 plus its index, so that notes moved to nearby ticks on
        // one track never share a pitch.
        notes.push_back(AddNote(c.track, c.tick, c.duration, 60 + int(notes.size())));
        if (c.selected)
            notes.back()->SetRangeSelected();
    }
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    // Counted after the second track was inserted, since that insertion is undoable too.
    const int nSteps = stack.GetUndoCount();

    ASSERT_TRUE(RunViewCommand(pView, kMidiSnapDefaultId));
    // The command does two things: it makes eighths the current snap setting and applies that grid
    // to the selected notes.
    EXPECT_EQ(m_pMidi->GetSnapCommand(), int(kMidiSnapDefaultId));
    for (size_t i = 0; i < notes.size(); ++i) {
        // Tick 130 is nearest to 120 and 275 to 300; 90 lies halfway between 60 and 120 and goes
        // down. Length 100 grows to 120 and 30 to 60, while a length of 60 already fits. The
        // unselected note at 400 stays off the grid.
        EXPECT_EQ(notes[i]->GetAbsTime2(), cases[i].expectedTick) << cases[i].tick;
        EXPECT_EQ(notes[i]->GetTiedDuration(1), cases[i].expectedDuration) << cases[i].tick;
    }
    ASSERT_EQ(stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(stack.GetHistoryNames(57643).front(), CString("Snap notes"));
    // One undo must restore ticks and lengths on both tracks, the unchanged note included.
    ASSERT_TRUE(stack.Undo());
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i]->GetAbsTime2(), cases[i].tick) << cases[i].tick;
        EXPECT_EQ(notes[i]->GetTiedDuration(1), cases[i].duration) << cases[i].tick;
    }
}

TEST_F(TrackDialogTest, ControlsFollowTheTrackKind)
{
    OpenOverview();
    struct Case
    {
        int track;
        bool editable;
        int format;
        bool pianoRoll, del, transpose, newTrack;
    };
    const Case cases[] = {
        { 0, true, 1, false, false, false, true }, // the conductor track
        { 1, false, 1, true, false, false, true }, // not editable (the automatic drum track)
        { 1, true, 0, true, true, true, false }, // a format 0 file
    };
    // Format and editable flag are set before the dialog is built, so it opens already in the
    // state of the case.
    for (const Case& c : cases) {
        m_pMidi->SetFileFormat(c.format);
        m_pPart->GetTrack(c.track)->SetEditable(c.editable);
        CMidiTrackDialog dialog(m_pPart->GetTrack(c.track));
        std::vector<bool> enabled;
        ModalCloser closer([&](QWidget* pModal) {
            for (const char* name :
                { "btnPianoRoll", "btnDelete", "spinBoxTranspose", "btnNew", "btnEventList" })
                enabled.push_back(Child<QWidget>(pModal, name)->isEnabled());
            ModalCloser::closeWidget(pModal);
        });
        dialog.DoModal();
        // The states are read by position, in the order of the button names above. If the dialog
        // did not open, the list is empty and this stops the test before it is indexed.
        ASSERT_EQ(enabled.size(), 5u) << c.track;
        EXPECT_EQ(enabled[0], c.pianoRoll) << c.track << c.format;
        EXPECT_EQ(enabled[1], c.del) << c.track << c.format;
        EXPECT_EQ(enabled[2], c.transpose) << c.track << c.format;
        EXPECT_EQ(enabled[3], c.newTrack) << c.track << c.format;
        EXPECT_TRUE(enabled[4]);
        m_pPart->GetTrack(c.track)->SetEditable(true);
    }
}

TEST_F(TrackDialogTest, TransposesRenamesAddsAndDeletesEachAsOneStep)
{
    OpenOverview();
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CMidiNote* pHigh = AddNote(1, 0, 120, 120);
    // Tied across the bar line: the chain moves once.
    auto* pTied = new CMidiNote(m_pMidi->NextObjectId(), 60, 100, 0, 120);
    // A bar has 480 ticks, so a note of 120 ticks at 420 ends at 540 and is split at the bar line
    // into two tied notes of 60.
    pTrack->MoveNoteTo(pTied, 420, 120);
    ASSERT_NE(pTied->GetTieNext(), nullptr);
    CUndoStack& undo = m_pDoc->GetUndoStack();

    // Runs one dialog to its end and returns the track it then holds, which after a new track is
    // the added one.
    const auto run = [&](CMidiTrack* pOn, std::function<void(QWidget*)> act) {
        CMidiTrackDialog dialog(pOn);
        ModalCloser closer(std::move(act));
        dialog.DoModal();
        return dialog.GetTrack();
    };
    const auto transpose = [&](int n) {
        // The number is captured by value because this action runs after the outer lambda has
        // returned.
        return [n](QWidget* pModal) {
            Child<QSpinBox>(pModal, "spinBoxTranspose")->setValue(n);
            PressOk(pModal);
        };
    };
    run(pTrack, transpose(12));
    // 120 + 12 would be 132; the key stops at 127, the highest MIDI key.
    EXPECT_EQ(pHigh->GetKey(), 127);
    EXPECT_EQ(pTied->GetKey(), 72);
    // Both halves of the tie are an octave up. Had the chain been moved once for each half, they
    // would be at 84.
    EXPECT_EQ(pTied->GetTieNext()->GetKey(), 72);
    run(pTrack, transpose(-5));
    EXPECT_EQ(pTied->GetKey(), 67);

    // The same name records nothing.
    const int nSteps = undo.GetUndoCount();
    run(pTrack, [](QWidget* pModal) { PressOk(pModal); });
    // Confirming without a change must not leave an empty entry in the undo history.
    EXPECT_EQ(undo.GetUndoCount(), nSteps);

    // A new track is one step, and so is a deletion.
    const int nTracks = m_pPart->GetTrackCount();
    CMidiTrack* pNew = run(pTrack, [](QWidget* pModal) {
        Child<QLineEdit>(pModal, "lineEditName")->setText("Strings");
        Child<QPushButton>(pModal, "btnNew")->click();
    });
    ASSERT_EQ(m_pPart->GetTrackCount(), nTracks + 1);
    EXPECT_EQ(m_pPart->GetTrack(nTracks), pNew);
    EXPECT_EQ(pNew->GetName(), CString("Strings"));
    EXPECT_EQ(undo.GetUndoCount(), nSteps + 1);
    run(pNew, [](QWidget* pModal) { Child<QPushButton>(pModal, "btnDelete")->click(); });
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks);
    EXPECT_EQ(undo.GetUndoCount(), nSteps + 2);
    // Undo goes backward: the first step brings the deleted track back, the second takes away the
    // track that was added.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks);
}

// Each view button opens its kind of view on the track and closes the dialog; an uneditable track
// is not transposed even when the disabled field holds a number; a deleted track comes back with
// its events by one undo.
TEST_F(TrackDialogTest, ViewButtonsOpenTheTracksViewsAndGuardsHoldInTheHandlers)
{
    OpenOverview();
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CMidiNote* pNote = AddNote(1, 0, 120, 60);
    for (const char* lpszButton : { "btnPianoRoll", "btnEventList" }) {
        const std::vector<CView*> before = DocumentViews();
        CMidiTrackDialog dialog(pTrack);
        ModalCloser closer([&](QWidget* pModal) { Child<QPushButton>(pModal, lpszButton)->click(); });
        EXPECT_EQ(dialog.DoModal(), IDOK) << lpszButton;
        MidiViewSettle();
        const std::vector<CView*> after = DocumentViews();
        ASSERT_EQ(after.size(), before.size() + 1) << lpszButton;
        // The newest view is the last of the document, so the one opened by the button is at the
        // back.
        auto* pOpened = dynamic_cast<CMidiPerTrackView*>(after.back());
        ASSERT_NE(pOpened, nullptr) << lpszButton;
        EXPECT_EQ(pOpened->GetTrack(), pTrack) << lpszButton;
    }

    pTrack->SetEditable(false);
    {
        CMidiTrackDialog dialog(pTrack);
        ModalCloser closer([](QWidget* pModal) {
            EXPECT_FALSE(Child<QPushButton>(pModal, "btnDelete")->isEnabled());
            // A disabled spin box refuses user input but still takes setValue, so OK is pressed
            // with 5 in the field. Only the handler's own check can keep the key at 60.
            Child<QSpinBox>(pModal, "spinBoxTranspose")->setValue(5);
            PressOk(pModal);
        });
        dialog.DoModal();
        EXPECT_EQ(dialog.GetTrack(), pTrack);
    }
    EXPECT_EQ(pNote->GetKey(), 60);
    pTrack->SetEditable(true);

    CMidiTrack* pExtra = CMidiTrack::InsertUndoable(nullptr, m_pPart, m_pPart->GetTrackCount(), "Extra");
    ASSERT_NE(pExtra, nullptr);
    const int nExtra = m_pPart->GetTrackCount() - 1;
    AddNote(nExtra, 240, 120, 67);
    // Collects the keys in track order by walking the measures and passing over events that are
    // not notes.
    const auto keysOf = [](CMidiTrack* pOf) {
        std::vector<int> keys;
        for (CMidiMeasure* pMeasure = pOf->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
            for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
                if (auto* pEach = dynamic_cast<CMidiNote*>(pEvent))
                    keys.push_back(pEach->GetKey());
        return keys;
    };
    CMidiTrackDialog deletion(pExtra);
    ModalCloser deleter([](QWidget* pModal) { Child<QPushButton>(pModal, "btnDelete")->click(); });
    deletion.DoModal();
    // The index of the last track equals the number of tracks left once it is gone.
    ASSERT_EQ(m_pPart->GetTrackCount(), nExtra);
    ASSERT_TRUE(m_pDoc->GetUndoStack().Undo());
    ASSERT_EQ(m_pPart->GetTrackCount(), nExtra + 1);
    // The track is fetched by its index and not through the earlier pointer, so the check holds
    // whether or not undo brings back the same object.
    EXPECT_EQ(keysOf(m_pPart->GetTrack(nExtra)), std::vector<int> { 67 });
}

// Renaming a staff's track renames the staff, as one step that undo takes back.
TEST_F(TrackDialogTest, RenamingAStaffTrackRenamesItsStaff)
{
    ASSERT_TRUE(OpenScoreFrame(700, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CCountingOverView)));
    CMidiTrack* pTrack = nullptr;
    // Takes the first track that belongs to a staff; tracks without one are passed over, and the
    // assertion below stops the test if there is none.
    for (int t = 0; t < m_pPart->GetTrackCount() && !pTrack; ++t)
        if (m_pPart->GetTrack(t)->GetStaff())
            pTrack = m_pPart->GetTrack(t);
    ASSERT_TRUE(pTrack);
    const CString before = pTrack->GetStaff()->GetName();
    CUndoStack& undo = m_pDoc->GetUndoStack();
    const int nSteps = undo.GetUndoCount();
    CMidiTrackDialog dialog(pTrack);
    ModalCloser closer([](QWidget* pModal) {
        Child<QLineEdit>(pModal, "lineEditName")->setText("Flute");
        PressOk(pModal);
    });
    dialog.DoModal();
    EXPECT_EQ(pTrack->GetStaff()->GetName(), CString("Flute"));
    EXPECT_EQ(pTrack->GetName(), CString("Flute"));
    // Staff name and track name change together but make a single undo entry.
    EXPECT_EQ(undo.GetUndoCount(), nSteps + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(pTrack->GetStaff()->GetName(), before);
}

TEST_F(TrackDialogTest, TransposingAStaffTrackBreaksItsScorePartAgain)
{
    ASSERT_TRUE(OpenScoreFrame(700, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CCountingOverView)));
    CMidiTrack* pTrack = nullptr;
    for (int t = 0; t < m_pPart->GetTrackCount() && !pTrack; ++t)
        if (m_pPart->GetTrack(t)->GetStaff())
            pTrack = m_pPart->GetTrack(t);
    ASSERT_TRUE(pTrack);
    CPart* pScorePart = m_pPart->GetScorePart();
    ASSERT_TRUE(pScorePart);
    // Lays the score out so that the part has a page to mark.
    m_pDoc->GetScore()->Reformat(nullptr);
    ASSERT_FALSE(pScorePart->GetPages().empty());
    // A mark on the laid-out page: only a new breaking of the part replaces the page.
    pScorePart->GetPages().front()->DeferLayout();
    const auto run = [&](int nSemitones) {
        CMidiTrackDialog dialog(pTrack);
        ModalCloser closer([&](QWidget* pModal) {
            Child<QSpinBox>(pModal, "spinBoxTranspose")->setValue(nSemitones);
            PressOk(pModal);
        });
        dialog.DoModal();
    };
    run(0);
    // Transposing by 0 must leave the page alone, so the mark set on it is still there.
    EXPECT_TRUE(pScorePart->GetPages().front()->IsLayoutPending()) << "nothing transposed, nothing broken";
    run(2);
    // The part was broken into pages again; the list must not be empty before its first page is
    // read. That page is a new one and carries no mark.
    ASSERT_FALSE(pScorePart->GetPages().empty());
    EXPECT_FALSE(pScorePart->GetPages().front()->IsLayoutPending());
}

TEST_F(TrackDialogTest, NewTrackOnAStaffPartIsANewNamedStaffBelowTheTracksStaff)
{
    ASSERT_TRUE(OpenScoreFrame(700, 400, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CCountingOverView)));
    CPart* pScorePart = m_pPart->GetScorePart();
    ASSERT_TRUE(pScorePart);
    CSystemManager* pManager = pScorePart->GetSystemManager();
    ASSERT_TRUE(pManager);
    CMidiTrack* pLast = m_pPart->GetTrack(m_pPart->GetTrackCount() - 1);
    ASSERT_TRUE(pLast->GetStaff());
    const int nTracks = m_pPart->GetTrackCount();
    const int nStaves = pManager->GetStaffCount();
    CUndoStack& undo = m_pDoc->GetUndoStack();
    const int nSteps = undo.GetUndoCount();

    CMidiTrackDialog dialog(pLast);
    ModalCloser closer([](QWidget* pModal) {
        Child<QLineEdit>(pModal, "lineEditName")->setText("Cello");
        Child<QPushButton>(pModal, "btnNew")->click();
    });
    dialog.DoModal();
    CMidiTrack* pNew = dialog.GetTrack();
    ASSERT_NE(pNew, pLast);
    ASSERT_TRUE(pNew);
    CStaff* pStaff = pNew->GetStaff();
    ASSERT_TRUE(pStaff);
    EXPECT_EQ(pManager->GetStaffCount(), nStaves + 1);
    // The new staff comes directly below the staff of the track the dialog was opened on.
    EXPECT_EQ(pManager->GetStaffIndex(pStaff), pManager->GetStaffIndex(pLast->GetStaff()) + 1);
    EXPECT_EQ(pStaff->GetName(), CString("Cello"));
    EXPECT_EQ(pNew->GetName(), CString("Cello"));
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks + 1);
    // Staff and track were both added, yet they count as one undo step.
    EXPECT_EQ(undo.GetUndoCount(), nSteps + 1);

    // Deleting a staff's track deletes the staff, as one step.
    CMidiTrackDialog deletion(pNew);
    ModalCloser deleter([](QWidget* pModal) { Child<QPushButton>(pModal, "btnDelete")->click(); });
    deletion.DoModal();
    // After a deletion the dialog holds no track, so a caller cannot go on using the deleted one.
    EXPECT_EQ(deletion.GetTrack(), nullptr);
    EXPECT_EQ(pManager->GetStaffCount(), nStaves);
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks);
    EXPECT_EQ(undo.GetUndoCount(), nSteps + 2);

    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(pManager->GetStaffCount(), nStaves + 1);
    ASSERT_EQ(m_pPart->GetTrackCount(), nTracks + 1);
    // Checks by position that the restored track and the restored staff belong together again: the
    // last track must refer to the staff just below the old last one.
    EXPECT_EQ(m_pPart->GetTrack(nTracks)->GetStaff(),
        pManager->GetStaff(pManager->GetStaffIndex(pLast->GetStaff()) + 1));
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(pManager->GetStaffCount(), nStaves);
    EXPECT_EQ(m_pPart->GetTrackCount(), nTracks);
}

} // namespace
} // namespace qm::test
