// Chunk list managers: collecting by kind, filtering by staff and event, score order.
#include "score/model/chunklistmanager.h"
#include "score/model/tests/measureeditfixtures.h"

#include <gtest/gtest.h>

#include <climits>

namespace qm::test {
namespace {

// Builds a small score on two staves and runs each list manager through it: collect by chunk type,
// narrow by staff or event, sort into score order, then read the ends or the vertical range.
TEST(ChunkListManagerTest, CollectFilterAndSort)
{
    CMeasureEditFixture f(2, 4);
    CVerticalEventChunk* pLate = f.AddEvent(f.Measure(2, 0), 3000);
    CStemChunk* pLateStem = f.AddStem(pLate, 0, 4, { 0x88004 });
    CVerticalEventChunk* pEarly = f.AddEvent(f.Measure(1, 0), 9000);
    CStemChunk* pFirst = f.AddStem(pEarly, 0, 4, { 0x88006, 0x88001, 0x88003 });
    CStemChunk* pSecond = f.AddStem(pEarly, 1, 4, { 0x88002 });
    CRestChunk* pRest = f.AddRest(f.AddEvent(f.Measure(1, 1), 100), 0, 4);

    // A note, a stem and a rest: two duration chunks, one stem, one note.
    const std::vector<CChunk*> mixed { pFirst->GetNotes().front(), pFirst, pRest };
    CDurationChunkListManager durations;
    CStemListManager stems;
    CNoteChunkListManager notes;
    // The stem counts twice across the managers, as a duration chunk and as a stem, while its note
    // is no duration.
    EXPECT_EQ(durations.Collect(mixed), 2);
    EXPECT_EQ(stems.Collect(mixed), 1);
    EXPECT_EQ(notes.Collect(mixed), 1);

    // Filtering keeps the selection's order; sorting is stable within one event.
    const std::vector<CChunk*> selection { pLateStem, pRest, pSecond, pFirst };
    CDurationChunkListManager byStaff;
    byStaff.Collect(selection);
    EXPECT_EQ(byStaff.FilterByStaff(f.Staff(0)), 3);
    EXPECT_EQ(byStaff.GetList(), (std::list<CChunk*> { pLateStem, pSecond, pFirst }));
    // Measure outranks position: the late stem sits at 3000 in measure 2, yet sorts behind the
    // stems at 9000 in measure 1.
    byStaff.Sort();
    EXPECT_EQ(byStaff.GetList(), (std::list<CChunk*> { pSecond, pFirst, pLateStem }));
    EXPECT_EQ(byStaff.GetFirst(), pSecond);
    EXPECT_EQ(byStaff.GetLast(), pLateStem);

    // Notes of a chord sort by step.
    CNoteChunkListManager chord;
    // Handed over in reverse and with the other voice's note last, so the sort has work to do.
    std::vector<CChunk*> heads(pFirst->GetNotes().rbegin(), pFirst->GetNotes().rend());
    heads.push_back(pSecond->GetNotes().front());
    chord.Collect(heads);
    EXPECT_EQ(chord.FilterByEvent(pEarly), 4);
    chord.Sort();
    int nLowest = 0;
    int nHighest = 0;
    chord.GetStepRange(&nLowest, &nHighest);
    // The lowest int lets the first note pass the comparison.
    int nPrevious = INT_MIN;
    for (CChunk* pChunk : chord.GetList()) {
        const int nStep = dynamic_cast<CNoteChunk*>(pChunk)->GetStep();
        EXPECT_LE(nPrevious, nStep);
        nPrevious = nStep;
    }
    // The range comes back without the masked bits: 0x88001 becomes 0x8001 and 0x88006 becomes
    // 0x8006.
    EXPECT_EQ(nLowest, 0x88001 & ~0x2F0000);
    EXPECT_EQ(nHighest, 0x88006 & ~0x2F0000);

    CVeListManager events;
    // The stem is dropped here, although its event is in the list.
    EXPECT_EQ(events.Collect({ pLate, pEarly, pFirst }), 2);
    events.Sort();
    EXPECT_EQ(events.GetFirst(), pEarly);
    // Larger values lie higher, so the top is a maximum and the bottom a minimum.
    EXPECT_EQ(events.GetHighestTop(), std::max(pLate->GetTop(), pEarly->GetTop()));
    EXPECT_EQ(events.GetLowestBottom(), std::min(pLate->GetBottom(), pEarly->GetBottom()));
    CStemListManager stemRange;
    stemRange.Collect({ pLateStem, pFirst });
    // Stems answer with the extent of the events they hang on.
    EXPECT_EQ(stemRange.GetLowestBottom(), std::min(pLate->GetBottom(), pEarly->GetBottom()));
    EXPECT_EQ(stemRange.GetHighestTop(), std::max(pLate->GetTop(), pEarly->GetTop()));
    // Events are filtered by the staff of their own measure.
    CVeListManager lowerEvents;
    lowerEvents.Collect({ pLate, pRest->GetVerticalEvent(), pEarly });
    EXPECT_EQ(lowerEvents.FilterByStaff(f.Staff(1)), 1);
    EXPECT_EQ(lowerEvents.GetFirst(), pRest->GetVerticalEvent());

    // Empty lists.
    CStemListManager none;
    EXPECT_EQ(none.GetLowestBottom(), INT_MAX);
    EXPECT_EQ(none.GetHighestTop(), 0);
    CNoteChunkListManager noNotes;
    // Both variables still hold the chord's range, so the call must overwrite them even without
    // notes.
    noNotes.GetStepRange(&nLowest, &nHighest);
    EXPECT_EQ(nLowest, INT_MAX);
    EXPECT_EQ(nHighest, 0);
}

} // namespace
} // namespace qm::test
