// Snapping notes to a grid: starts to the nearest grid line, durations by the rounding asked for,
// tie chains through their first note, and only the selection when asked.
#include "editing/undostack.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midisnap.h"
#include "midi/model/tests/midifixture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qm {
namespace {

using test::TMidiBench;

// (absolute tick, tied duration) of every note that starts a chain, in order.
std::vector<std::pair<int, long long>> SnapNotes(const TMidiBench& bench)
{
    // Holds one entry per chain, so a note tied over bar lines compares as a single start and
    // length, however many pieces it has.
    std::vector<std::pair<int, long long>> notes;
    for (CMidiMeasure* pMeasure = bench.pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            // Continuation pieces are skipped because the first note's tied duration already
            // covers them; counting them too would list one sounding note several times.
            if (pNote && !pNote->GetTiePrevious())
                notes.emplace_back(pNote->GetAbsTime(), pNote->GetTiedDuration(0));
        }
    }
    // Sorting by tick and then duration makes the comparison independent of how notes at the same
    // tick are ordered inside a measure.
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Each case places one note, snaps the track with 120 for both grid arguments and compares what is
// left. An empty expected list means the note was removed because its duration rounded to nothing.
TEST(MidiSnapTest, StartsGoToTheNearestLineAndDurationsRoundAsAsked)
{
    using S = TMidiSnapSettings;
    struct TCase
    {
        const char* pszName;
        // Applies to durations; starts go to the nearest line whatever it says. The next test
        // shows this, where a start of 410 goes back to 360 under ROUND_UP.
        int nRounding;
        long long start, duration;
        std::vector<std::pair<int, long long>> snapped;
    };
    const TCase cases[] = {
        { "an exact half rounds down", S::ROUND_NEAREST, 60, 120, { { 0, 120 } } },
        { "past the half rounds up", S::ROUND_NEAREST, 61, 120, { { 120, 120 } } },
        { "up: 121 becomes 240", S::ROUND_UP, 0, 121, { { 0, 240 } } },
        { "up: 120 stays", S::ROUND_UP, 0, 120, { { 0, 120 } } },
        { "nearest: 50 becomes nothing and the note goes", S::ROUND_NEAREST, 0, 50, {} },
        { "down: 239 becomes 120", S::ROUND_DOWN, 0, 239, { { 0, 120 } } },
        { "a start near the bar line moves into the next bar", S::ROUND_NEAREST, 470, 120, { { 480, 120 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case runs once with direct changes and once through a transaction, on a fresh
        // bench, since both routes must give the same notes.
        for (bool bTransaction : { false, true }) {
            TMidiBench bench;
            bench.AddNote(c.start, 60, int(c.duration));
            TMidiSnapSettings settings;
            settings.nRounding = c.nRounding;
            settings.pTransaction = bTransaction ? &bench.transaction : nullptr;
            SnapTrackNotes(settings, *bench.pTrack, 120, 120);
            EXPECT_EQ(SnapNotes(bench), c.snapped) << (bTransaction ? "with" : "without") << " a transaction";
        }
    }
}

TEST(MidiSnapTest, ATiedPairSnapsAsOneNoteAndTheSelectionAlone)
{
    TMidiBench bench;
    // 400 + 150 ticks across the bar line: one chain of 550.
    CMidiNote* pTied = bench.AddNote(410, 60, 10);
    // From 410 the bar line at 480 leaves 70 ticks for the first piece; the other 480 continue in
    // the next bar, up to 960.
    bench.pTrack->MoveNoteTo(pTied, 410, 550);
    ASSERT_NE(pTied->GetTieNext(), nullptr);
    CMidiNote* pOther = bench.AddNote(1000, 64, 100);
    pTied->SetRangeSelected();
    TMidiSnapSettings settings;
    settings.nRounding = TMidiSnapSettings::ROUND_UP;
    settings.bSelectedOnly = true;
    SnapPartNotes(settings, *bench.pPart, 120, 120);
    // 410 is 50 ticks from 360 and 70 from 480, so it goes back; 550 rounds up to 600. The
    // unselected note would have become 960 with 120 ticks had it been snapped.
    EXPECT_EQ(SnapNotes(bench), (std::vector<std::pair<int, long long>>({ { 360, 600 }, { 1000, 100 } })));
    EXPECT_EQ(pOther->GetAbsTime(), 1000) << "not selected, not moved";
}

TEST(MidiSnapTest, DirectNotesLeaveOnlyTheOtherEventsToTheTransaction)
{
    // A staff-linked track's notes follow its score, so they move outside the step that a view's
    // snap records; its other events move inside it, and undoing the step takes back only those.
    TMidiBench bench;
    CMidiNote* pNote = bench.AddNote(61, 60, 100);
    auto* pControl = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 90);
    bench.pTrack->MoveEventTo(pControl, 61, false);
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    TMidiSnapSettings settings;
    settings.nRounding = TMidiSnapSettings::ROUND_UP;
    settings.bNotesDirect = true;
    settings.pTransaction = &recording;
    // The group bounds what the snap records, so the stack count below can be checked for exactly
    // one step.
    recording.BeginGroup(44198);
    SnapTrackNotes(settings, *bench.pTrack, 120, 120);
    recording.EndGroup();
    EXPECT_EQ(pNote->GetAbsTime(), 120);
    EXPECT_EQ(pNote->GetTiedDuration(0), 120);
    EXPECT_EQ(pControl->GetAbsTime(), 120);
    // Undo needs this step; without it the checks after it would say nothing about what was
    // recorded.
    ASSERT_EQ(stack.GetUndoCount(), 1);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(pControl->GetAbsTime(), 61) << "the controller's move was part of the step";
    EXPECT_EQ(pNote->GetAbsTime(), 120) << "the note's was not";
}

TEST(MidiSnapTest, ScaledNoteValuesGiveTheSnapUnits)
{
    CMidi midi;
    // The third argument halves the value with each step up: 1 gives 960, 4 gives 120, 5 gives 60.
    EXPECT_EQ(midi.GetScaledNoteValueTicks(1, 1, 4, 0), 120);
    // Two dots add a half and a quarter of the value: 120 + 60 + 30 = 210.
    EXPECT_EQ(midi.GetScaledNoteValueTicks(1, 1, 4, 2), 210);
    // The first two arguments scale the value as a fraction: 60 * 2 / 3 = 40.
    EXPECT_EQ(midi.GetScaledNoteValueTicks(2, 3, 5, 0), 40) << "the eighth triplet";
    EXPECT_EQ(midi.GetScaledNoteValueTicks(1, 1, 1, 0), 960) << "the breve";
    // A zero denominator gives 0 ticks instead of a division by zero.
    EXPECT_EQ(midi.GetScaledNoteValueTicks(1, 0, 4, 0), 0);
}

} // namespace
} // namespace qm
