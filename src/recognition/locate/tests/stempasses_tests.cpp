// The stem consistency passes: which stems are shared between neighbouring staves (the middle of
// the gap upwards, 30 % of it downwards with its rounding), which copy of a shared stem goes, and
// stems without heads becoming barline candidates or going, one stem found twice keeping one
// record, the copies of a shared stem settled across the staves, and the page's flag-kind vote.
#include "recognition/locate/locpage.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace qm {
namespace {

// Two staves of spacing 12 (height 48) at rows 100 and 203: the gap runs from row 148 to 203,
// its middle at 175, 30 % of it (rounded up from 16.5) 17 rows below 148.
struct StemPassFixture
{
    // draw inks the page before it is encoded.
    explicit StemPassFixture(
        const std::vector<int>& tops = { 100, 203 }, const std::function<void(test::TestPage&)>& draw = {})
        : page(Drawn(draw))
        , encoded(page)
        , located(encoded.rle.get(), nullptr, nullptr)
    {
        traces.reserve(tops.size());
        for (int top : tops)
            traces.push_back(test::MakeStaffTrace(top, 12, 50, 550));
        for (std::size_t i = 0; i < traces.size(); ++i)
            located.GetOrCreateStave(int(i))->Params().Setup(&traces[i], &encoded.info, 12, 13, 3);
    }
    // A stem of stave n over rows top .. bottom at column x, with heads centred on the given rows.
    void AddStem(int n, int x, int top, int bottom, const std::vector<int>& headRows = {})
    {
        CLocStem stem(&located, true);
        test::SetStemRect(stem, x, top, x + 2, bottom);
        for (int row : headRows) {
            TLocNote& note = stem.GetNote(stem.m_nNotes++);
            note.Set(130, CRect(x - 12, row - 4, x, row + 4));
        }
        stem.UpdateRects(true);
        located.GetStave(n)->AddStemSorted(stem);
    }
    CLocStem& Stem(int n, int k) { return located.GetStave(n)->GetStem(k); }
    int Stems(int n) const { return located.GetStave(n)->GetStemCount(); }
    // The stem of stave n whose line starts at column x and row top.
    CLocStem& StemAt(int n, int x, int top)
    {
        for (int k = 0; k < Stems(n); ++k)
            if (Stem(n, k).m_stem.top == top && Stem(n, k).m_stem.left == x)
                return Stem(n, k);
        throw std::logic_error("no stem there");
    }
    int Heads(int n)
    {
        int heads = 0;
        for (int k = 0; k < Stems(n); ++k)
            heads += Stem(n, k).GetNoteCount();
        return heads;
    }
    static test::TestPage Drawn(const std::function<void(test::TestPage&)>& draw)
    {
        test::TestPage drawn(600, 400);
        if (draw)
            draw(drawn);
        return drawn;
    }
    test::TestPage page;
    test::EncodedPage encoded;
    CLocPage located;
    std::vector<TStaffTrace> traces;
};

TEST(StemPasses, StemsReachingIntoTheGapAreShared)
{
    struct Case
    {
        int stave;
        int top, bottom;
        bool shared;
    } cases[] = {
        { 1, 175, 220, true }, // top above the gap's middle (175.5 rounded to 176)
        { 1, 176, 220, false },
        { 1, 170, 260, true }, // long, but its top within half a staff of the stave above
        { 1, 173, 260, false }, { 0, 130, 166, true }, // bottom past 148 + (55 × 3 + 5) / 10 = 165
        { 0, 130, 165, false }, { 0, 120, 170, false }, // reaching above the stave too: a stem of this stave
    };
    for (const Case& c : cases) {
        StemPassFixture f;
        f.AddStem(c.stave, 300, c.top, c.bottom, { c.stave == 0 ? c.top + 5 : c.bottom - 5 });
        f.located.ShareCrossStaffStems();
        const int other = 1 - c.stave;
        EXPECT_EQ(f.Stems(other), c.shared ? 1 : 0) << c.top << " " << c.bottom;
        EXPECT_EQ(f.located.GetStave(c.stave)->GetStem(0).m_nShared, c.shared ? 1 : 0) << c.top;
        if (c.shared) {
            EXPECT_EQ(f.located.GetStave(other)->GetStem(0).m_stem, CRect(300, c.top, 302, c.bottom));
        }
    }
}

TEST(StemPasses, OssiasAndSplitStavesChooseTheNeighbourAStemIsSharedWith)
{
    // A stem of the lower stave whose top passes the middle of the gap above it.
    struct Case
    {
        const char* name;
        std::vector<int> tops;
        int ossia; // the stave traced late over some measures (columns 250 .. 350), -1 none
        std::vector<int> splitFlags; // per stave
        int stave, x;
        std::vector<int> sharedWith;
    } cases[] = {
        { "ossia spanning the stem", { 100, 203 }, 0, { 0, 0 }, 1, 300, { 0 } },
        { "ossia not over the stem", { 100, 203 }, 0, { 0, 0 }, 1, 400, {} },
        { "ossia, then the stave above it", { 0, 100, 203 }, 1, { 0, 0, 0 }, 2, 300, { 1 } },
        // The first stave of a split staff's right part stands beside the left part's last stave:
        // the staff above is the one before the left part.
        { "right part under the staff before the split", { 100, 203, 203 }, -1,
            { 0, STAFF_SPLIT_LEFT | STAFF_SPLIT_LEFT_LAST, STAFF_SPLIT_RIGHT | STAFF_SPLIT_RIGHT_FIRST }, 2,
            300, { 0 } },
    };
    for (const Case& c : cases) {
        StemPassFixture f(c.tops);
        for (std::size_t i = 0; i < c.tops.size(); ++i)
            f.traces[i].nSplitFlags = c.splitFlags[i];
        if (c.ossia >= 0) {
            f.traces[std::size_t(c.ossia)] = test::MakeStaffTrace(c.tops[std::size_t(c.ossia)], 12, 250, 350);
            f.traces[std::size_t(c.ossia)].bFoundLate = 1;
        }
        f.AddStem(c.stave, c.x, 175, 220, { 215 });
        f.located.ShareCrossStaffStems();
        for (int n = 0; n < int(c.tops.size()); ++n) {
            if (n == c.stave)
                continue;
            const bool shared = std::find(c.sharedWith.begin(), c.sharedWith.end(), n) != c.sharedWith.end();
            EXPECT_EQ(f.Stems(n), shared ? 1 : 0) << c.name << ", stave " << n;
        }
    }
    // A stave opening a split staff's right part takes no stem reaching down from above it.
    StemPassFixture g;
    g.traces[1].nSplitFlags = STAFF_SPLIT_RIGHT | STAFF_SPLIT_RIGHT_FIRST;
    g.AddStem(0, 300, 130, 180, { 135 });
    g.located.ShareCrossStaffStems();
    EXPECT_EQ(g.Stems(1), 0);
}

TEST(StemPasses, TheCopyFartherFromTheHeadsGoes)
{
    struct Case
    {
        int stave; // the stave the stem was found on
        int top, bottom;
        std::vector<int> heads;
        int keeps; // the stave left with the stem
    } cases[] = {
        { 0, 130, 170, { 152, 160 }, 0 }, // heads in the upper quarter of the gap
        { 1, 170, 250, { 185, 193 }, 1 }, // heads below the gap's middle
    };
    for (const Case& c : cases) {
        StemPassFixture f;
        f.AddStem(c.stave, 300, c.top, c.bottom, c.heads);
        f.AddStem(0, 400, 100, 150, { 140 }); // not shared: stays
        f.located.ShareCrossStaffStems();
        ASSERT_EQ(f.Stems(1 - c.stave), c.stave == 0 ? 1 : 2) << c.top;
        const int i = 1;
        const int k = 0;
        EXPECT_EQ(f.located.ChooseStaveForSharedStem(0, i, 1, k), 1 - c.keeps) << c.top;
        EXPECT_EQ(f.located.ChooseStaveForSharedStem(0, 0, 1, k), -1) << c.top; // not shared
        f.located.ChooseSharedStems();
        EXPECT_EQ(f.Stems(c.keeps), c.keeps == 0 ? 2 : 1) << c.top;
        EXPECT_EQ(f.Stems(1 - c.keeps), c.keeps == 0 ? 0 : 1) << c.top;
    }
    // The pass over the stems with heads makes the same choice and leaves a headless stem alone.
    for (const bool withHeads : { true, false }) {
        StemPassFixture g;
        g.AddStem(0, 300, 130, 170, withHeads ? std::vector<int> { 152, 160 } : std::vector<int> {});
        g.located.ShareCrossStaffStems();
        ASSERT_EQ(g.Stems(1), 1);
        g.located.ChooseStavesForNoteStems();
        EXPECT_EQ(g.Stems(0), 1) << withHeads;
        EXPECT_EQ(g.Stems(1), withHeads ? 0 : 1) << withHeads;
    }
    StemPassFixture f;
    EXPECT_THROW(f.located.ChooseStaveForSharedStem(0, 0, 64, 0), CLocExc_BadNumStave);
}

TEST(StemPasses, HeadlessStemsGoAndThoseTouchingNoHeadBecomeBarlineCandidates)
{
    StemPassFixture f;
    f.AddStem(0, 200, 100, 150, { 140 });
    f.Stem(0, 0).GetNote(0).accidental = CRect(170, 132, 181, 150);
    f.AddStem(0, 190, 120, 150); // touches the head left of the stem at 200
    f.AddStem(0, 175, 128, 150); // a stroke of that head's accidental
    f.AddStem(0, 400, 100, 148); // touches nothing
    f.AddStem(1, 300, 203, 251); // touches nothing
    f.located.RemoveEmptyStems();
    EXPECT_EQ(f.Stems(0), 1);
    EXPECT_EQ(f.Stems(1), 0);
    const std::vector<TRectXYWH>& segments = f.located.m_mgrBarline.GetSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].x, 400);
    EXPECT_EQ(segments[0].height, 48);
    EXPECT_EQ(segments[1].x, 300);

    const int limits[] = { 250, 0 };
    f.AddStem(0, 240, 100, 150, { 140 });
    f.AddStem(1, 300, 203, 251, { 240 });
    f.located.RemoveStemsBeforeStart(limits, 2);
    EXPECT_EQ(f.Stems(0), 0);
    EXPECT_EQ(f.Stems(1), 1);
}

TEST(StemPasses, OneStemFoundTwiceKeepsOneRecord)
{
    struct TStem
    {
        int x, top, bottom;
        std::vector<int> heads;
        int beams; // beams at the top end
    };
    struct Case
    {
        const char* what;
        TStem a, b;
        int stems; // left on the stave
        int heads; // on the stave (-1: left to the shared-head rule)
        int beams; // of the first stem left
    } cases[] = {
        { "duplicate: the one with the beam stays", { 300, 100, 150, { 140 }, 0 },
            { 300, 101, 150, { 140 }, 1 }, 1, 1, 1 },
        { "duplicate the other way", { 300, 100, 150, { 140 }, 1 }, { 300, 101, 150, { 140 }, 0 }, 1, 1, 1 },
        { "same line: more heads stay", { 300, 100, 150, { 140 }, 0 }, { 301, 100, 150, { 140, 124 }, 0 }, 1,
            2, 0 },
        { "inside the other: it goes", { 300, 120, 150, { 140 }, 0 }, { 300, 100, 150, { 140, 110 }, 0 }, 1,
            2, 0 },
        { "fewer heads but the beams: both stay", { 300, 100, 150, { 140 }, 1 },
            { 301, 100, 150, { 140, 124 }, 0 }, 2, -1, 0 },
        { "two parts of one column", { 300, 100, 130, { 110 }, 0 }, { 300, 125, 160, { 150 }, 0 }, 2, 2, 0 },
        { "two stems side by side", { 300, 100, 150, { 140 }, 0 }, { 360, 100, 150, { 140 }, 0 }, 2, 2, 0 },
    };
    for (const Case& c : cases) {
        StemPassFixture f;
        for (const TStem& t : { c.a, c.b }) {
            f.AddStem(0, t.x, t.top, t.bottom, t.heads);
            f.StemAt(0, t.x, t.top).m_aEndBeams[0].nRight = t.beams;
        }
        f.located.ResolveStemPairs();
        ASSERT_EQ(f.Stems(0), c.stems) << c.what;
        if (c.heads >= 0) {
            EXPECT_EQ(f.Heads(0), c.heads) << c.what;
        }
        EXPECT_EQ(f.Stem(0, 0).m_aEndBeams[0].nRight, c.beams) << c.what;
        EXPECT_TRUE(f.located.GetStave(0)->StemsInOrder()) << c.what;
    }
}

// A head two stems still hold once the pair rules are done is read once: a stem found a second
// time beside the first gives it up, and goes when it has no other. Heads on an up and a down
// stem (a unison of two voices) and stems a fifth of a space apart or more keep theirs.
TEST(StemPasses, AHeadTwoStemsStillHoldIsReadOnce)
{
    struct TStem
    {
        int x, top, bottom;
        std::vector<int> heads;
        int direction;
    };
    struct Case
    {
        const char* what;
        TStem a, b;
        int stems; // left on the stave
        int heads; // on the stave
    } cases[] = {
        { "a stem found twice", { 300, 100, 150, { 140 }, 0 }, { 301, 100, 150, { 140 }, 0 }, 1, 1 },
        { "the copy with a head more keeps the shared one", { 300, 100, 150, { 140 }, 0 },
            { 301, 100, 150, { 140, 124 }, 0 }, 1, 2 },
        { "each copy keeps a head of its own", { 300, 100, 150, { 140, 110 }, 0 },
            { 301, 100, 150, { 140, 124 }, 0 }, 2, 3 },
        { "a unison of an up and a down stem", { 300, 100, 150, { 140 }, 0 }, { 301, 136, 186, { 140 }, 1 },
            2, 2 },
        { "stems a fifth of a space apart", { 300, 100, 150, { 140 }, 0 }, { 303, 100, 150, { 140 }, 0 }, 2,
            2 },
        { "heads at other positions", { 300, 100, 150, { 140 }, 0 }, { 301, 100, 150, { 128 }, 0 }, 2, 2 },
    };
    for (const Case& c : cases) {
        StemPassFixture f;
        for (const TStem& t : { c.a, c.b }) {
            f.AddStem(0, t.x, t.top, t.bottom, t.heads);
            f.StemAt(0, t.x, t.top).m_nDirection = t.direction;
        }
        f.located.DropHeadsReadTwice();
        ASSERT_EQ(f.Stems(0), c.stems) << c.what;
        EXPECT_EQ(f.Heads(0), c.heads) << c.what;
        EXPECT_TRUE(f.located.GetStave(0)->StemsInOrder()) << c.what;
    }
}

// A note's stem at column 300 with its head beside it, and a second stroke (an accidental's
// upright) whose head was read from there across that stem: the second reading goes before the
// stems reach the score. Heads packed closer than their width (ink between the stems), a stroke
// along the head's edge, a head a line away and a stem pointing the other way keep theirs.
TEST(StemPasses, AHeadAnotherStemRunsThroughIsThatStemsHead)
{
    struct TStem
    {
        int x, top, bottom;
        CRect head;
        int position, direction;
    };
    struct Case
    {
        const char* what;
        TStem note, stroke;
        bool inkBetween;
        int heads; // on the stave
    };
    const TStem upNote { 300, 90, 140, CRect(288, 136, 300, 144), 130, 0 };
    const TStem upright { 306, 110, 146, CRect(288, 136, 306, 144), 130, 0 };
    const Case cases[] = {
        { "an upright right of an up stem", upNote, upright, false, 1 },
        { "an upright left of a down stem, a step off", { 300, 136, 190, CRect(302, 136, 314, 144), 130, 1 },
            { 295, 120, 170, CRect(297, 139, 314, 147), 129, 1 }, false, 1 },
        { "heads packed closer than their width", upNote, { 306, 90, 146, CRect(288, 136, 306, 144), 130, 0 },
            true, 2 },
        { "a stroke along the head's edge", { 303, 90, 140, CRect(291, 136, 303, 144), 130, 0 }, upright,
            false, 2 },
        { "a head a line away", { 300, 90, 140, CRect(288, 136, 300, 144), 128, 0 }, upright, false, 2 },
        { "stems pointing both ways", upNote, { 306, 136, 190, CRect(288, 136, 306, 144), 130, 1 }, false,
            2 },
    };
    for (const Case& c : cases) {
        StemPassFixture f({ 100 }, [&c](test::TestPage& page) {
            for (const TStem& t : { c.note, c.stroke })
                page.FillRect(t.x, t.top, t.x + 2, t.bottom);
            page.FillRect(c.note.head.left, c.note.head.top, c.note.head.right, c.note.head.bottom);
            if (c.inkBetween)
                page.FillRect(302, 136, 306, 144);
        });
        for (const TStem& t : { c.note, c.stroke }) {
            f.AddStem(0, t.x, t.top, t.bottom);
            CLocStem& stem = f.StemAt(0, t.x, t.top);
            stem.GetNote(stem.m_nNotes++).Set(t.position, t.head);
            stem.m_nDirection = t.direction;
            stem.UpdateRects(true);
        }
        f.located.DropCrossedHeads();
        EXPECT_EQ(f.Heads(0), c.heads) << c.what;
        EXPECT_EQ(f.StemAt(0, c.note.x, c.note.top).GetNoteCount(), 1) << c.what;
    }
}

TEST(StemPasses, SharedCopiesStayWithTheStaveTheyReachInto)
{
    // Staff 0's bottom line at row 148, staff 1's top line at row 203: a gap of 55, its quarters
    // ending at 161 and starting at 190.
    struct Case
    {
        int top, bottom;
        std::vector<int> heads;
        int keeps;
    } cases[] = {
        { 130, 170, { 165 }, 0 }, // reaches into the upper staff only
        { 180, 240, { 230 }, 1 }, // reaches into the lower staff only
        { 152, 200, { 156 }, 0 }, // inside the gap, heads in its upper quarter
        { 152, 200, { 195 }, 1 }, // heads in its lower quarter
        { 152, 200, { 170 }, 0 }, // no flags: heads above the middle stay up
        { 152, 200, { 180 }, 1 },
    };
    for (const Case& c : cases) {
        StemPassFixture f;
        f.AddStem(0, 300, c.top, c.bottom, c.heads);
        f.AddStem(1, 300, c.top, c.bottom, c.heads);
        f.Stem(0, 0).m_nShared = 1;
        f.Stem(1, 0).m_nShared = 1;
        f.located.ResolveCrossStaffStems();
        EXPECT_EQ(f.Stems(c.keeps), 1) << c.top << " " << c.heads[0];
        EXPECT_EQ(f.Stems(1 - c.keeps), 0) << c.top << " " << c.heads[0];
        if (f.Stems(c.keeps) == 1) {
            EXPECT_EQ(f.Stem(c.keeps, 0).m_nShared, 0);
        }
    }
    // The copy that stays takes the other's flags and the line it traced further.
    StemPassFixture f;
    f.AddStem(0, 300, 150, 200, { 195 });
    f.AddStem(1, 300, 160, 200, { 195 });
    f.Stem(0, 0).m_nShared = 1;
    f.Stem(1, 0).m_nShared = 1;
    f.Stem(0, 0).m_nFlags = 2;
    f.Stem(0, 0).m_flag = CRect(302, 150, 312, 170);
    f.located.ResolveCrossStaffStems();
    ASSERT_EQ(f.Stems(1), 1);
    EXPECT_EQ(f.Stems(0), 0);
    EXPECT_EQ(f.Stem(1, 0).m_nFlags, 2);
    EXPECT_EQ(f.Stem(1, 0).m_stem.top, 150);

    // Not shared: a lower stem whose head touches the heads of a stem above goes.
    StemPassFixture g;
    g.AddStem(0, 300, 120, 175, { 170 });
    g.AddStem(1, 306, 168, 230, { 172 });
    g.AddStem(1, 400, 203, 251, { 240 });
    g.located.ResolveCrossStaffStems();
    EXPECT_EQ(g.Stems(0), 1);
    ASSERT_EQ(g.Stems(1), 1);
    EXPECT_EQ(g.Stem(1, 0).m_stem.left, 400);
}

TEST(StemPasses, FlagsOfTheMinorityKindGoAndHeadlessStemsAreRejected)
{
    struct Case
    {
        std::vector<int> kinds; // one flagged stem each
        std::vector<int> flagsLeft;
    } cases[] = {
        { { 1, 1, 1 }, { 1, 1, 1 } }, { { 0, 1, 1 }, { 0, 1, 1 } }, { { 0, 0, 1 }, { 1, 1, 0 } },
        { { 0, 1 }, { 0, 1 } }, // a tie: kind 0 loses
    };
    for (const Case& c : cases) {
        StemPassFixture f;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            f.AddStem(0, 500 - 60 * int(i), 100, 150, { 140 });
            CLocStem& stem = f.Stem(0, int(i));
            stem.m_nFlags = 1;
            stem.m_nFlagKind = c.kinds[i];
            stem.m_flag = CRect(stem.m_stem.right, 100, stem.m_stem.right + 8, 120);
        }
        f.located.KeepMajorityFlagKind();
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(f.Stem(0, int(i)).m_nFlags, c.flagsLeft[i]) << i;
            EXPECT_EQ(f.Stem(0, int(i)).m_flag.IsRectEmpty(), c.flagsLeft[i] == 0) << i;
        }
    }
    StemPassFixture f;
    f.AddStem(0, 300, 100, 150, { 140 });
    f.AddStem(0, 200, 100, 150);
    f.located.RemoveRejectedStems();
    ASSERT_EQ(f.Stems(0), 1);
    EXPECT_EQ(f.Stem(0, 0).m_stem.left, 300);
}

TEST(StemPasses, BeamsAndStemsClaimRectangles)
{
    StemPassFixture f;
    // A beam of thickness 6 hanging below its line from (300, 120) to (340, 100).
    TLocBeam beam;
    beam.m_start = CPoint(300, 120);
    beam.m_end = CPoint(340, 100);
    beam.m_dSlope = -0.5;
    beam.m_nThickness = 6;
    beam.m_aStems[beam.m_nStems++] = TLocBeamStem { 0, 0, 0 };
    f.located.m_mgrBeam.Add(beam);
    struct Case
    {
        CRect rect;
        int minHeight;
        bool overlaps;
    } cases[] = {
        { CRect(318, 112, 323, 118), 0, true }, // the band spans rows 110 .. 116 at column 320
        { CRect(318, 118, 323, 130), 0, false }, // below it
        { CRect(318, 100, 323, 109), 0, false }, // above it
        { CRect(341, 90, 350, 130), 0, false }, // right of the beam
        { CRect(298, 110, 301, 130), 0, true }, // its first column
        { CRect(318, 112, 323, 118), 21, true }, // its end points span rows 100 .. 120
        { CRect(318, 112, 323, 118), 22, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.located.OverlapsBeam(c.rect, c.minHeight), c.overlaps)
            << c.rect.left << " " << c.rect.top;

    // A beam of no thickness of its own takes its stave's: the stave whose area holds it, even
    // when its stems were entered on the other stave.
    StemPassFixture two;
    two.located.GetStave(0)->Params().SetBeamThickness(6);
    two.located.GetStave(1)->Params().SetBeamThickness(1);
    TLocBeam bare(&two.located);
    bare.m_start = CPoint(300, 120);
    bare.m_end = CPoint(340, 100);
    bare.m_dSlope = -0.5;
    bare.m_aStems[bare.m_nStems++] = TLocBeamStem { 1, 0, 0 };
    two.located.m_mgrBeam.Add(bare);
    EXPECT_TRUE(two.located.OverlapsBeam(CRect(318, 112, 323, 118), 0));

    f.AddStem(0, 200, 100, 150, { 140 });
    EXPECT_TRUE(f.located.IsInStemOrRest(CRect(190, 137, 196, 143))); // on its head
    EXPECT_TRUE(f.located.IsInStemOrRest(CRect(199, 110, 203, 120))); // on its line
    EXPECT_FALSE(f.located.IsInStemOrRest(CRect(230, 137, 236, 143)));
    f.located.m_mgrRest.AddRest(0, CRect(230, 130, 236, 140), 5, 0);
    EXPECT_TRUE(f.located.IsInStemOrRest(CRect(230, 130, 236, 150))); // half of it covered
    EXPECT_FALSE(f.located.IsInStemOrRest(CRect(230, 130, 236, 151)));
}

} // namespace
} // namespace qm
