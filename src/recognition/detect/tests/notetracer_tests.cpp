// The note tracer and its hollow-head tests on drawn staves: whole notes found and placed, slices
// too low for a head, strokes through a head, ledger lines above the staff and staff positions.
#include "recognition/detect/notetracer.h"

#include "pagetestutil.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/detect/tests/wholenotetestutil.h"
#include "recognition/locate/locpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qm {
namespace {

using test::WholeNoteStave;

TEST(NoteTracer, FindsAWholeNoteInASpaceAndPlacesIt)
{
    WholeNoteStave f;
    const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2; // space below the middle line
    f.DrawWholeNote(300, y);
    f.Run();
    CNoteTracer tracer(&f.Located());
    int flag = 1;
    ASSERT_TRUE(tracer.Trace(CRect(270, y - 14, 330, y + 14), 0, flag, f.Params()));
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(tracer.GetCount(), 1);
    EXPECT_EQ(tracer.GetCandidatePosition(0), 131);
    EXPECT_NEAR(tracer.GetCandidate(0).CenterPoint().x, 300, 3);
    EXPECT_GT(f.nets.wholeNoteCalls, 0);

    // The net refusing it removes it.
    f.nets.wholeNoteAnswer = 171;
    CNoteTracer refused(&f.Located());
    EXPECT_FALSE(refused.Trace(CRect(270, y - 14, 330, y + 14), 0, flag, f.Params()));

    // Too low for one slice, or a staff without a trace: nothing.
    f.nets.wholeNoteAnswer = CNoteTracer::kWholeNoteClass;
    CNoteTracer other(&f.Located());
    EXPECT_FALSE(other.Trace(CRect(270, y - 8, 330, y + 9), 0, flag, f.Params()));
    EXPECT_FALSE(other.Trace(CRect(270, y - 14, 330, y + 14), 36, flag, f.Params()));
}

// The white rows at the top of the box are dropped before the slices are counted: a box reaching
// up to just under the line above still holds one slice, starting at the head's line.
TEST(NoteTracer, WhiteRowsAboveTheHeadTakeNoSlice)
{
    WholeNoteStave f;
    const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2;
    f.DrawWholeNote(300, y);
    f.Run();
    for (const int top : { y - 14, WholeNoteStave::LineRow(1) + 2 }) {
        CNoteTracer tracer(&f.Located());
        int flag = 1;
        ASSERT_TRUE(tracer.Trace(CRect(270, top, 330, y + 14), 0, flag, f.Params())) << top;
        ASSERT_EQ(tracer.GetCount(), 1) << top;
        EXPECT_EQ(tracer.GetCandidatePosition(0), 131) << top;
        EXPECT_NEAR(tracer.GetCandidate(0).CenterPoint().x, 300, 3) << top;
    }
    // Nor do they make up a slice: below them the box is too low for one.
    CNoteTracer tracer(&f.Located());
    int flag = 1;
    EXPECT_FALSE(tracer.Trace(CRect(270, WholeNoteStave::LineRow(1) + 2, 330, y + 7), 0, flag, f.Params()));
}

// A candidate whose net window leaves the page is kept unasked; the same head inside the page is
// asked and refused.
TEST(NoteTracer, AWindowLeavingThePageKeepsItsCandidateUnclassified)
{
    const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2;
    for (const int x : { 25, 300 }) {
        WholeNoteStave f;
        f.DrawWholeNote(x, y);
        f.Run();
        f.nets.wholeNoteAnswer = 171;
        CNoteTracer tracer(&f.Located());
        int flag = 0;
        const bool bInPage = x - 3 * WholeNoteStave::S / 2 >= 0;
        EXPECT_EQ(
            tracer.Trace(CRect(std::max(0, x - 30), y - 14, x + 30, y + 14), 0, flag, f.Params()), !bInPage)
            << x;
        EXPECT_EQ(tracer.GetCount(), bInPage ? 0 : 1) << x;
        EXPECT_EQ(f.nets.wholeNoteCalls > 0, bInPage) << x;
    }
}

// A candidate narrower than 1.3 spacings is widened before it is fitted: to two spacings for the
// page's first head, to the mean width of the heads accepted so far after that. Here a mean wide
// enough to take in the next head makes the box fail.
TEST(NoteTracer, NarrowCandidatesAreWidenedToTheMeanHeadWidth)
{
    const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2;
    struct Case
    {
        int accepted;
        double meanWidth;
        bool bTaken;
    };
    const Case cases[] = {
        { 0, 80.0, true }, // the first head: 2 s, the mean is not used yet
        { 1, 38.0, true },
        { 1, 80.0, false },
    };
    for (const Case& c : cases) {
        WholeNoteStave f;
        f.DrawWholeNote(300, y);
        f.DrawWholeNote(345, y);
        f.Run();
        CNoteTracer tracer(&f.Located());
        tracer.SetTrace(f.trace);
        tracer.m_nAccepted = c.accepted;
        tracer.m_dMeanWidth = c.meanWidth;
        CRect box(282, y - 14, 300, y + 14);
        EXPECT_EQ(tracer.TryCandidate(box, f.Params()), c.bTaken) << c.accepted << " " << c.meanWidth;
        if (c.bTaken) {
            EXPECT_NEAR(box.CenterPoint().x, 300, 3) << c.accepted << " " << c.meanWidth;
        }
    }
}

TEST(NoteTracer, AStrokeThroughTheHeadIsNoWholeNote)
{
    WholeNoteStave f;
    const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2;
    f.DrawWholeNote(300, y);
    f.page.FillRect(299, y - 3, 302, y + 4);
    f.Run();
    CNoteTracer tracer(&f.Located());
    tracer.SetTrace(f.trace);
    const CRect head(282, y - 10, 319, y + 11);
    EXPECT_EQ(tracer.CountCrossings(head), 9);
    EXPECT_EQ(tracer.TestCandidate(head, f.Params()), 0);
}

// A lone white pixel of noise in a side of the head cuts no run in two: the crossings stay those of
// the clean head and the head is still found.
TEST(NoteTracer, ANoisePixelInASideAddsNoCrossing)
{
    const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2;
    const CRect head(282, y - 10, 319, y + 11);
    struct Case
    {
        int x;
        int y;
    };
    const Case cases[] = {
        { 290, y + 5 }, // the left side in the lower row
        { 287, y }, // the left side in the middle row
        { 310, y - 5 }, // the right side in the upper row
    };
    for (const Case& c : cases) {
        WholeNoteStave f;
        f.DrawWholeNote(300, y);
        f.page.Set(c.x, c.y, false);
        f.Run();
        CNoteTracer tracer(&f.Located());
        tracer.SetTrace(f.trace);
        EXPECT_EQ(tracer.CountCrossings(head), 2) << c.x << "," << c.y;
        CNoteTracer traced(&f.Located());
        int flag = 0;
        ASSERT_TRUE(traced.Trace(CRect(270, y - 14, 330, y + 14), 0, flag, f.Params())) << c.x << "," << c.y;
        EXPECT_EQ(traced.GetCandidatePosition(0), 131) << c.x << "," << c.y;
    }
}

// A head on a line whose candidate box runs on past it to the right: the hole's measure centres
// the box on the column of the hole it found, and the head is judged by that box.
TEST(NoteTracer, AHeadOnALineIsJudgedByTheBoxCentredOnItsHole)
{
    WholeNoteStave f;
    const int y = WholeNoteStave::LineRow(2);
    f.DrawWholeNote(300, y);
    f.Run();
    CNoteTracer tracer(&f.Located());
    tracer.SetTrace(f.trace);
    const CRect box(282, y - 10, 340, y + 12);
    tracer.TestCandidate(box, f.Params());
    ASSERT_TRUE(tracer.m_bLineMode);
    CRect centred = box;
    tracer.MeasureHole(centred);
    ASSERT_LT(centred.Width(), box.Width());
    EXPECT_EQ(tracer.m_nWidth, centred.Width());
    EXPECT_EQ(tracer.m_nHeight, centred.Height());
    EXPECT_EQ(tracer.m_nCurrentPosition, 132);
}

// Trimming a box of rows 100 .. 129, columns 600 .. 639: each edge moves past the gap row of its
// half farthest from it (a row white from one side over more than half the width), the left
// side's gaps first; ink in a row between two gaps does not stop the edge.
TEST(NoteTracer, TrimmingMovesEachEdgePastItsFarthestGapRow)
{
    struct TInk
    {
        int x0, y0, x1, y1;
    };
    struct TCase
    {
        const char* name;
        std::vector<TInk> ink;
        int top, bottom;
    };
    const std::vector<TCase> cases {
        { "block with white margins", { { 600, 104, 640, 126 } }, 104, 126 },
        { "no gap", { { 600, 100, 640, 130 } }, 100, 130 },
        { "gaps open to the right only", { { 600, 100, 610, 130 }, { 600, 106, 640, 124 } }, 106, 124 },
        { "ink between two gaps", { { 600, 101, 640, 102 }, { 600, 104, 640, 126 }, { 600, 127, 640, 128 } },
            104, 126 },
        { "left gaps decide before right ones",
            { { 630, 100, 640, 104 }, { 600, 104, 610, 105 }, { 600, 105, 640, 127 } }, 104, 127 },
    };
    for (const TCase& c : cases) {
        WholeNoteStave f;
        for (const TInk& r : c.ink)
            f.page.FillRect(r.x0, r.y0, r.x1, r.y1);
        f.Run();
        CNoteTracer tracer(&f.Located());
        CRect box(600, 100, 640, 130);
        tracer.TrimRows(box);
        EXPECT_EQ(box.top, c.top) << c.name;
        EXPECT_EQ(box.bottom, c.bottom) << c.name;
        EXPECT_EQ(box.left, 600) << c.name;
        EXPECT_EQ(box.right, 640) << c.name;
    }
}

// A white inner row rejects before anything is measured: the hole and crossing fields keep what
// they held. A head whose ring is open at its top is judged by its hole width, which marks it.
TEST(NoteTracer, WhiteInnerRowsAndOpenHeadsAreRejected)
{
    const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2;
    const CRect head(282, y - 10, 319, y + 11);
    struct Case
    {
        const char* name;
        CRect box;
        bool bOpenTop;
        bool bMeasured; // the hole and crossings were measured
    };
    const Case cases[] = {
        { "the clean head", head, false, true },
        { "a box starting two rows above the head", CRect(282, y - 13, 319, y + 11), false, false },
        { "a box ending two rows below the head", CRect(282, y - 10, 319, y + 14), false, false },
        { "a head open at its top", head, true, true },
    };
    for (const Case& c : cases) {
        WholeNoteStave f;
        f.DrawWholeNote(300, y);
        if (c.bOpenTop)
            f.page.FillRect(292, y - 11, 309, y - 5, false);
        f.Run();
        CNoteTracer tracer(&f.Located());
        tracer.SetTrace(f.trace);
        tracer.m_nHoleWidth = 77;
        tracer.m_nCrossings = 77;
        const int result = tracer.TestCandidate(c.box, f.Params());
        EXPECT_EQ(result != 0, !c.bOpenTop && c.bMeasured) << c.name;
        EXPECT_EQ(tracer.m_nCrossings != 77, c.bMeasured) << c.name;
        if (c.bOpenTop) {
            EXPECT_EQ(tracer.m_nHoleWidth, -1) << c.name;
        } else if (!c.bMeasured) {
            EXPECT_EQ(tracer.m_nHoleWidth, 77) << c.name;
        }
    }
}

TEST(NoteTracer, LedgerLinesBetweenTheHeadAndTheStaff)
{
    WholeNoteStave f;
    const int S = WholeNoteStave::S;
    const int ledger = WholeNoteStave::LineRow(0) - S;
    f.page.FillRect(270, ledger, 330, ledger + 2); // one ledger line above the staff
    f.Run();
    CNoteTracer tracer(&f.Located());
    tracer.SetTrace(f.trace);
    struct Case
    {
        int position;
        int x; // 300 over the ledger line, 600 where there is none
        int expected;
    };
    const Case cases[] = {
        { 137, 600, 1 }, // just above the staff: no lines needed
        { 127, 600, 1 }, // just below it
        { 139, 300, 1 }, // one line between
        { 139, 600, 0 }, { 141, 300, 0 }, // two lines expected, one found
        { 132, 600, 1 }, // inside the staff
    };
    for (const Case& c : cases) {
        tracer.m_nCurrentPosition = c.position;
        const int top = WholeNoteStave::LineRow(0) - (c.position - 136) * S / 2 - S / 2;
        EXPECT_EQ(tracer.CheckLedgerLines(CRect(c.x - 18, top, c.x + 18, top + S), f.Params()), c.expected)
            << c.position << " at " << c.x;
    }
}

// A chord's second head, a step lower and a head's width to the right, is found from the first by
// the neighbour search although the traced rectangle covers the first head only.
TEST(NoteTracer, TheNeighbourSearchFindsAChordsSecondHead)
{
    WholeNoteStave f;
    const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2;
    f.DrawWholeNote(300, y);
    f.DrawWholeNote(339, y + WholeNoteStave::S / 2);
    f.Run();
    CNoteTracer tracer(&f.Located());
    int flag = 0;
    ASSERT_TRUE(tracer.Trace(CRect(270, y - 14, 320, y + 14), 0, flag, f.Params()));
    ASSERT_EQ(tracer.GetCount(), 2);
    std::vector<int> positions { tracer.GetCandidatePosition(0), tracer.GetCandidatePosition(1) };
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<int> { 130, 131 }));
}

// As a plain candidate list the tracer holds at most 20 candidates.
TEST(NoteTracer, TheCandidateListHoldsTwenty)
{
    WholeNoteStave f;
    f.Run();
    CNoteTracer tracer(&f.Located());
    for (int k = 0; k < CNoteTracer::kMaxCandidates + 3; ++k)
        tracer.AddCandidate(CRect(10 * k, 0, 10 * k + 8, 8), 128 + k);
    ASSERT_EQ(tracer.GetCount(), CNoteTracer::kMaxCandidates);
    EXPECT_EQ(
        tracer.GetCandidatePosition(CNoteTracer::kMaxCandidates - 1), 128 + CNoteTracer::kMaxCandidates - 1);
    tracer.ClearCandidates();
    EXPECT_EQ(tracer.GetCount(), 0);
}

TEST(NoteTracer, StaffPositionsOfCandidates)
{
    WholeNoteStave f;
    f.Run();
    CNoteTracer tracer(&f.Located());
    tracer.SetTrace(f.trace);
    const int S = WholeNoteStave::S;
    const int bottom = WholeNoteStave::LineRow(4);
    struct Case
    {
        int centre;
        bool lineMode;
        int expected;
    };
    const Case cases[] = {
        { bottom - S / 2, false, 129 }, // half a space above the bottom line: a space
        { bottom, true, 128 }, { WholeNoteStave::LineRow(0), true, 136 },
        { WholeNoteStave::LineRow(0) - S / 2, false, 137 }, { bottom + S, true, 126 },
        { bottom - S / 2 + 2, true, 128 }, // rounds to a space; in line mode the nearer line wins
    };
    for (const Case& c : cases) {
        tracer.m_bLineMode = c.lineMode;
        EXPECT_EQ(tracer.GetStaffPosition(CRect(300, c.centre - 10, 336, c.centre + 10)), c.expected)
            << c.centre;
    }
}

} // namespace
} // namespace qm
