// Located staves: the ordered stem list, staff queries, and the page's stave slots.
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

// A page with one stave over a level staff with lines at rows 100 .. 140, spacing 10. The tests
// fill the stem list by hand and query the stave, with no image behind it.
struct StaveFixture
{
    StaveFixture()
        : trace(test::MakeStaffTrace(100, 10, 100, 900))
        , page(nullptr, nullptr, nullptr)
    {
        // The page hands out the stave by plain pointer, so stave is valid only while page keeps
        // that slot. The trace is passed by address; declared first, it is built before the page
        // and destroyed after it.
        stave = page.GetOrCreateStave(0);
        stave->Params().Setup(&trace, nullptr, 12, 13, 3);
    }
    // Stems added in order with these left edges (each 2 wide, rows 60..140).
    void AddStems(const std::vector<int>& lefts)
    {
        // Each stem goes in at the current count, so the list keeps the order given and nothing is
        // sorted. Tests that rely on decreasing left edges must pass them that way.
        for (int left : lefts) {
            CLocStem stem(&page, true);
            test::SetStemRect(stem, left, 60, left + 2, 140);
            stave->InsertStemAt(stave->GetStemCount(), stem);
        }
    }
    std::vector<int> Lefts()
    {
        std::vector<int> lefts;
        for (int k = 0; k < stave->GetStemCount(); ++k)
            lefts.push_back(stave->GetStem(k).m_stem.left);
        return lefts;
    }

    TStaffTrace trace;
    CLocPage page;
    CLocStave* stave;
};

TEST(LocStave, StemAccessIsBoundedByTheRecordsNotTheCount)
{
    StaveFixture f;
    // Three stems, yet index 255 is readable: GetStem accepts 0 .. 255 whatever the count, and
    // records behind the count hold reset values.
    f.AddStems({ 90, 50, 20 });
    EXPECT_EQ(f.stave->GetStem(255).m_nNotes, 0);
    EXPECT_EQ(f.stave->GetStem(255).m_pPage, &f.page);
    // Every record behind the count is owned by the page down to its end segments and notes.
    CLocStem& last = f.stave->GetStem(255);
    EXPECT_EQ(last.EndSegmentAt(0).m_pPage, &f.page);
    EXPECT_EQ(last.EndSegmentAt(1).m_pPage, &f.page);
    EXPECT_EQ(last.GetNote(15).pPage, &f.page);
    // A reset record is not all zero: these two fields start at 1.
    EXPECT_EQ(last.m_nFilled, 1) << "reset";
    EXPECT_EQ(last.m_nFlagKind, 1);
    EXPECT_THROW(f.stave->GetStem(256), CLocExc_BadNumStem);
    EXPECT_THROW(f.stave->GetStem(-1), CLocExc_BadNumStem);
}

TEST(LocStave, SortedInsertKeepsDecreasingLeftEdges)
{
    StaveFixture f;
    f.AddStems({ 90, 50, 20 });
    CLocStem stem(&f.page, true);
    test::SetStemRect(stem, 50, 0, 52, 30);
    stem.m_nValid = 1;
    f.stave->AddStemSorted(stem);
    // The list runs from right to left. The new 50 goes between the old 50 and 20, at index 2; its
    // top of 0 tells it from the old one, whose top is 60.
    EXPECT_EQ(f.Lefts(), (std::vector<int> { 90, 50, 50, 20 }));
    // After the existing stem of an equal edge.
    EXPECT_EQ(f.stave->GetStem(2).m_stem.top, 0);
    EXPECT_EQ(f.stave->GetStem(2).m_nSpare, 1);
    // The caller's stem reads 1 as well as the stored record, though the test itself never sets
    // m_nSpare.
    EXPECT_EQ(stem.m_nSpare, 1);
    test::SetStemRect(stem, 100, 0, 102, 30);
    f.stave->AddStemSorted(stem);
    test::SetStemRect(stem, 5, 0, 7, 30);
    f.stave->AddStemSorted(stem);
    EXPECT_EQ(f.Lefts(), (std::vector<int> { 100, 90, 50, 50, 20, 5 }));
}

TEST(LocStave, InsertAndRemoveCheckTheirIndices)
{
    StaveFixture f;
    f.AddStems({ 90, 50 });
    CLocStem stem(&f.page, true);
    test::SetStemRect(stem, 10, 0, 12, 30);
    // With two stems, 0 .. 2 are valid insert positions. A refused insert leaves the list as it
    // was.
    EXPECT_THROW(f.stave->InsertStemAt(3, stem), CLocExc_BadNumStem);
    EXPECT_THROW(f.stave->InsertStemAt(-1, stem), CLocExc_BadNumStem);
    EXPECT_EQ(f.stave->GetStemCount(), 2);
    f.stave->InsertStemAt(2, stem); // the count itself appends
    f.stave->InsertStemAt(0, stem);
    // InsertStemAt puts the stem where it is told, even if that breaks the decreasing order: 10
    // now stands before 90.
    EXPECT_EQ(f.Lefts(), (std::vector<int> { 10, 90, 50, 10 }));
    // Removal needs an existing stem, so the count itself (4), valid for an insert, is refused
    // here.
    EXPECT_THROW(f.stave->RemoveStem(4), CLocExc_BadNumStem);
    f.stave->RemoveStem(0);
    EXPECT_EQ(f.Lefts(), (std::vector<int> { 90, 50, 10 }));
    // Three stems remain after the shift down, and the vacated record at index 3 is reset rather
    // than left as a duplicate of the last stem.
    EXPECT_TRUE(f.stave->GetStem(3).m_stem.IsRectNull());

    StaveFixture single;
    single.AddStems({ 40 });
    // The note shows that removing the only stem clears its notes too, not just its rectangle.
    single.stave->GetStem(0).AddNote(130, CRect(30, 30, 40, 38));
    single.stave->RemoveStem(0);
    EXPECT_EQ(single.stave->GetStemCount(), 0);
    EXPECT_EQ(single.stave->GetStem(0).m_nNotes, 0);
    EXPECT_TRUE(single.stave->GetStem(0).m_stem.IsRectNull());
}

TEST(LocStave, AFullStaveRefusesFurtherStems)
{
    StaveFixture f;
    CLocStem stem(&f.page, true);
    for (int k = 0; k < CLocStave::kMaxStems; ++k) {
        test::SetStemRect(stem, 1000 - k, 0, 1002 - k, 30);
        f.stave->InsertStemAt(k, stem);
    }
    EXPECT_EQ(f.stave->GetStemCount(), 256);
    // The index check lets 255 through; no 257th record exists.
    EXPECT_THROW(f.stave->InsertStemAt(255, stem), CLocExc_NoEmptyStem);
    EXPECT_EQ(f.stave->GetStem(255).m_stem.left, 1000 - 255);
    // Where InsertStemAt throws, the sorted insert gives up silently. Its limit is also one lower:
    // it adds nothing at 255 stems, while InsertStemAt fills the 256th record.
    f.stave->AddStemSorted(stem);
    EXPECT_EQ(f.stave->GetStemCount(), 256);
    f.stave->RemoveStem(0);
    f.stave->AddStemSorted(stem); // 255 stems: still ignored
    EXPECT_EQ(f.stave->GetStemCount(), 255);
}

TEST(LocStave, FindNoteAtLooksOnlyAtNearStemsToTheRight)
{
    StaveFixture f; // lines 100 .. 140, spacing 10: row 120 is position 132
    f.AddStems({ 400, 300 });
    // Fills a note record directly and raises the count. The head union is set by hand because the
    // search measures its reach from the heads, not from the stem's edge.
    const auto putNote = [&](int k, int position, const CRect& head, const CRect& heads) {
        CLocStem& stem = f.stave->GetStem(k);
        stem.GetNote(stem.m_nNotes++).Set(position, head);
        stem.m_headUnion = heads;
    };
    putNote(0, 132, CRect(390, 116, 400, 124), CRect(390, 60, 402, 140));
    putNote(1, 132, CRect(290, 116, 300, 124), CRect(290, 60, 302, 140));
    struct Case
    {
        CPoint at;
        int headLeft; // -1: none
    };
    const Case cases[] = {
        { { 280, 120 }, 290 }, // the nearest stem to the right
        { { 365, 120 }, 390 }, // 25 from the heads of the stem at 400
        { { 350, 120 }, -1 }, // 40 from them: beyond three spacings
        { { 280, 110 }, -1 }, // another position
        { { 410, 120 }, -1 }, // no stem to the right
    };
    for (const Case& c : cases) {
        const TLocNote* pNote = f.stave->FindNoteAt(c.at);
        EXPECT_EQ(pNote ? int(pNote->head.left) : -1, c.headLeft) << c.at.x << "," << c.at.y;
    }

    // The nearest stem to the right (heads from 340) is beyond three spacings; the next one's
    // heads reach left to 325 and match, but the search has ended.
    StaveFixture g;
    g.AddStems({ 360, 340 });
    g.stave->GetStem(0).GetNote(g.stave->GetStem(0).m_nNotes++).Set(132, CRect(325, 116, 335, 124));
    g.stave->GetStem(0).m_headUnion = CRect(325, 60, 362, 140);
    g.stave->GetStem(1).m_headUnion = CRect(340, 60, 342, 140);
    EXPECT_EQ(g.stave->FindNoteAt(CPoint(300, 120)), nullptr);
    // From 312 the stem at 340 is 28 away, within the reach of 30, so the search goes on past it,
    // as it has no notes, and finds the head at 325. From 300 it is 40 away and ends the search.
    EXPECT_NE(g.stave->FindNoteAt(CPoint(312, 120)), nullptr);
}

TEST(LocStave, StaffQueries)
{
    StaveFixture f; // lines 100 .. 140, samples at 100 and 900
    // The point is a pair of rows, not a place: x is the top line and y the bottom line at column
    // 500.
    EXPECT_EQ(f.stave->GetStaffSpan(500), CPoint(100, 140));
    // The margin of 2 widens the staff to rows 98 .. 142, both allowed. The rectangle's columns 10
    // .. 20 lie left of the first sample at 100 and do not matter.
    EXPECT_TRUE(f.stave->IsWithinStaff(CRect(10, 98, 20, 142), 2));
    EXPECT_FALSE(f.stave->IsWithinStaff(CRect(10, 97, 20, 142), 2));
    struct Case
    {
        TRectXYWH rect;
        bool intersects;
        int distance;
    };
    // Right and bottom edges are exclusive: rows 80 .. 99 miss the top line at 100 by 1, and one
    // more row touches it. The distance is vertical only, so a rectangle beside the staff's ends
    // gives 0 without intersecting; 0 alone does not mean contact.
    const Case cases[] = {
        { { 200, 120, 10, 10 }, true, 0 },
        { { 90, 120, 10, 10 }, false, 0 }, // ends exactly at the first sample
        { { 90, 120, 11, 10 }, true, 0 },
        { { 900, 120, 10, 10 }, true, 0 }, // starts at the last sample
        { { 901, 120, 10, 10 }, false, 0 },
        { { 200, 80, 10, 20 }, false, 1 }, // ends just above the top line
        { { 200, 80, 10, 21 }, true, 0 },
        { { 200, 140, 10, 5 }, true, 0 },
        { { 200, 141, 10, 5 }, false, 1 },
        { { 200, 150, 10, 5 }, false, 10 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.stave->IntersectsRect(c.rect), c.intersects) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(f.stave->StaffDistance(c.rect), c.distance) << c.rect.x << "," << c.rect.y;
    }
}

TEST(LocStave, MedianStemWidthAndFermataHits)
{
    StaveFixture f;
    // With no stems the width becomes 0.
    f.stave->MedianStemWidth();
    EXPECT_EQ(f.stave->Params().stemWidth, 0);
    f.AddStems({ 90, 50, 20 });
    f.stave->GetStem(0).m_stem.right = 95; // widths 5, 2, 2
    f.stave->GetStem(1).m_stem.right = 54; // 4
    f.stave->MedianStemWidth();
    // Sorted, the widths are 2, 4, 5, and the middle one is taken; the mean would be below 4.
    EXPECT_EQ(f.stave->Params().stemWidth, 4);

    CLocStem& stem = f.stave->GetStem(1);
    stem.m_nArticulationFlags = CLocStem::ART_FERMATA_BELOW;
    stem.ArticulationRect(3) = CRect(100, 200, 120, 210); // grown: 90..130, 195..215
    EXPECT_TRUE(f.stave->HitsArticulation(CPoint(90, 195), CPoint(129, 214)));
    // Both points must lie inside the grown rectangle, whose right edge 130 is exclusive. In the
    // next check the second point is inside, but 89 is left of the first column.
    EXPECT_FALSE(f.stave->HitsArticulation(CPoint(90, 195), CPoint(130, 214)));
    EXPECT_FALSE(f.stave->HitsArticulation(CPoint(89, 200), CPoint(100, 200)));
    // The flag selects the slot: slot 3 still holds its rectangle around this point, but it is not
    // looked at.
    stem.m_nArticulationFlags = CLocStem::ART_FERMATA_ABOVE; // slot 2 is empty
    EXPECT_FALSE(f.stave->HitsArticulation(CPoint(100, 205), CPoint(101, 205)));
}

struct SystemsBuilder : CPageScoreBuilder
{
    std::vector<int> staves;
    int GetSystemCount() const override { return int(staves.size()); }
    int GetSystemStaffCount(int i) const override { return staves[std::size_t(i)]; }
};

TEST(LocPage, StaveSlotsAndSystems)
{
    CLocPage page(nullptr, nullptr, nullptr);
    EXPECT_THROW(page.GetOrCreateStave(64), CLocExc_BadNumStave);
    EXPECT_THROW(page.GetStave(-1), CLocExc_BadNumStave);
    // An empty slot within range gives null, while an index out of range throws.
    EXPECT_EQ(page.GetStave(2), nullptr);
    page.GetOrCreateStave(0);
    page.GetOrCreateStave(2);
    EXPECT_EQ(page.GetStaveCount(), 1); // up to the first empty slot
    // Unlike GetStave, this throws for an empty slot too, since there is no stave to take a stem
    // from.
    EXPECT_THROW(page.GetStaveStem(1, 0), CLocExc_BadNumStave);
    EXPECT_THROW(page.GetStaveStem(0, 256), CLocExc_BadNumStem);
    // The same record by address, not a copy, and reachable although this stave has no stems.
    EXPECT_EQ(page.GetStaveStem(2, 3), &page.GetStave(2)->GetStem(3));

    SystemsBuilder builder;
    builder.staves = { 2, 3 };
    page.SetScoreBuilder(&builder);
    EXPECT_EQ(page.GetStave(0)->GetSystemIndex(), 0);
    // Systems are counted by slot number, empty slots included: with 2 and 3 staves, slots 0 .. 1
    // belong to system 0 and 2 .. 4 to system 1. Slot 5 lies past the last system and gets -1.
    EXPECT_EQ(page.GetStave(2)->GetSystemIndex(), 1);
    EXPECT_EQ(page.GetOrCreateStave(5)->GetSystemIndex(), -1);
    page.Reset();
    EXPECT_EQ(page.GetStaveCount(), 0);
}

} // namespace
} // namespace qm
