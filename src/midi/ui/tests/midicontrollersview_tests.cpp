// The controller lanes over a MIDI document built in code: value and tempo mappings, the value
// scale, carried values through the systems, and drawing velocities, controllers and tempos.
#include "midi/ui/midicontrollersview.h"

#include "midi/model/midichannelevents.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/ui/grctcontrollercmb.h"
#include "midiviewtestfixture.h"
#include "score/model/score.h"

namespace qm::test {

namespace {

// Fixture for the lanes view. Edits go in as mouse calls on the view, and results are read back
// from the model: notes and controllers from track 1, tempos from track 0.
class ControllerLanesTest : public MidiViewBaseTest
{
protected:
    // Returns null when no frame opens or its view is of another class, so callers assert the
    // result before using it. The lanes show track 1, the track that Controls() reads.
    CMidiControllersView* OpenLanes(int nBars = 4)
    {
        auto* pView = dynamic_cast<CMidiControllersView*>(
            OpenFrame(nBars, 700, 300, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiControllersView)));
        if (pView) {
            pView->SetTrack(m_pPart->GetTrack(1));
            m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
        }
        return pView;
    }
    // The client point of a tick at a lane height in value units.
    static CPoint At(CMidiControllersView* pView, int nTick, int y)
    {
        return pView->UnitsToClient(CPoint(nTick, y));
    }
    // Gathers track 1's events for one controller, measure by measure in list order. The drag test
    // relies on that order when it takes the first entry as the earlier tick. The pointers stay
    // owned by the measures, so the list is collected anew after each edit.
    std::vector<CMidiControlEvent*> Controls(int nController)
    {
        std::vector<CMidiControlEvent*> found;
        for (CMidiMeasure* p = m_pPart->GetTrack(1)->GetFirstMeasure(); p; p = p->GetNext())
            for (CMidiTrackEvent* pEvent : p->GetEvents())
                if (auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
                    pControl && pControl->GetController() == nController)
                    found.push_back(pControl);
        return found;
    }
    // Reads track 0, although the view shows track 1: a tempo drawn in the tempo lane is expected
    // there and not among the shown track's events.
    std::vector<CMidiTempo*> Tempos()
    {
        std::vector<CMidiTempo*> found;
        for (CMidiMeasure* p = m_pPart->GetTrack(0)->GetFirstMeasure(); p; p = p->GetNext())
            for (CMidiTrackEvent* pEvent : p->GetEvents())
                if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent))
                    found.push_back(pTempo);
        return found;
    }
};

// Lane heights count downwards from 0 at the top to 127 at the bottom, so a larger value or a
// faster tempo has a smaller y.
TEST(ControllerLaneScaleTest, ValuesAndTemposMapToTheLaneAndLabelsFitTheHeight)
{
    // The three pairs fit a straight line from 300 bpm at y 0 to 20 bpm at y 127. For 120 bpm that
    // gives (300 - 120) * 127 / 280 = 81.6, rounded to 82.
    const int tempos[][2] = { { 20, 127 }, { 120, 82 }, { 300, 0 } };
    for (const auto& t : tempos)
        EXPECT_EQ(CMidiControllersView::TempoToY(t[0]), t[1]) << t[0];
    EXPECT_EQ(CMidiControllersView::YToTempo(0), 300);
    EXPECT_EQ(CMidiControllersView::YToTempo(127), 20);
    // The value is 127 - y, here 127 - 27 = 100. A y above the lane is held at the top value: -5
    // gives 127 and not 132.
    EXPECT_EQ(CMidiControllersView::YToValue(27), 100);
    EXPECT_EQ(CMidiControllersView::YToValue(-5), 127);
    // 280 is the span of the tempo scale, 300 - 20. At the same second argument of 128 the wider
    // span gets the coarser step, 50 instead of 20, while 2000 leaves room for a label at every
    // value.
    EXPECT_EQ(CMidiControllersView::LabelStep(128, 128), 20);
    EXPECT_EQ(CMidiControllersView::LabelStep(280, 128), 50);
    EXPECT_EQ(CMidiControllersView::LabelStep(128, 2000), 1);
}

TEST_F(ControllerLanesTest, EmptyLanesCarryTheirDefaultThroughEverySystem)
{
    CMidiControllersView* pView = OpenLanes();
    ASSERT_NE(pView, nullptr);
    ASSERT_NE(pView->GetChooser(), nullptr);
    // Lanes are numbered controller + 1, as the drawing test below also does, so lane 9 shows
    // controller 8. No event of it exists, which leaves the default of 85 to be carried.
    pView->SetLane(2 + 7);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pView->GetCarriedValue(i), 85) << i;
    pView->SetLane(CMidiControllersView::kTempoLane);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pView->GetCarriedValue(i), 120) << i;

    // The flat tempo line lies at y 82 of the lane.
    const QImage image = Paint(*pView);
    // The row comes from lane units and the column from a tick, so the probe follows the view's
    // own scaling. The pixel 6 rows lower must be white, which shows a thin line and not a filled
    // area.
    const int y = pView->UnitsToClient(CPoint(0, 82)).y;
    const int x = pView->UnitsToClient(CPoint(700, 0)).x;
    EXPECT_EQ(image.pixel(x, y), qRgb(255, 128, 0));
    EXPECT_EQ(image.pixel(x, y + 6), qRgb(255, 255, 255));
}

TEST_F(ControllerLanesTest, ControllerValuesAreStoredInTheirWidthAndEachStepWritesOneEvent)
{
    CMidiControllersView* pView = OpenLanes();
    ASSERT_NE(pView, nullptr);
    // Controllers 0 to 31 keep a 14-bit value whose high part is the lane's value.
    struct Case
    {
        // How far the lane value is shifted left in the stored value: 7 for the 14-bit
        // controllers, 0 for those that store the lane value itself.
        int controller, shift;
    };
    // With a lane value of 100, controllers 7 and 1 store 100 << 7 = 12800 and controller 91
    // stores 100. GetFirstValue() gives 100 for all three.
    for (const Case& c : { Case { 7, 7 }, Case { 1, 7 }, Case { 91, 0 } }) {
        pView->SetLane(c.controller + 1);
        const CPoint p = At(pView, 120, 27);
        // The expected value is taken from the client point converted back to units, because whole
        // pixels may not hit y 27 exactly.
        const int value = CMidiControllersView::YToValue(pView->ClientToUnits(p).y);
        pView->OnLButtonDown(MK_LBUTTON, p);
        pView->OnLButtonUp(0, p);
        const std::vector<CMidiControlEvent*> events = Controls(c.controller);
        ASSERT_EQ(events.size(), 1u) << c.controller;
        EXPECT_EQ(events[0]->GetValue(), value << c.shift) << c.controller;
        EXPECT_EQ(events[0]->GetFirstValue(), value) << c.controller;
        EXPECT_EQ(events[0]->GetAbsTime(), 120) << c.controller;
    }

    // A drag on controller 7 over the events at 120 (controller 7) and 240 (controller 1).
    pView->SetLane(8);
    // The loop left one event at tick 120 for each of its three controllers. This drag sweeps
    // ticks 60 to 300 and so passes over all of them.
    const CPoint from = At(pView, 60, 27);
    pView->OnLButtonDown(MK_LBUTTON, from);
    pView->OnMouseMove(MK_LBUTTON, At(pView, 300, 60));
    pView->OnLButtonUp(0, At(pView, 300, 60));
    const std::vector<CMidiControlEvent*> seven = Controls(7);
    // The old event at 120 is gone. What remains is the one written at the press, tick 60, and the
    // one at the pointer, tick 300; nothing is filled in between them.
    ASSERT_EQ(seven.size(), 2u);
    EXPECT_EQ(seven[0]->GetAbsTime(), 60);
    EXPECT_EQ(seven[1]->GetAbsTime(), 300);
    EXPECT_EQ(seven[1]->GetFirstValue(),
        CMidiControllersView::YToValue(pView->ClientToUnits(At(pView, 300, 60)).y));
    // Only the shown lane's controller is swept: controller 1 keeps its event at tick 120, inside
    // the dragged range.
    EXPECT_EQ(Controls(1).size(), 1u);
}

TEST_F(ControllerLanesTest, VelocityDragsFollowTheLineAndTempoDragsKeepTheDrawnTempo)
{
    CMidiControllersView* pView = OpenLanes();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pA = AddNote(1, 119, 60, 60);
    CMidiNote* pB = AddNote(1, 239, 60, 62);
    // This note starts after the drag's last tick, 360, so it must keep the velocity of 100 it was
    // added with.
    CMidiNote* pOutside = AddNote(1, 419, 60, 64);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    pView->OnLButtonDown(MK_LBUTTON, At(pView, 0, 127));
    pView->OnMouseMove(MK_LBUTTON, At(pView, 360, 7));
    pView->OnLButtonUp(0, At(pView, 360, 7));
    // Sticks at 120 and 240 on the line from (0, 127) to (360, 7).
    const auto near = [](int actual, int expected) { return std::abs(actual - expected) <= 2; };
    EXPECT_PRED2(near, pA->GetWrittenVelocity(), 40);
    EXPECT_PRED2(near, pB->GetWrittenVelocity(), 80);
    EXPECT_EQ(pOutside->GetWrittenVelocity(), 100);

    // A note without length gets no stick, and the notes after it in its measure still do.
    CMidiNote* pEmpty = AddNote(1, 20, 0, 66);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    EXPECT_EQ(pView->FindViewRect(pEmpty), nullptr);
    EXPECT_NE(pView->FindViewRect(pA), nullptr);
    EXPECT_NE(pView->FindViewRect(pB), nullptr);

    // A tempo drawn at the press and dragged right: the tempos swept after the press point go
    // and the drawn tempo stays at the pointer.
    pView->SetLane(CMidiControllersView::kTempoLane);
    const CPoint swept = At(pView, 150, CMidiControllersView::TempoToY(90));
    pView->OnLButtonDown(MK_LBUTTON, swept);
    pView->OnLButtonUp(0, swept);
    // Counted after the click at 150, so it includes that tempo and any the document already had.
    const size_t nBefore = Tempos().size();
    pView->OnLButtonDown(MK_LBUTTON, At(pView, 60, CMidiControllersView::TempoToY(120)));
    // The press alone writes a tempo, before any move. The drag must then keep this one at 60
    // while it clears what it passes over.
    ASSERT_EQ(Tempos().size(), nBefore + 1);
    pView->OnMouseMove(MK_LBUTTON, At(pView, 200, CMidiControllersView::TempoToY(200)));
    pView->OnLButtonUp(0, At(pView, 200, CMidiControllersView::TempoToY(200)));
    std::vector<int> ticks;
    for (CMidiTempo* pTempo : Tempos()) {
        ticks.push_back(pTempo->GetAbsTime());
        if (pTempo->GetAbsTime() == 200) {
            // One unit of lane height is 280 / 127, about 2.2 bpm, so a margin of 3 allows for
            // roughly one unit of rounding.
            EXPECT_NEAR(pTempo->GetBpm(), 200, 3);
        }
    }
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 150), 0);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 60), 1);
    // The bpm check in the loop runs only if a tempo at 200 exists; this count makes sure there is
    // exactly one.
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 200), 1);
}

TEST_F(ControllerLanesTest, EachLaneIsDrawnAsItsReferenceImage)
{
    CMidiControllersView* pView = OpenLanes();
    ASSERT_NE(pView, nullptr);
    // Three different stick heights for the velocity image: 40, the 100 that AddNote gives, and
    // 127.
    AddNote(1, 0, 120, 60)->SetKeyVelocity(nullptr, 60, 40);
    AddNote(1, 240, 240, 64);
    AddNote(1, 600, 120, 67)->SetKeyVelocity(nullptr, 67, 127);
    // Controller 7 set by two clicks, a tempo by one.
    pView->SetLane(8);
    // These heights stand for values of about 127 - 40 = 87 and 127 - 90 = 37.
    for (const CPoint& p : { At(pView, 120, 40), At(pView, 720, 90) }) {
        pView->OnLButtonDown(MK_LBUTTON, p);
        pView->OnLButtonUp(0, p);
    }
    pView->SetLane(CMidiControllersView::kTempoLane);
    // Height 50 is about 300 - 50 * 280 / 127 = 190 bpm.
    const CPoint tempo = At(pView, 480, 50);
    pView->OnLButtonDown(MK_LBUTTON, tempo);
    pView->OnLButtonUp(0, tempo);
    struct Lane
    {
        int nLane;
        const char* lpszImage;
    };
    // All edits are finished before the first picture, so the three images show the same document.
    // The views are updated after each lane change and before painting.
    for (const Lane& lane : { Lane { CMidiControllersView::kVelocityLane, "lanes-velocity.png" },
             Lane { CMidiControllersView::kTempoLane, "lanes-tempo.png" },
             Lane { 8, "lanes-controller7.png" } }) {
        pView->SetLane(lane.nLane);
        m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
        EXPECT_TRUE(MatchesReferenceImage(Paint(*pView), QString::fromLatin1(lane.lpszImage)))
            << lane.lpszImage;
    }
}

TEST_F(ControllerLanesTest, OnAScoreAVelocityDragIsOneUndoStepForScoreAndMidi)
{
    auto* pView = dynamic_cast<CMidiControllersView*>(
        OpenScoreFrame(700, 300, RUNTIME_CLASS(CMidiBaseFrame), RUNTIME_CLASS(CMidiControllersView)));
    ASSERT_NE(pView, nullptr);
    CMidiTrack* pTrack = m_pPart->GetTrack(1);
    CEditTransaction* pTransaction = m_pMidi->GetEditContext();
    ASSERT_NE(pTransaction, nullptr);
    AddNote(1, 120, 120, 60);
    AddNote(1, 240, 120, 62);
    // Writes the two added notes into the score inside a closed group. Without this they would not
    // mirror score notes, and the drag would have no score side to change.
    pTransaction->BeginGroup(44154);
    RetranscribeMeasures({ pTrack->GetFirstMeasure() }, pTransaction);
    pTransaction->EndGroup();
    pView->SetTrack(pTrack);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    // Finds the note by tick on each call instead of keeping a pointer, since edits and undo may
    // replace the note. A missing note gives -1, which fails the comparisons with 40 and 80 too.
    const auto velocityAt = [&](int nTick) {
        auto* pNote = dynamic_cast<CMidiNote*>(pTrack->FindEventAt(nTick, MIDI_NOTE_ON, 0));
        EXPECT_TRUE(pNote && pNote->MirrorsScoreNote()) << nTick;
        return pNote ? pNote->GetWrittenVelocity() : -1;
    };
    const int nBefore = velocityAt(120);
    CUndoStack& stack = m_pDoc->GetUndoStack();
    // Taken after the setup, so the steps of adding and retranscribing the notes do not count
    // towards the drag's single step.
    const int nSteps = stack.GetUndoCount();
    const std::vector<BYTE> before = SaveScoreBytes(*m_pDoc->GetScore());

    pView->OnLButtonDown(MK_LBUTTON, At(pView, 0, 127));
    pView->OnMouseMove(MK_LBUTTON, At(pView, 360, 7));
    pView->OnLButtonUp(0, At(pView, 360, 7));
    const auto near = [](int actual, int expected) { return std::abs(actual - expected) <= 2; };
    EXPECT_PRED2(near, velocityAt(120), 40);
    EXPECT_PRED2(near, velocityAt(240), 80);
    EXPECT_NE(SaveScoreBytes(*m_pDoc->GetScore()), before);
    EXPECT_EQ(stack.GetUndoCount(), nSteps + 1);

    // One undo must restore the saved score byte for byte as well as the MIDI velocity. The
    // rendering is flushed before either is compared.
    ASSERT_TRUE(stack.Undo());
    m_pMidi->FlushRendering(true);
    EXPECT_EQ(SaveScoreBytes(*m_pDoc->GetScore()), before);
    EXPECT_EQ(velocityAt(120), nBefore);
}

// Outside a piano roll's frame a snap command only sets the grid.
TEST_F(ControllerLanesTest, OnTheirOwnTheLanesSnapOnlyTheGrid)
{
    CMidiControllersView* pView = OpenLanes();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 130, 50);
    // The note is selected so that a snap acting on notes would have something to move. Its start
    // staying at 130 shows that only the document's snap setting changed.
    pNote->SetRangeSelected();
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    ASSERT_TRUE(RunViewCommand(pView, 22406));
    EXPECT_EQ(m_pMidi->GetSnapCommand(), 22406);
    EXPECT_EQ(pNote->GetAbsTime2(), 130);
}

// The lanes follow a removed track like the other per-track views.
TEST_F(ControllerLanesTest, RemovingTheShownTrackMovesToANeighbourOrClosesTheFrame)
{
    ASSERT_TRUE(m_bStarted);
    // The size passed here is the one OpenLanes() opens its frame with.
    ExpectTrackRemovalFollowed(OpenLanes(), 700, 300);
}

} // namespace
} // namespace qm::test
