// Located beams: the line's geometry and the stem list.
#include "recognition/classify/symbolcodes.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace qm {
namespace {

TEST(LocBeamLine, RowsAlongTheLineTruncateAfterAddingAHalf)
{
    TLocBeamLine line;
    line.FromSegment(prodigy::TLocSegment(10, 50, 14, 48, 4), nullptr);
    EXPECT_EQ(line.m_dSlope, -0.5);
    struct Case
    {
        int x;
        int y;
    };
    // -0.5 + 0.5 = 0; -1.5 + 0.5 = -1 (toward zero); +0.5 + 0.5 = 1.
    const Case cases[] = { { 10, 50 }, { 11, 50 }, { 12, 50 }, { 13, 49 }, { 9, 51 }, { 8, 51 } };
    // The cast truncates, it does not round down: at x = 12 the offset is -1 + 0.5 = -0.5, which
    // becomes 0 and keeps row 50, where rounding down would give 49.
    for (const Case& c : cases)
        EXPECT_EQ(line.YAt(c.x), c.y) << c.x;
    EXPECT_EQ(LineYAt(13, CPoint(10, 50), -0.5), 49);
    // The line is at row 49 in column 13 and the point at row 45, hence 4. The distance is
    // measured along the column, not at right angles to the line.
    EXPECT_EQ(LineDistance(CPoint(13, 45), CPoint(10, 50), -0.5), 4);

    // A segment that is vertical or runs right to left gets slope 0 instead of a quotient, which
    // also avoids dividing by a zero width. The line still counts as valid, with one line.
    for (const prodigy::TLocSegment& s :
        { prodigy::TLocSegment(10, 50, 10, 80, 3), prodigy::TLocSegment(20, 50, 10, 60, 3) }) {
        line.FromSegment(s, nullptr);
        EXPECT_EQ(line.m_dSlope, 0.0);
        EXPECT_EQ(line.m_nValid, 1);
        EXPECT_EQ(line.m_nLineCount, 1);
    }
    line.SetEnds(10, 20);
    line.Clear();
    EXPECT_EQ(line.m_nValid, 0);
    EXPECT_EQ(line.m_end, CPoint(0, 0));
}

TEST(LocBeamLine, NormalizeAndSetEnds)
{
    TLocBeamLine line;
    line.FromSegment(prodigy::TLocSegment(40, 3, 10, 20, -5), nullptr);
    // The ends are swapped to run left to right, and a negative thickness is added to both rows
    // before its sign is dropped: 20 - 5 = 15 for the new start.
    line.Normalize();
    EXPECT_EQ(line.m_start, CPoint(10, 15));
    EXPECT_EQ(line.m_end, CPoint(40, 0)); // 3 - 5 clamped at 0
    EXPECT_EQ(line.m_nThickness, 5);

    line.FromSegment(prodigy::TLocSegment(0, 100, 100, 50, 4), nullptr);
    // The new rows are computed from the old start and slope -0.5, so both must be read before
    // either end is overwritten. For column 60 the offset is -30 + 0.5, truncated to -29, giving
    // 71.
    line.SetEnds(20, 60);
    EXPECT_EQ(line.m_start, CPoint(20, 91)); // 100 + trunc(-9.5)
    EXPECT_EQ(line.m_end, CPoint(60, 71));
    line.m_end.y = 61;
    // Changing an end directly leaves the slope stale until this call. It uses the moved ends: (61
    // - 91) / (60 - 20) = -0.75.
    line.UpdateSlope();
    EXPECT_DOUBLE_EQ(line.m_dSlope, -0.75);
}

TEST(LocBeamLine, RefitLineCount)
{
    struct Case
    {
        int valid, n, t, mean;
        int newCount, newThickness;
    };
    const Case cases[] = {
        { 1, 2, 5, 5, 2, 5 }, // fits
        { 1, 2, 9, 5, 3, 6 }, // a = 18 > 10 + 2: one more line, (18 + 1) / 3
        { 1, 3, 3, 6, 2, 5 }, // a = 9, 9 + 3 < 18: one fewer, (9 + 1) / 2
        { 1, 3, -3, 6, 2, 5 }, // the thickness's sign does not count
        { 1, 1, 9, 5, 1, 9 }, // a single line is left alone
        { 0, 2, 9, 5, 2, 9 },
        { 1, 2, 0, 5, 2, 0 },
    };
    // The total a = count * thickness is compared with count * mean, with a tolerance equal to the
    // count. One call changes the count by at most one here, then shares the total out again,
    // rounded by half the new count. An invalid line, a single line or a zero thickness is left as
    // it is.
    for (const Case& c : cases) {
        TLocStaveParams params;
        params.Clear();
        params.SetBeamThickness(c.mean);
        TLocBeamLine line;
        line.m_nValid = c.valid;
        line.m_nLineCount = c.n;
        line.m_nThickness = c.t;
        line.RefitLineCount(params);
        EXPECT_EQ(line.m_nLineCount, c.newCount) << c.n << " " << c.t;
        EXPECT_EQ(line.m_nThickness, c.newThickness) << c.n << " " << c.t;
    }
}

std::vector<std::pair<int, int>> Entries(const TLocBeam& beam)
{
    std::vector<std::pair<int, int>> entries;
    // The lower-end flag is left out, so tests using this list must check it separately.
    for (int k = 0; k < beam.m_nStems; ++k)
        entries.emplace_back(beam.GetStemEntry(k).nStave, beam.GetStemEntry(k).nStem);
    return entries;
}

TEST(LocBeam, StemListAddsRemovesAndSorts)
{
    TLocBeam beam;
    EXPECT_EQ(beam.m_aStems[5].nStave, -1);
    for (int k = 0; k < TLocBeam::kMaxStems; ++k)
        EXPECT_EQ(beam.AddStem(0, k, 0), k);
    // AddStem returns the index of the new entry, or -1 when the list is full; it does not throw.
    EXPECT_EQ(beam.AddStem(1, 1, 1), -1);
    EXPECT_EQ(beam.m_nStems, 32);
    EXPECT_THROW(beam.GetStemEntry(32), CLocExc_BadNumStem);
    EXPECT_THROW(beam.RemoveStem(-1), CLocExc_BadNumStem);
    // The later entries move down one place, so indexes held from before a removal no longer fit.
    // The freed last entry goes back to -1.
    beam.RemoveStem(0);
    EXPECT_EQ(beam.m_nStems, 31);
    EXPECT_EQ(beam.GetStemEntry(0).nStem, 1);
    EXPECT_EQ(beam.m_aStems[31].nStave, -1);
    EXPECT_EQ(beam.m_aStems[31].nStem, -1);

    TLocBeam sorted;
    sorted.AddStem(1, 4, 0);
    sorted.AddStem(0, 2, 1);
    sorted.AddStem(1, 7, 0);
    sorted.SortStems();
    // Staves ascend, but within stave 1 stem 7 comes before stem 4, so the order inside a stave is
    // not ascending.
    EXPECT_EQ(Entries(sorted), (std::vector<std::pair<int, int>> { { 0, 2 }, { 1, 7 }, { 1, 4 } }));
    EXPECT_EQ(sorted.GetStemEntry(0).nLowerEnd, 1);
    EXPECT_EQ(sorted.FindStem(1, 7, 0), 1);
    // FindStem compares the flag as well as the stave and stem, so the same stem with the other
    // flag is not found.
    EXPECT_EQ(sorted.FindStem(1, 7, 1), -1);

    TLocBeam other;
    other.AddStem(1, 7, 1);
    other.AddStem(2, 0, 1);
    // Duplicates are judged by stave and stem alone: (1, 7) is skipped although its flag differs,
    // and the flag already held stays. Only (2, 0) is added.
    sorted.AddStemsOf(other);
    EXPECT_EQ(Entries(sorted), (std::vector<std::pair<int, int>> { { 0, 2 }, { 1, 7 }, { 1, 4 }, { 2, 0 } }));
    int stave = 0, stem = 0, lower = 0;
    sorted.SetStem(3, 5, 6, 1);
    sorted.GetStem(3, stave, stem, lower);
    EXPECT_EQ(std::make_tuple(stave, stem, lower), std::make_tuple(5, 6, 1));
}

// A full list takes nothing more from another beam; the entries are read and changed by index only
// within the count; an entry's stem record is read through the page's staves; the line part of a
// beam copies as a whole.
TEST(LocBeam, FullListsIndexChecksStemRecordsAndTheLineCopy)
{
    TLocBeam full;
    for (int k = 0; k < TLocBeam::kMaxStems; ++k)
        full.AddStem(0, k, 0);
    TLocBeam other;
    other.AddStem(3, 3, 1);
    // The stem that does not fit is dropped without an exception, so a caller can learn of it only
    // by looking at the list.
    full.AddStemsOf(other);
    EXPECT_EQ(full.m_nStems, TLocBeam::kMaxStems);
    EXPECT_EQ(full.HasStem(3, 3), 0);

    TLocBeam beam;
    beam.AddStem(0, 0, 1);
    beam.AddStem(0, 1, 0);
    int stave = 0, stem = 0, lower = 0;
    EXPECT_THROW(beam.GetStem(2, stave, stem, lower), CLocExc_BadNumStem);
    EXPECT_THROW(beam.SetStem(2, 0, 0, 0), CLocExc_BadNumStem);
    EXPECT_THROW(beam.SetStem(-1, 0, 0, 0), CLocExc_BadNumStem);
    // The freed entry keeps the flag of the entry that was last.
    beam.RemoveStem(0);
    EXPECT_EQ(beam.m_aStems[1].nStave, -1);
    EXPECT_EQ(beam.m_aStems[1].nLowerEnd, 0);

    CLocPage page(nullptr, nullptr, nullptr);
    CLocStave* pStave = page.GetOrCreateStave(2);
    CLocStem record(&page, true);
    record.m_stem = CRect(100, 10, 103, 60);
    pStave->AddStemSorted(record);
    TLocBeam onPage(&page);
    // The entry holds only numbers: stave 2 and position 0 among that stave's stems. The record is
    // looked up through the page each time, so the beam must have been given its page.
    onPage.AddStem(2, 0, 0);
    ASSERT_NE(onPage.GetStemRecord(0), nullptr);
    EXPECT_EQ(onPage.GetStemRecord(0)->m_stem, CRect(100, 10, 103, 60));
    EXPECT_THROW(onPage.GetStemRecord(1), CLocExc_BadNumStem);

    onPage.FromSegment(prodigy::TLocSegment(10, 50, 30, 40, 6), &page);
    // Set after FromSegment, which resets the line count to 1.
    onPage.m_nLineCount = 2;
    onPage.m_dIntercept = 3.5;
    TLocBeamLine line;
    line.CopyFrom(onPage);
    EXPECT_EQ(line.m_nValid, 1);
    EXPECT_EQ(line.m_start, CPoint(10, 50));
    EXPECT_EQ(line.m_end, CPoint(30, 40));
    EXPECT_EQ(line.m_nThickness, 6);
    EXPECT_EQ(line.m_nLineCount, 2);
    EXPECT_DOUBLE_EQ(line.m_dSlope, -0.5);
    EXPECT_DOUBLE_EQ(line.m_dIntercept, 3.5);
    EXPECT_EQ(line.m_pPage, &page);
}

TEST(LocBeam, MainStaveAndLowerEndMajority)
{
    struct Case
    {
        std::vector<std::pair<int, int>> staveAndFlag;
        int stave;
        int majority;
    };
    const Case cases[] = {
        { { { 2, 0 }, { 3, 0 }, { 3, 1 }, { 2, 1 } }, 2, 1 }, // first to reach the largest count
        { { { 2, 0 }, { 3, 1 } }, 2, 1 }, // one of each flag: lower ends are half
        { { { 4, 0 }, { 4, 0 }, { 4, 1 } }, 4, 0 },
        { { { 1, 0 }, { 5, 1 }, { 5, 1 } }, 5, 1 },
    };
    // A tie is settled on the final counts: in the first case stave 3 gets its second stem before
    // stave 2 does, yet stave 2 wins. The flags are counted over the whole beam, not just the main
    // stave: in the second case stave 2 has only a 0, and the result is still 1.
    for (const Case& c : cases) {
        TLocBeam beam;
        int k = 0;
        for (const auto& entry : c.staveAndFlag)
            beam.AddStem(entry.first, k++, entry.second);
        // Starting from -9, which no case expects, shows that both outputs are really written.
        int stave = -9;
        int majority = -9;
        beam.GetMainStave(stave, majority);
        EXPECT_EQ(stave, c.stave);
        EXPECT_EQ(majority, c.majority);
    }
    TLocBeam empty;
    int stave = 0;
    int majority = 0;
    // Without stems there is no stave to choose, so callers must check for an empty beam or handle
    // the exception.
    EXPECT_THROW(empty.GetMainStave(stave, majority), CLocExc_NoStemsInBeam);
}

} // namespace
} // namespace qm
