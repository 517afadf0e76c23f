// The equal-time order of a measure: the fixed cases, and a property check that ordered insertion
// and stable sorting agree on random sets of events at one tick.
#include "midi/model/midichannelevents.h"
#include "midi/model/midieventorder.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/tests/midifixture.h"
#include "score/model/staff.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scorefixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace qm {
namespace {

using test::TMidiBench;

// The kinds of events that meet at one tick.
enum EKind {
    NOTE_END,
    PROGRAM,
    SUSTAIN_ON,
    SUSTAIN_OFF,
    NOTE_ON,
    END_OF_TRACK,
    VOLUME,
    META_TEXT,
    // Modulus for drawing random kinds, so it stays last. A kind added above also needs a case in
    // MakeEvent, or it falls into the default and becomes a track name event.
    KIND_COUNT
};

// Returns a new event that the caller has to hand on: the tests pass it to a measure or keep it in
// a unique_ptr. The two sustains differ in the value of controller 64, 127 or 0, and the note has
// a length of 10. META_TEXT is served by the default case.
CMidiTrackEvent* MakeEvent(int nKind, int nId)
{
    switch (nKind) {
    case NOTE_END:
        return new CMidiTrackEvent(nId, MIDI_NOTE_OFF);
    case PROGRAM:
        return new CMidiProgramChange(nId, 3);
    case SUSTAIN_ON:
        return new CMidiControlEvent(nId, 64, 127);
    case SUSTAIN_OFF:
        return new CMidiControlEvent(nId, 64, 0);
    case NOTE_ON:
        return new CMidiNote(nId, 60, 90, 0, 10);
    case END_OF_TRACK:
        return new CMidiMetaEvent(nId, META_END_OF_TRACK);
    case VOLUME:
        return new CMidiControlEvent(nId, 7, 50);
    default:
        return new CMidiMetaEvent(nId, META_TRACK_NAME);
    }
}

// Lists the ids in the order the measure holds its events. Duration end events are skipped, so the
// result can be compared with the ids a test handed out itself.
std::vector<int> IdsOf(const CMidiMeasure& measure)
{
    std::vector<int> ids;
    for (const CMidiTrackEvent* pEvent : measure.GetEvents()) {
        if (!dynamic_cast<const CMidiDurationEndEvent*>(pEvent))
            ids.push_back(pEvent->GetObjectId());
    }
    return ids;
}

TEST(MidiEventOrderTest, EventsAtOneTickFollowTheEqualTimeRule)
{
    // In the first case the sustain-on is id 3 and the sustain-off id 4, and 4 comes out first
    // because value 0 sorts before 127. In the fifth, note-on 1 and volume 2 count as equal and
    // keep their order, program 3 moves ahead of both and end of track 4 stays last. In the last,
    // both sustains pass the volume and the note, giving 4, 2, 1, 3.
    const struct
    {
        const char* pszName;
        std::vector<int> kinds; // added in this order, ids 1, 2, ...
        std::vector<int> expected; // ids in the measure
    } kCases[] = {
        { "NoteEndProgramSustainNoteOnEndOfTrack",
            { NOTE_END, PROGRAM, SUSTAIN_ON, SUSTAIN_OFF, NOTE_ON, END_OF_TRACK }, { 1, 2, 4, 3, 5, 6 } },
        { "ProgramBeforeNoteEndStaysFirst", { PROGRAM, NOTE_END }, { 1, 2 } },
        { "TwoProgramChangesKeepTheirOrder", { PROGRAM, PROGRAM }, { 1, 2 } },
        { "TwoEndsOfTrackKeepTheirOrder", { END_OF_TRACK, END_OF_TRACK }, { 1, 2 } },
        { "NoteOnControlProgramEndOfTrack", { NOTE_ON, VOLUME, PROGRAM, END_OF_TRACK }, { 3, 1, 2, 4 } },
        { "SustainsByValue", { SUSTAIN_ON, SUSTAIN_OFF }, { 2, 1 } },
        { "SustainOrdersOnlyAgainstSustain", { VOLUME, SUSTAIN_ON, NOTE_ON, SUSTAIN_OFF }, { 4, 2, 1, 3 } },
    };
    for (const auto& c : kCases) {
        CMidiMeasure measure;
        int nId = 0;
        for (int nKind : c.kinds)
            measure.AddEvent(MakeEvent(nKind, ++nId));
        EXPECT_EQ(IdsOf(measure), c.expected) << c.pszName;
    }
}

TEST(MidiEventOrderTest, TheWrittenOrderLeavesSustainsInInsertionOrder)
{
    CMidiMeasure measure;
    measure.AddEvent(MakeEvent(SUSTAIN_ON, 1));
    measure.AddEvent(MakeEvent(SUSTAIN_OFF, 2));
    EXPECT_EQ(IdsOf(measure), (std::vector<int> { 2, 1 }));
    // Insertion has already put the sustain-off, id 2, first. This sort sees the two as equal, and
    // being stable it leaves 2, 1 alone.
    measure.SortEvents(1);
    EXPECT_EQ(IdsOf(measure), (std::vector<int> { 2, 1 })) << "stable: the sustains stay as they were";
    // False both ways round means the two are equivalent in the written order, whereas
    // MidiMeasureOrder tells them apart by value.
    EXPECT_FALSE(MidiMeasureOrderWritten(measure.GetEvents()[0], measure.GetEvents()[1]));
    EXPECT_FALSE(MidiMeasureOrderWritten(measure.GetEvents()[1], measure.GetEvents()[0]));
}

TEST(MidiEventOrderTest, MeasuresOfOneSystemSortWithTheHigherTrackFirst)
{
    TMidiBench bench(1);
    const CMidiSystem* pSystem = bench.pPart->GetFirstSystem();
    EXPECT_TRUE(MidiMeasureRenderOrder(pSystem->GetMeasure(1), pSystem->GetMeasure(0)));
    EXPECT_FALSE(MidiMeasureRenderOrder(pSystem->GetMeasure(0), pSystem->GetMeasure(1)));
    EXPECT_TRUE(MidiGroupEventOrder(bench.AddNote(5), nullptr)) << "a null event never comes first";
}

TEST(MidiEventOrderTest, InsertionAndStableSortAgreeOnRandomSets)
{
    // A fixed seed, so a failing set number names the same set on the next run.
    std::mt19937 random(68);
    for (int nSet = 0; nSet < 10000; ++nSet) {
        const int nCount = 1 + int(random() % 12);
        CMidiMeasure measure;
        // Twin events with the same kinds and ids as those in the measure. This vector owns them,
        // while the sorted one below holds plain pointers into it, so loose has to outlive its
        // use.
        std::vector<std::unique_ptr<CMidiTrackEvent>> loose;
        std::vector<CMidiTrackEvent*> sorted;
        for (int i = 0; i < nCount; ++i) {
            const int nKind = int(random() % KIND_COUNT);
            measure.AddEvent(MakeEvent(nKind, i + 1));
            loose.emplace_back(MakeEvent(nKind, i + 1));
            sorted.push_back(loose.back().get());
        }
        // Stability matters here: events that compare equal must stay in the order they were
        // created, which is also what AddEvent promises by inserting behind its equals.
        std::stable_sort(sorted.begin(), sorted.end(), MidiMeasureOrder);
        std::vector<int> expected;
        for (const CMidiTrackEvent* pEvent : sorted)
            expected.push_back(pEvent->GetObjectId());
        ASSERT_EQ(IdsOf(measure), expected) << "set " << nSet;
        // Irreflexive, transitive, and equivalence transitive too (a strict weak ordering).
        for (const CMidiTrackEvent* a : sorted) {
            ASSERT_FALSE(MidiMeasureOrder(a, a));
            for (const CMidiTrackEvent* b : sorted) {
                for (const CMidiTrackEvent* c : sorted) {
                    if (MidiMeasureOrder(a, b) && MidiMeasureOrder(b, c)) {
                        ASSERT_TRUE(MidiMeasureOrder(a, c));
                    }
                    // Equivalent means neither sorts before the other. If a equalled b and b
                    // equalled c while a sorted before c, the outcome would depend on the order of
                    // insertion and the sort's precondition would be broken.
                    const bool bEquivalentAB = !MidiMeasureOrder(a, b) && !MidiMeasureOrder(b, a);
                    const bool bEquivalentBC = !MidiMeasureOrder(b, c) && !MidiMeasureOrder(c, b);
                    if (bEquivalentAB && bEquivalentBC) {
                        ASSERT_FALSE(MidiMeasureOrder(a, c) || MidiMeasureOrder(c, a));
                    }
                }
            }
        }
    }
}

TEST(MidiEventOrderTest, AMeasureOfManyEventsInsertsInOrder)
{
    // Ten thousand events in one bar: each goes to its place without re-sorting the bar.
    CMidiMeasure measure;
    std::mt19937 random(3);
    for (int i = 0; i < 10000; ++i) {
        auto* pEvent = MakeEvent(int(random() % KIND_COUNT), i + 1);
        // The time is set before the event is added, since AddEvent picks the place by it. With
        // 480 possible ticks for 10000 events, many share one.
        pEvent->SetTimes(int(random() % 480), 0);
        measure.AddEvent(pEvent);
    }
    // Passes as long as no event sorts before its left neighbour. The order among equals is not
    // looked at here; the random sets above cover that.
    EXPECT_TRUE(std::is_sorted(measure.GetEvents().begin(), measure.GetEvents().end(), MidiMeasureOrder));
}

TEST(MidiEventOrderTest, BoundInstrumentsComeFirst)
{
    // Neither instrument has a staff, so the port decides: free2 comes first although its channel
    // is 9, because free1 was moved to port 1.
    CMidiInstrument free1(1, nullptr);
    CMidiInstrument free2(2, nullptr);
    free1.SetPort(1);
    free2.SetChannel(9);
    EXPECT_TRUE(MidiInstrumentOrder(&free2, &free1)) << "port first, then channel";
    EXPECT_FALSE(MidiInstrumentOrder(&free1, &free2));

    // Bound: by part, then staff in the part, then voice slot on one staff; unbound after all.
    test::CMeasureEditFixture fixture(2, 1);
    CPart* pSecondPart = test::AddFixturePart(*fixture.pScore, 1, 1);
    CStaff* pOtherPartStaff = pSecondPart->GetSystemManager()->GetStaff(0);
    // Declared after the fixture, so these instruments are destroyed while the fixture they are
    // bound into still exists.
    CMidiInstrument lowerStaffSlot0(3, nullptr);
    CMidiInstrument upperStaffSlot2(4, nullptr);
    CMidiInstrument upperStaffSlot0(5, nullptr);
    CMidiInstrument secondPart(6, nullptr);
    lowerStaffSlot0.SetStaff(fixture.Staff(1), 0);
    upperStaffSlot2.SetStaff(fixture.Staff(0), 2);
    upperStaffSlot0.SetStaff(fixture.Staff(0), 0);
    secondPart.SetStaff(pOtherPartStaff, 0);
    secondPart.SetPort(0);
    // Starts out mixed, with an unbound instrument in front and the two slots of the upper staff
    // reversed, so a sort that did nothing would fail.
    std::vector<CMidiInstrument*> list { &free1, &secondPart, &free2, &lowerStaffSlot0, &upperStaffSlot2,
        &upperStaffSlot0 };
    std::stable_sort(list.begin(), list.end(), MidiInstrumentOrder);
    // Upper staff slots 0 and 2, then the lower staff, then the second part, and last the unbound
    // two by port.
    const std::vector<CMidiInstrument*> expected { &upperStaffSlot0, &upperStaffSlot2, &lowerStaffSlot0,
        &secondPart, &free2, &free1 };
    EXPECT_EQ(list, expected);
}

TEST(MidiEventOrderTest, GroupAndPitchOrdersRankTheSystemBeforeTheTick)
{
    TMidiBench bench(2);
    // Start of the second system: a note 10 ticks earlier still belongs to the first system, a
    // note exactly here to the second.
    const long long secondSystem = bench.pPart->GetSystem(1)->GetStartTime();
    CMidiNote* pLateFirstSystem = bench.AddNote(secondSystem - 10, 64);
    CMidiNote* pSecondSystem = bench.AddNote(secondSystem, 60);
    CMidiNote* pEarlyHigh = bench.AddNote(0, 72);
    EXPECT_TRUE(MidiGroupEventOrder(pLateFirstSystem, pSecondSystem));
    EXPECT_TRUE(MidiGroupEventOrder(pEarlyHigh, pLateFirstSystem));
    // A null event sorts before nothing, not even another null, which keeps the comparison
    // irreflexive.
    EXPECT_FALSE(MidiGroupEventOrder(nullptr, pEarlyHigh));
    EXPECT_FALSE(MidiGroupEventOrder(nullptr, nullptr));
    // Keys 60, 64 and 72 lie at falling ticks, so sorting by time would give the reverse of what
    // these two lines expect.
    EXPECT_TRUE(MidiPitchOrder(pSecondSystem, pLateFirstSystem)) << "the lower key first";
    EXPECT_TRUE(MidiPitchOrder(pLateFirstSystem, pEarlyHigh));
}

} // namespace
} // namespace qm
