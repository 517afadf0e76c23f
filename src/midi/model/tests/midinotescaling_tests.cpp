// Scaling the velocities and durations of selected notes: rounding, clamping, tie chains and what
// is left alone.
#include "midi/model/midichannelevents.h"
#include "midi/model/midinotescaling.h"
#include "midi/model/tests/midifixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

using test::TMidiBench;

// Both values become the product plus one half, cut to an integer: 101 x 0.5 is 50.5, then 51.
// Velocity is held to at most 127, so 100 x 2 = 200 ends there, and it may fall to 0; a duration
// stays at 1 tick or more.
TEST(MidiNoteScalingTest, VelocitiesAndDurationsRoundAndClamp)
{
    struct Case
    {
        int nVelocity, nDuration;
        double dVelocityFactor, dDurationFactor;
        int nExpectedVelocity;
        long long expectedDuration;
    };
    const Case cases[] = {
        { 1, 100, 0.5, 1.0, 1, 100 }, // 0.5 + 0.5 = 1
        { 3, 100, 0.5, 1.0, 2, 100 }, // 1.5 + 0.5 = 2
        { 40, 100, 0.01, 1.0, 0, 100 }, // 0.4 + 0.5 truncates to 0
        { 100, 100, 2.0, 1.0, 127, 100 },
        { 100, 30, 1.0, 0.01, 100, 1 }, // 0.3 + 0.5 truncates to 0, raised to 1
        { 100, 101, 1.0, 0.5, 100, 51 },
    };
    for (const Case& c : cases) {
        TMidiBench bench(2);
        CMidiNote* pNote = bench.AddNote(0, 60, c.nDuration);
        pNote->SetVelocities(c.nVelocity, c.nVelocity);
        // Selection is what makes the note eligible; without it the call would leave the values as
        // they are.
        pNote->SetRangeSelected();
        EXPECT_TRUE(
            ScaleNotesInTrack(&bench.transaction, bench.pTrack, c.dVelocityFactor, c.dDurationFactor));
        EXPECT_EQ(pNote->GetVelocity(), c.nExpectedVelocity) << c.nVelocity << " x " << c.dVelocityFactor;
        EXPECT_EQ(pNote->GetTiedDuration(0), c.expectedDuration) << c.nDuration << " x " << c.dDurationFactor;
        EXPECT_EQ(pNote->GetKey(), 60);
    }
}

// Only the second piece is selected, yet the whole chain of 240 + 240 = 480 ticks is halved to
// 240. The velocity goes from 100 to 50; scaling it for each piece would give 25.
TEST(MidiNoteScalingTest, ATieChainCountsOnceAndIsSelectedThroughAnyOfItsNotes)
{
    TMidiBench bench(2);
    CMidiNote* pFirst = bench.AddNote(0, 60, 240);
    CMidiNote* pSecond = bench.AddNote(240, 60, 240);
    pFirst->SetTieNext(pSecond);
    ASSERT_EQ(pFirst->GetTiedDuration(0), 480);
    pSecond->SetRangeSelected();
    ScaleNotesInPart(&bench.transaction, bench.pPart, 0.5, 0.5);
    EXPECT_EQ(pFirst->GetTiedDuration(0), 240);
    EXPECT_EQ(pFirst->GetVelocity(), 50) << "scaled once, not once per piece";
}

TEST(MidiNoteScalingTest, UnselectedDrumAndOtherEventsKeepTheirValues)
{
    TMidiBench bench(2);
    CMidiNote* pSelected = bench.AddNote(0, 60, 120);
    CMidiNote* pUnselected = bench.AddNote(120, 62, 120);
    // Selected like the note below, so its value staying at 100 shows that selection alone does
    // not get a control event scaled.
    auto* pControl = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 100);
    bench.pTrack->MoveEventTo(pControl, 60, false);
    pSelected->SetRangeSelected();
    pControl->SetRangeSelected();

    // An automatic drum track is not editable: its selected notes stay.
    auto* pDrums = new CMidiTrack(bench.midi->NextObjectId(), bench.pPart, false);
    bench.pPart->AppendTrack(pDrums);
    pDrums->SetEditable(false);
    // The track owns the note once placed; until then the test does.
    auto pDrumOwner = std::make_unique<CMidiNote>(bench.midi->NextObjectId(), 36, 100, 0, 120);
    // The raw pointer stays good whether or not the move succeeds, because release gives up
    // ownership without deleting.
    CMidiNote* pDrum = pDrumOwner.get();
    if (pDrums->MoveEventTo(pDrum, 0, false))
        pDrumOwner.release();
    // Selected on purpose: only the track's editable flag can now keep this note at its values.
    pDrum->SetRangeSelected();

    // The selected note doubles to 240 ticks and so runs past the start of the unselected one at
    // 120. That one has another key and keeps its length.
    ScaleNotesInPart(&bench.transaction, bench.pPart, 0.5, 2.0);
    EXPECT_EQ(pSelected->GetVelocity(), 50);
    EXPECT_EQ(pSelected->GetTiedDuration(0), 240);
    EXPECT_EQ(pUnselected->GetVelocity(), 100);
    EXPECT_EQ(pUnselected->GetTiedDuration(0), 120);
    EXPECT_EQ(pDrum->GetVelocity(), 100);
    EXPECT_EQ(pDrum->GetTiedDuration(0), 120);
    EXPECT_EQ(pControl->GetFirstValue(), 100);

    // Factors of one change nothing at all.
    ScaleNotesInMeasure(&bench.transaction, bench.Bar(0), 1.0, 1.0);
    EXPECT_EQ(pSelected->GetVelocity(), 50);
    EXPECT_EQ(pSelected->GetTiedDuration(0), 240);
}

} // namespace
} // namespace qm
