// The stem stage: vertical bars near a staff, the stave set-up from the first pass, two-voice
// stems, conflicts between neighbouring stems and beam band runs.
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locbeamrun.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/stemstage.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/detect/verticalbarfinder.h"
#include "recognition/locate/locpage.h"

#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

// A staff of spacing 20 (lines 2 thick) at rows 150 .. 232, columns 20 .. 380, on a 400 x 400 page,
// with the three regions around it.
struct BarPage
{
    BarPage()
        : page(400, 400)
        , trace(test::MakeStaffTrace(150, 20, 20, 380))
    {
        page.DrawStaff(20, 380, 150, 20, 2);
    }
    std::vector<TVerticalBar> Find(int widthLimit = -1)
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        CVerticalBarFinder finder(encoded->rle.get(), nullptr);
        const CRect regions[3]
            = { CRect(10, 70, 390, 150), CRect(10, 150, 390, 233), CRect(10, 233, 390, 313) };
        finder.Run(nullptr, &trace, nullptr, regions, widthLimit);
        finder.RemoveContained();
        return finder.Bars();
    }
    test::TestPage page;
    TStaffTrace trace;
    std::unique_ptr<test::EncodedPage> encoded;
};

TEST(VerticalBarFinder, BarsFromDrawnStrokes)
{
    // Spacing 20: threshold 8, gap limit 6, default width limit 6 (line thickness 10).
    const struct
    {
        const char* name;
        int width;
        std::vector<std::pair<int, int>> pieces; // drawn row ranges at x = 100
        std::vector<TVerticalBar> bars;
    } cases[] = {
        { "a stem", 3, { { 120, 200 } }, { { 100, 120, 103, 200 } } },
        // The lower pieces touch the line at rows 190-191 and run through it.
        { "gap of G rows bridged", 3, { { 100, 140 }, { 146, 190 } }, { { 100, 100, 103, 192 } } },
        { "gap of G + 1 rows parts", 3, { { 100, 140 }, { 147, 190 } },
            { { 100, 147, 103, 192 }, { 100, 100, 103, 140 } } },
        { "fewer than 0.4 s black in any column", 3, { { 60, 67 } }, {} },
        { "one spacing high", 3, { { 60, 80 } }, {} },
        { "one row more", 3, { { 60, 81 } }, { { 100, 60, 103, 81 } } },
        { "as wide as the limit", 6, { { 120, 200 } }, {} },
        { "one column narrower", 5, { { 120, 200 } }, { { 100, 120, 105, 200 } } },
    };
    for (const auto& c : cases) {
        BarPage f;
        for (const auto& piece : c.pieces)
            f.page.FillRect(100, piece.first, 100 + c.width, piece.second);
        EXPECT_EQ(f.Find(), c.bars) << c.name;
    }
}

// A stem whose rows, bridged through a dotted column beside it, reach a wide blob below is too wide
// for a bar; tried once more without bridging it fits as the stem alone.
TEST(VerticalBarFinder, ABarTooWideWhenBridgedIsFittedAgainWithoutBridging)
{
    for (const bool bDots : { false, true }) {
        SCOPED_TRACE(bDots ? "dots bridging to the blob" : "no dots");
        BarPage f;
        f.page.FillRect(100, 100, 103, 200); // the stem
        f.page.FillRect(103, 199, 119, 300); // the blob, right of the stem
        if (bDots)
            for (int y = 150; y < 199; y += 7) // gaps of 6 rows: bridged
                f.page.FillRect(104, y, 105, y + 1);
        EXPECT_EQ(f.Find(), (std::vector<TVerticalBar> { { 100, 100, 103, 200 } }));
    }
}

TEST(VerticalBarFinder, ListOrderMergingAndCapacity)
{
    CVerticalBarFinder finder(nullptr, nullptr);
    // Same columns, rows 100-150 and 140-145: one bar of rows 100-150.
    finder.Add({ 50, 100, 53, 150 });
    finder.Add({ 50, 140, 53, 145 });
    ASSERT_EQ(finder.GetCount(), 1);
    EXPECT_EQ(finder.Bars()[0], (TVerticalBar { 50, 100, 53, 150 }));
    // Ends within a fifth of the taller height: the common box, moved to its place in the order.
    finder.Add({ 80, 100, 83, 150 });
    finder.Add({ 48, 104, 51, 152 });
    ASSERT_EQ(finder.GetCount(), 2);
    EXPECT_EQ(finder.Bars()[0], (TVerticalBar { 80, 100, 83, 150 }));
    EXPECT_EQ(finder.Bars()[1], (TVerticalBar { 48, 100, 53, 152 }));
    // Equal left edges: the lower top first.
    finder.Add({ 80, 300, 83, 350 });
    EXPECT_EQ(finder.Bars()[0].y0, 300);

    CVerticalBarFinder full(nullptr, nullptr);
    for (int i = 0; i < CVerticalBarFinder::kMaxBars; ++i)
        ASSERT_EQ(full.Add({ std::int16_t(i * 10), 0, std::int16_t(i * 10 + 2), 50 }), 1);
    EXPECT_EQ(full.Add({ 5, 0, 7, 50 }), 0);
    EXPECT_EQ(full.GetCount(), CVerticalBarFinder::kMaxBars);
}

TEST(VerticalBarFinder, ContainedNeighboursAreRemoved)
{
    CVerticalBarFinder finder(nullptr, nullptr);
    finder.Add({ 100, 100, 104, 200 });
    finder.Add({ 100, 100, 103, 150 }); // merges by its columns
    finder.Add({ 60, 100, 63, 150 });
    finder.Add({ 60, 10, 64, 40 });
    finder.RemoveContained();
    EXPECT_EQ(finder.GetCount(), 3);
}

// A stave with stave parameters and, when asked, a stem-middle net that accepts every square.
struct SetupFixture
{
    SetupFixture()
        : trace(test::MakeStaffTrace(100, 10, 0, 3000))
        , page(nullptr, nullptr, nullptr)
    {
        stave = page.GetOrCreateStave(0);
        stave->Params().Setup(&trace, nullptr, 12, 13, 3);
    }
    struct AcceptAll : prodigy::Prodigy
    {
        prodigy::SymbolData ClassifyStemMiddle(const prodigy::TRect& rect) override
        {
            ++calls;
            prodigy::SymbolData result;
            result.x = rect.x;
            result.code = 191;
            return result;
        }
        int calls = 0;
    } nets;
    TStaffTrace trace;
    CLocPage page;
    CLocStave* stave;
};

TEST(StaveSetup, FirstPassListsAndFullStave)
{
    SetupFixture f;
    std::vector<TVerticalBar> candidates;
    candidates.push_back({ 10, 10, 10, 60 }); // zero width
    for (int i = 0; i < 257; ++i)
        candidates.push_back({ std::int16_t(2000 + 4 * i), 10, std::int16_t(2002 + 4 * i), 60 });
    std::vector<TVerticalBar> stems;
    for (int i = 0; i < 256; ++i)
        stems.push_back({ std::int16_t(1990 - 6 * i), 10, std::int16_t(1992 - 6 * i), 60 });
    EXPECT_THROW(f.stave->SetupFromFirstPass(nullptr, stems, candidates), CLocExc_NoEmptyStem);
    EXPECT_EQ(f.stave->m_nStemCandidates, 256);
    EXPECT_EQ(f.stave->m_aStemCandidates[0].x, 2000);
    EXPECT_EQ(f.stave->GetStemCount(), 255);
    EXPECT_EQ(f.stave->GetStem(254).m_stem, CRect(1990 - 6 * 254, 10, 1992 - 6 * 254, 60));
    EXPECT_TRUE(f.stave->StemsInOrder());

    SetupFixture unset;
    unset.stave->Params().Clear();
    EXPECT_THROW(unset.stave->SetupFromFirstPass(nullptr, {}, {}), CLocExc_BadStaveParams);
}

TEST(StaveSetup, CandidatesCoveredByHalfAStemAreDropped)
{
    // A stem of 10 x 100 at x = 500; candidates of 10 x 100 sharing 50 or 49 rows with it.
    const struct
    {
        int top;
        int stems;
    } cases[] = { { 50, 1 }, { 51, 2 }, { 500, 2 } };
    for (const auto& c : cases) {
        SetupFixture f;
        f.page.SetNets(&f.nets);
        const std::vector<TVerticalBar> stems { { 500, 0, 510, 100 } };
        const std::vector<TVerticalBar> candidates { { 500, std::int16_t(c.top), 510,
            std::int16_t(c.top + 100) } };
        f.stave->SetupFromFirstPass(nullptr, stems, candidates);
        EXPECT_EQ(f.stave->GetStemCount(), c.stems) << c.top;
        f.page.SetNets(nullptr);
    }
}

TEST(StaveSetup, ConfirmedCandidatesJoinByDecreasingLeftEdgeUpToTheCapacity)
{
    SetupFixture f;
    f.page.SetNets(&f.nets);
    const std::vector<TVerticalBar> stems { { 900, 0, 903, 60 }, { 500, 0, 503, 60 }, { 100, 0, 103, 60 } };
    const std::vector<TVerticalBar> candidates { { 700, 0, 703, 60 }, { 50, 0, 53, 60 },
        { 950, 0, 953, 60 } };
    f.stave->SetupFromFirstPass(nullptr, stems, candidates);
    std::vector<int> lefts;
    for (int k = 0; k < f.stave->GetStemCount(); ++k)
        lefts.push_back(f.stave->GetStem(k).m_stem.left);
    EXPECT_EQ(lefts, (std::vector<int> { 950, 900, 700, 500, 100, 50 }));
    // The classifier square: three spacings around the candidate's centre.
    EXPECT_EQ(f.nets.calls, 3);

    // 255 stems and two confirmed candidates: the 256th joins, the next raises.
    SetupFixture full;
    full.page.SetNets(&full.nets);
    std::vector<TVerticalBar> many;
    for (int i = 0; i < 255; ++i)
        many.push_back({ std::int16_t(2990 - 10 * i), 0, std::int16_t(2992 - 10 * i), 60 });
    EXPECT_THROW(full.stave->SetupFromFirstPass(nullptr, many, { { 5, 0, 7, 60 }, { 1, 0, 3, 60 } }),
        CLocExc_NoEmptyStem);
    EXPECT_EQ(full.stave->GetStemCount(), 256);
    EXPECT_TRUE(full.stave->StemsInOrder());
    f.page.SetNets(nullptr);
    full.page.SetNets(nullptr);
}

// A stem with heads (position code, centre row, left of the stem, filled).
struct Head
{
    int code;
    int row;
    int left;
    int filled;
};
void SetHeads(CLocStem& stem, const std::vector<Head>& heads)
{
    for (const Head& h : heads) {
        TLocNote& note = stem.m_aNotes[stem.m_nNotes++];
        note.Reset();
        const int x = h.left ? stem.m_stem.left - 12 : stem.m_stem.right;
        note.head = CRect(x, h.row - 5, x + 12, h.row + 5);
        note.nPosition = h.code;
        note.nLeftOfStem = h.left;
        note.nFilled = h.filled;
    }
    stem.SortNotes();
    stem.UpdateUnionRects();
}

std::vector<int> Codes(const CLocStem& stem)
{
    std::vector<int> codes;
    for (int k = 0; k < stem.m_nNotes; ++k)
        codes.push_back(stem.m_aNotes[k].nPosition);
    return codes;
}

TEST(StemSplit, SplitRowsAndTheHeadsEachPartTakes)
{
    const struct
    {
        const char* name;
        std::vector<Head> heads;
        int row; // the upper part's new bottom
        std::vector<int> upper;
        std::vector<int> lower;
        int upperFilled; // the stem was judged filled over all its heads
    } cases[] = {
        { "three heads: between the nearest two",
            { { 140, 100, 1, 1 }, { 139, 110, 1, 1 }, { 133, 140, 1, 1 } }, 105, { 140 }, { 139, 133 }, 1 },
        { "two heads", { { 140, 100, 1, 1 }, { 133, 140, 0, 1 } }, 120, { 140 }, { 133 }, 1 },
        { "a shared position: the right one goes down", { { 136, 100, 1, 1 }, { 136, 101, 0, 1 } }, 101,
            { 136 }, { 136 }, 1 },
        { "hollow above filled: by kind", { { 140, 100, 1, 0 }, { 130, 150, 0, 1 } }, 100, { 140 }, { 130 },
            0 },
    };
    for (const auto& c : cases) {
        CLocStem stem(nullptr, true);
        test::SetStemRect(stem, 300, 60, 303, 200);
        stem.m_overall = stem.m_stem;
        SetHeads(stem, c.heads);
        stem.m_aEndBeams[1].nLeft = 1;
        stem.m_nFilled = 1;
        CLocStem lower(nullptr, true);
        stem.Split(lower);
        EXPECT_EQ(stem.m_nFilled, c.upperFilled) << c.name;
        EXPECT_EQ(lower.m_nFilled, 1) << c.name;
        EXPECT_EQ(stem.m_stem.bottom, c.row) << c.name;
        EXPECT_EQ(lower.m_stem.top, c.name[0] == 'h' ? 150 - 5 + 5 : c.row + 1) << c.name;
        EXPECT_EQ(Codes(stem), c.upper) << c.name;
        EXPECT_EQ(Codes(lower), c.lower) << c.name;
        EXPECT_EQ(stem.m_nDirection, 0) << c.name;
        EXPECT_EQ(lower.m_nDirection, 1) << c.name;
        EXPECT_EQ(lower.m_aEndBeams[1].nLeft, 1) << c.name;
        EXPECT_EQ(stem.m_aEndBeams[1].nLeft, 0) << c.name;
    }
}

// A lower part has room for fifteen heads: a shared position whose two heads both lie right of
// the stem sends every head down, and the sixteenth that would follow is refused.
TEST(StemSplit, ALowerPartHoldsAtMostFifteenHeads)
{
    const struct
    {
        int heads;
        bool refused;
    } cases[] = { { 15, false }, { 16, true } };
    for (const auto& c : cases) {
        std::vector<Head> heads = { { 140, 100, 0, 1 }, { 140, 101, 0, 1 } };
        for (int i = 2; i < c.heads; ++i)
            heads.push_back({ 141 - i, 100 + 10 * i, 0, 1 });
        CLocStem stem(nullptr, true);
        test::SetStemRect(stem, 300, 60, 303, 300);
        stem.m_overall = stem.m_stem;
        SetHeads(stem, heads);
        CLocStem lower(nullptr, true);
        if (c.refused) {
            EXPECT_THROW(stem.Split(lower), CLocExc_NoEmptyNote) << c.heads;
        } else {
            EXPECT_NO_THROW(stem.Split(lower)) << c.heads;
            EXPECT_EQ(lower.m_nNotes, 15) << c.heads;
            EXPECT_EQ(stem.m_nNotes, 0) << c.heads;
        }
    }
}

// Filled heads above hollow ones: the hollow heads go to the lower stem, which starts half a head
// into their box; the upper stem ends half a head above the filled heads' bottom.
TEST(StemSplit, FilledAboveHollowSendsTheHollowHeadsDown)
{
    CLocStem stem(nullptr, true);
    test::SetStemRect(stem, 300, 60, 303, 200);
    stem.m_overall = stem.m_stem;
    SetHeads(stem, { { 140, 100, 1, 1 }, { 130, 150, 0, 0 } });
    CLocStem lower(nullptr, true);
    stem.Split(lower);
    EXPECT_EQ(stem.m_stem.bottom, 100);
    EXPECT_EQ(lower.m_stem.top, 150);
    EXPECT_EQ(Codes(stem), std::vector<int> { 140 });
    EXPECT_EQ(Codes(lower), std::vector<int> { 130 });
    EXPECT_EQ(lower.m_nFilled, 0);
    EXPECT_EQ(lower.m_nValid, 1);
}

// Heads two stems share: equal codes meeting by a fifth of the width and a sixth of the height are
// shared (the one without an accidental takes the other's), different codes are partial.
TEST(StemSplit, SharedAndPartialHeadsOfTwoStems)
{
    CLocStem a(nullptr, true);
    CLocStem b(nullptr, true);
    test::SetStemRect(a, 300, 100, 303, 200);
    test::SetStemRect(b, 315, 100, 318, 200);
    SetHeads(a, { { 131, 185, 0, 1 }, { 135, 120, 0, 1 } });
    SetHeads(b, { { 131, 185, 1, 1 }, { 134, 121, 1, 1 }, { 129, 150, 1, 1 } });
    TLocNote& withSign = a.m_aNotes[a.m_aNotes[0].nPosition == 131 ? 0 : 1];
    withSign.nAccidental = 2;
    withSign.accidental = CRect(280, 175, 290, 195);
    int marksA[CLocStem::kMaxNotes];
    int marksB[CLocStem::kMaxNotes];
    int shared = -1;
    int partial = -1;
    int lowest = -1;
    int highest = -1;
    ASSERT_TRUE(
        a.MatchSharedHeads(b, CRect(290, 100, 330, 200), marksA, marksB, shared, partial, lowest, highest));
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(partial, 1);
    EXPECT_EQ(lowest, 131);
    EXPECT_EQ(highest, 131);
    for (int k = 0; k < b.m_nNotes; ++k) {
        const TLocNote& note = b.m_aNotes[k];
        const int expected = note.nPosition == 131 ? 1 : note.nPosition == 134 ? 2 : 0;
        EXPECT_EQ(marksB[k], expected) << note.nPosition;
        EXPECT_EQ(note.nAccidental, note.nPosition == 131 ? 2 : -1) << note.nPosition;
    }
    // Outside the rectangle nothing is matched.
    EXPECT_FALSE(
        a.MatchSharedHeads(b, CRect(0, 0, 10, 10), marksA, marksB, shared, partial, lowest, highest));
    EXPECT_EQ(lowest, 255);
    EXPECT_EQ(highest, 0);
}

// Two voices a step apart on one line: the stem's dots were counted over both voices' heads, and a
// stem that gives up a head gives up its dots with it.
TEST(StemSplit, DotsGoWithTheHeadsThatCarryThem)
{
    const struct
    {
        const char* name;
        int dottedLeft; // the dotted head is the upper voice's, left of the line
        bool split; // split the line, or drop the head on the wrong side of a rising stem
        int upperDots;
        int lowerDots;
    } cases[] = {
        { "split, the lower voice dotted", 0, true, 0, 1 },
        { "split, the upper voice dotted", 1, true, 1, 0 },
        { "the dotted head on the wrong side dropped", 0, false, 0, -1 },
    };
    for (const auto& c : cases) {
        CLocStem stem(nullptr, true);
        test::SetStemRect(stem, 300, 40, 303, 200);
        stem.m_overall = stem.m_stem;
        SetHeads(stem, { { 134, 120, 1, 1 }, { 133, 125, 0, 1 } });
        for (int k = 0; k < stem.m_nNotes; ++k) {
            TLocNote& note = stem.m_aNotes[k];
            if (note.nLeftOfStem == c.dottedLeft) {
                note.nDots = 1;
                note.dots = CRect(320, note.head.top, 324, note.head.top + 4);
            }
        }
        stem.UpdateDots();
        if (c.split) {
            CLocStem lower(nullptr, true);
            stem.Split(lower);
            EXPECT_EQ(lower.m_nDots, c.lowerDots) << c.name;
        } else {
            stem.m_stem.bottom = 130;
            stem.m_nDirection = 0;
            EXPECT_EQ(stem.RemoveMisplacedHeads(nullptr), 1) << c.name;
            ASSERT_EQ(stem.GetNoteCount(), 1) << c.name;
        }
        EXPECT_EQ(stem.m_nDots, c.upperDots) << c.name;
    }
}

TEST(StemSplit, WhenAStemStandsForTwoAndItsEvidence)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    // Heads on both sides, the stem 30 rows past them at both ends (3H/8 = 30).
    const struct
    {
        int top;
        int bottom;
        bool needs;
    } reaches[] = { { 60, 170, true }, { 61, 170, false }, { 60, 169, false } };
    for (const auto& r : reaches) {
        CLocStem stem(nullptr, true);
        test::SetStemRect(stem, 300, r.top, 303, r.bottom);
        SetHeads(stem, { { 136, 95, 1, 1 }, { 132, 135, 0, 1 } });
        EXPECT_EQ(stem.NeedsSplit(params), r.needs) << r.top << " " << r.bottom;
    }
    CLocStem beamed(nullptr, true);
    test::SetStemRect(beamed, 300, 90, 303, 140);
    SetHeads(beamed, { { 136, 100, 1, 1 }, { 132, 130, 1, 1 } });
    beamed.m_aEndBeams[0].nRight = 1;
    beamed.m_aEndBeams[1].nLeft = 2;
    EXPECT_TRUE(beamed.NeedsSplit(params));

    // A tall stem rising above its left heads: both points.
    CLocStem tall(nullptr, true);
    test::SetStemRect(tall, 300, 40, 303, 145);
    SetHeads(tall, { { 130, 140, 1, 1 } });
    CLocStem other(nullptr, true);
    EXPECT_EQ(tall.StemEvidence(params, other), 2);
    // As tall, but reaching below its heads as far as above: the height point only.
    test::SetStemRect(tall, 300, 40, 303, 240);
    EXPECT_EQ(tall.StemEvidence(params, other), 1);
}

// Staff lines at rows 150 .. 230: a head gets the code of its row from the staff, or the code of
// the other stem's head it meets most; the walk leaves out its last note and heads beyond the
// staff by more than half their height.
TEST(StemSplit, PositionsFromTheStaffOrFromTheOtherStem)
{
    const TStaffTrace trace = test::MakeStaffTrace(150, 20, 20, 380);
    TLocStaveParams params;
    params.trace = &trace;
    params.staffHeight = 80;
    const std::vector<Head> heads
        = { { 99, 120, 1, 1 }, { 99, 150, 1, 1 }, { 99, 200, 1, 1 }, { 98, 250, 1, 1 } };
    struct TExpected
    {
        int code;
        int kind;
    };
    const struct
    {
        const char* name;
        bool fromTop;
        std::vector<Head> other;
        std::vector<TExpected> expected; // top to bottom
    } cases[] = {
        { "from the top", true, {}, { { 99, 0 }, { 136, -1 }, { 131, -1 }, { 98, 0 } } },
        { "from the bottom", false, {}, { { 99, 0 }, { 136, 1 }, { 131, 1 }, { 98, 0 } } },
        // The other stem's last note is not asked.
        { "the other stem's heads", true, { { 140, 151, 1, 1 }, { 141, 200, 1, 1 } },
            { { 99, 0 }, { 140, -1 }, { 131, -1 }, { 98, 0 } } },
    };
    for (const auto& c : cases) {
        CLocStem stem(nullptr, true);
        test::SetStemRect(stem, 300, 100, 303, 260);
        SetHeads(stem, heads);
        stem.m_nSpare = 1;
        CLocStem other(nullptr, true);
        test::SetStemRect(other, 300, 100, 303, 260);
        SetHeads(other, c.other);
        stem.AssignPositions(params, other, c.fromTop);
        EXPECT_EQ(stem.m_nSpare, 0) << c.name;
        ASSERT_EQ(stem.m_nNotes, int(c.expected.size())) << c.name;
        for (int k = 0; k < stem.m_nNotes; ++k) {
            EXPECT_EQ(stem.GetOrderedNote(k)->nPosition, c.expected[std::size_t(k)].code)
                << c.name << " " << k;
            EXPECT_EQ(stem.GetOrderedNote(k)->nKind, c.expected[std::size_t(k)].kind) << c.name << " " << k;
        }
    }
    // One note: only the spare value changes.
    CLocStem single(nullptr, true);
    test::SetStemRect(single, 300, 100, 303, 260);
    SetHeads(single, { { 99, 150, 1, 1 } });
    single.m_nSpare = 1;
    single.AssignPositions(params, single, true);
    EXPECT_EQ(single.m_nSpare, 0);
    EXPECT_EQ(single.m_aNotes[0].nPosition, 99);
    EXPECT_EQ(single.m_aNotes[0].nKind, 0);
}

TEST(StemSplit, AHeadlessStemBelowTakesTheRightHeadsAtItsTop)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    // The upper stem ends at row 100 with a left head at row 95 and a right one at row 105
    // (rows 100 .. 110); the stem below runs from its top to row 170.
    const struct
    {
        const char* name;
        int lowerLeft;
        int lowerTop;
        std::vector<Head> heads;
        bool lowerHead; // the stem below has a head of its own
        std::vector<int> upper;
        std::vector<int> lower;
    } cases[] = {
        { "the right head reaches the lower top", 300, 108, { { 140, 95, 1, 1 }, { 139, 105, 0, 0 } }, false,
            { 140 }, { 139 } },
        { "the lower stem a quarter staff height down", 300, 120, { { 140, 95, 1, 1 }, { 139, 115, 0, 0 } },
            false, { 140 }, { 139 } },
        { "the lower stem further down", 300, 121, { { 140, 95, 1, 1 }, { 139, 116, 0, 0 } }, false,
            { 140, 139 }, {} },
        { "the right head above the lower top", 300, 112, { { 140, 95, 1, 1 }, { 139, 105, 0, 0 } }, false,
            { 140, 139 }, {} },
        { "no head left of the upper stem", 300, 108, { { 139, 105, 0, 0 } }, false, { 139 }, {} },
        { "the stem below has its own head", 300, 108, { { 140, 95, 1, 1 }, { 139, 105, 0, 0 } }, true,
            { 140, 139 }, { 130 } },
        { "the stem below in other columns", 306, 108, { { 140, 95, 1, 1 }, { 139, 105, 0, 0 } }, false,
            { 140, 139 }, {} },
    };
    for (const auto& c : cases) {
        CLocStem stem(nullptr, true);
        test::SetStemRect(stem, 300, 40, 303, 100);
        SetHeads(stem, c.heads);
        CLocStem lower(nullptr, true);
        test::SetStemRect(lower, c.lowerLeft, c.lowerTop, c.lowerLeft + 3, 170);
        if (c.lowerHead)
            SetHeads(lower, { { 130, 150, 0, 0 } });
        lower.m_aEndBeams[0].nLeft = 2; // the heads traced as a stub
        lower.m_aEndBeams[1].nLeft = 1;
        const bool moved = stem.GiveHeadsToStemBelow(lower, params);
        EXPECT_EQ(moved, !c.lower.empty() && !c.lowerHead) << c.name;
        EXPECT_EQ(Codes(stem), c.upper) << c.name;
        EXPECT_EQ(Codes(lower), c.lower) << c.name;
        if (moved) {
            EXPECT_EQ(stem.m_nDirection, 0) << c.name;
            EXPECT_EQ(lower.m_nDirection, 1) << c.name;
            EXPECT_EQ(lower.m_aEndBeams[0].nLeft, 0) << c.name;
            EXPECT_EQ(lower.m_aEndBeams[1].nLeft, 1) << c.name;
        }
    }
}

TEST(StemConflicts, OneNoteStemsOfOppositeDirectionsNameTheShorter)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    const struct
    {
        int aHeight;
        int bHeight;
        int result;
        int out;
    } cases[] = { { 40, 44, 1, 1 }, { 44, 40, 1, 0 }, { 44, 44, 1, 0 } };
    for (const auto& c : cases) {
        // Heads overlapping at different positions; stems too short for the evidence point and
        // reaching past their heads on the wrong side, so both score 0.
        CLocStem a(nullptr, true);
        CLocStem b(nullptr, true);
        test::SetStemRect(a, 300, 100, 303, 100 + c.aHeight);
        test::SetStemRect(b, 310, 100, 313, 100 + c.bHeight);
        SetHeads(a, { { 132, 120, 1, 1 } });
        SetHeads(b, { { 131, 122, 0, 1 } });
        a.m_nDirection = 0;
        b.m_nDirection = 1;
        a.m_aNotes[0].head = b.m_aNotes[0].head = CRect(303, 115, 315, 125);
        a.UpdateUnionRects();
        b.UpdateUnionRects();
        ASSERT_EQ(a.StemEvidence(params, b), b.StemEvidence(params, a));
        int out = -1;
        EXPECT_EQ(a.ResolveSharedHeads(b, out, params), c.result) << c.aHeight << " " << c.bHeight;
        EXPECT_EQ(out, c.out) << c.aHeight << " " << c.bHeight;
    }
}

// Two rising stems of equal evidence share a head: whichever stem asks, the stem further left gives
// up its heads right of it (the shared one) and keeps those left of it.
TEST(StemConflicts, SameDirectionStemsOfEqualEvidenceLeaveTheSharedHeadToTheRightStem)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    for (const bool leftAsks : { true, false }) {
        CLocStem left(nullptr, true);
        CLocStem right(nullptr, true);
        test::SetStemRect(left, 300, 100, 303, 200);
        test::SetStemRect(right, 315, 100, 318, 200);
        SetHeads(left, { { 130, 192, 1, 1 }, { 131, 185, 0, 1 } });
        SetHeads(right, { { 131, 185, 1, 1 } });
        left.m_nDirection = right.m_nDirection = 0;
        ASSERT_EQ(left.StemEvidence(params, right), 2);
        ASSERT_EQ(right.StemEvidence(params, left), 2);
        int out = -1;
        const int result = leftAsks ? left.ResolveSharedHeads(right, out, params)
                                    : right.ResolveSharedHeads(left, out, params);
        EXPECT_EQ(result, 0) << leftAsks;
        EXPECT_EQ(out, leftAsks ? 1 : 0) << leftAsks;
        EXPECT_EQ(Codes(left), std::vector<int> { 130 }) << leftAsks;
        EXPECT_EQ(left.m_nRightHeads, 0) << leftAsks;
        EXPECT_EQ(left.m_nLeftHeads, 1) << leftAsks;
        EXPECT_EQ(Codes(right), std::vector<int> { 131 }) << leftAsks;
    }
}

TEST(StemConflicts, AccidentalCutsAndCoveredAccidentals)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    // Overlapping columns: never cut.
    CLocStem a(nullptr, true);
    CLocStem b(nullptr, true);
    test::SetStemRect(a, 300, 60, 303, 160);
    test::SetStemRect(b, 302, 60, 305, 160);
    SetHeads(b, { { 132, 150, 1, 1 } });
    b.m_aNotes[0].nAccidental = 1;
    b.m_aNotes[0].accidental = CRect(290, 100, 310, 140);
    int out = -1;
    EXPECT_EQ(a.ResolveAccidentalCut(b, out, params), 0);
    EXPECT_EQ(a.m_stem, CRect(300, 60, 303, 160));

    // The right stem's accidental cuts the left stem below it to less than 3H/4 + ...: it goes.
    CLocStem left(nullptr, true);
    CLocStem right(nullptr, true);
    test::SetStemRect(left, 300, 60, 303, 160);
    test::SetStemRect(right, 340, 100, 343, 200);
    SetHeads(left, { { 140, 70, 0, 1 } });
    SetHeads(right, { { 132, 150, 1, 1 } });
    right.m_aNotes[0].nAccidental = 1;
    right.m_aNotes[0].accidental = CRect(295, 110, 315, 150);
    out = -1;
    EXPECT_EQ(right.ResolveAccidentalCut(left, out, params), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(left.m_stem.bottom, 110);

    // Covered accidentals: a shared part of at least H/8 (10) by H/4 (20).
    const struct
    {
        CRect other;
        bool cleared;
    } cases[] = { { CRect(310, 100, 330, 120), true }, { CRect(311, 100, 330, 120), false },
        { CRect(310, 101, 330, 140), false } };
    for (const auto& c : cases) {
        CLocStem p(nullptr, true);
        CLocStem q(nullptr, true);
        test::SetStemRect(p, 350, 60, 353, 160);
        test::SetStemRect(q, 400, 60, 403, 160);
        SetHeads(p, { { 132, 110, 1, 1 } });
        SetHeads(q, { { 132, 110, 1, 1 } });
        p.m_aNotes[0].nAccidental = 1;
        p.m_aNotes[0].accidental = CRect(300, 80, 320, 120);
        q.m_aNotes[0].nAccidental = 2;
        q.m_aNotes[0].accidental = c.other;
        EXPECT_EQ(CLocStem::ClearCoveredAccidentals(p, q, params), c.cleared);
        EXPECT_EQ(p.m_aNotes[0].nAccidental == -1, c.cleared);
    }
}

// An accidental inside a clef: standing less than a head's width before its head it names the
// clef, unless the clef is a flagged shape of more than two parts beside a one-note stem; otherwise
// the accidental goes. One outside the clef is not looked at.
TEST(StemConflicts, AccidentalsMeetingAClef)
{
    const CRect clef(260, 80, 330, 180);
    const struct
    {
        const char* name;
        int left; // the head spans columns 288 .. 299
        int right;
        bool flag;
        int counts;
        bool changed;
        int out;
        bool kept;
    } cases[] = {
        { "close before its head: the clef goes", 280, 290, false, 0, true, 1, true },
        { "a head's width before it: the accidental goes", 266, 276, false, 0, true, 0, false },
        { "outside the clef", 240, 250, false, 0, false, 0, true },
        { "a flagged clef of three parts beside one note", 280, 290, true, 3, true, 0, false },
        { "a flagged clef of two parts", 280, 290, true, 2, true, 1, true },
    };
    for (const auto& c : cases) {
        CLocStem stem(nullptr, true);
        test::SetStemRect(stem, 300, 60, 303, 160);
        SetHeads(stem, { { 132, 150, 1, 1 } });
        TLocNote& note = stem.m_aNotes[0];
        note.nAccidental = 1;
        note.accidental = CRect(c.left, 130, c.right, 170);
        int out = 0;
        EXPECT_EQ(CLocStem::ResolveClefConflict(stem, clef, c.flag, c.counts, 0, out), c.changed) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(note.nAccidental != -1, c.kept) << c.name;
    }
}

TEST(StemConflicts, AFlagOverANeighbourCloseRightNamesIt)
{
    TLocStaveParams params;
    params.staffHeight = 90; // H / 3 = 30
    for (const int gap : { 29, 30 }) {
        CLocStem f(nullptr, true);
        CLocStem g(nullptr, true);
        test::SetStemRect(f, 300, 60, 303, 160);
        test::SetStemRect(g, 303 + gap, 60, 306 + gap, 160);
        SetHeads(g, { { 132, 150, 1, 1 } });
        f.m_nFlags = 1;
        f.m_flag = CRect(303, 60, 320, 100);
        g.m_headUnion.left = 290; // the neighbour's heads reach under the flag stem
        int out = -1;
        EXPECT_EQ(CLocStem::ResolveFlagConflict(f, g, out, params), gap < 30 ? 1 : 0) << gap;
        if (gap < 30) {
            EXPECT_EQ(out, 0);
        }
    }
}

// A right stem's accidental against the left stem: cutting the stem's top down to the accidental,
// and taking the left stem's heads that it covers by at least (H + 4) / 8 (10) each way.
TEST(StemConflicts, AccidentalCutsTheLeftStemsTopAndTheHeadsItCovers)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    const struct
    {
        const char* name;
        std::vector<Head> heads; // of the left stem
        CRect accidental;
        int result;
        int stemTop;
        std::vector<int> codes;
    } cases[] = {
        // The accidental reaches above the stem: the stem starts below it, the head above goes.
        { "top cut", { { 140, 110, 1, 1 }, { 132, 250, 1, 1 } }, CRect(295, 90, 315, 130), 0, 130, { 132 } },
        // A head right of the stem, columns 303 .. 315, rows 245 .. 255.
        { "a head covered 10 by 10", { { 132, 250, 0, 1 } }, CRect(305, 235, 330, 275), 1, 100, {} },
        { "a head covered 9 wide", { { 132, 250, 0, 1 } }, CRect(306, 235, 330, 275), 0, 100, { 132 } },
    };
    for (const auto& c : cases) {
        CLocStem left(nullptr, true);
        CLocStem right(nullptr, true);
        test::SetStemRect(left, 300, 100, 303, 260);
        test::SetStemRect(right, 340, 100, 343, 300);
        SetHeads(left, c.heads);
        SetHeads(right, { { 130, 290, 1, 1 } });
        right.m_aNotes[0].nAccidental = 1;
        right.m_aNotes[0].accidental = c.accidental;
        int out = -1;
        EXPECT_EQ(right.ResolveAccidentalCut(left, out, params), c.result) << c.name;
        EXPECT_EQ(out, 0) << c.name;
        EXPECT_EQ(left.m_stem.top, c.stemTop) << c.name;
        EXPECT_EQ(Codes(left), c.codes) << c.name;
    }
}

// A flag over the hollow heads of a neighbour of the other direction takes those heads; the filled
// ones stay, and a neighbour left without heads is named.
TEST(StemConflicts, AFlagTakesTheHollowHeadsUnderIt)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    for (const bool bFilledToo : { false, true }) {
        CLocStem f(nullptr, true);
        CLocStem g(nullptr, true);
        test::SetStemRect(f, 300, 60, 303, 160);
        test::SetStemRect(g, 330, 80, 333, 200);
        SetHeads(g, { { 136, 70, 1, 0 } }); // hollow, columns 318 .. 330, under the flag
        if (bFilledToo)
            SetHeads(g, { { 134, 92, 1, 1 } }); // under the flag too
        g.m_headUnion.left = 290;
        f.m_nDirection = 1;
        g.m_nDirection = 0;
        f.m_nFlags = 1;
        f.m_flag = CRect(303, 60, 325, 100);
        int out = -1;
        // The flag stem asked second: out names the neighbour, the first argument.
        EXPECT_EQ(CLocStem::ResolveFlagConflict(g, f, out, params), bFilledToo ? 0 : 1) << bFilledToo;
        EXPECT_EQ(Codes(g), bFilledToo ? std::vector<int> { 134 } : std::vector<int> {}) << bFilledToo;
        if (!bFilledToo) {
            EXPECT_EQ(out, 1);
        }
    }
}

// Stems of opposite directions and unequal evidence: the weaker gives up the shared head; it is
// named when that was its only one.
TEST(StemConflicts, TheWeakerOfOppositeStemsGivesUpTheSharedHead)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    for (const bool bOwnHeadToo : { false, true }) {
        CLocStem a(nullptr, true);
        CLocStem b(nullptr, true);
        test::SetStemRect(a, 300, 100, 303, 200);
        test::SetStemRect(b, 315, 180, 318, 220); // too short to count as a stem
        SetHeads(a, { { 130, 192, 1, 1 }, { 131, 185, 0, 1 } });
        SetHeads(b, { { 131, 185, 1, 1 } });
        if (bOwnHeadToo)
            SetHeads(b, { { 129, 200, 0, 1 } });
        a.m_nDirection = 0;
        b.m_nDirection = 1;
        ASSERT_GT(a.StemEvidence(params, b), b.StemEvidence(params, a));
        int out = -1;
        EXPECT_EQ(a.ResolveSharedHeads(b, out, params), bOwnHeadToo ? 0 : 1) << bOwnHeadToo;
        if (!bOwnHeadToo) {
            EXPECT_EQ(out, 0);
        }
        EXPECT_EQ(Codes(a), (std::vector<int> { 130, 131 })) << bOwnHeadToo;
        EXPECT_EQ(Codes(b), bOwnHeadToo ? std::vector<int> { 129 } : std::vector<int> {}) << bOwnHeadToo;
    }
}

// A rising stem ending where a falling one of equal evidence begins, both with more than one head,
// sharing one: the falling stem keeps the shared head and the rising one gives it up.
TEST(StemConflicts, StemsMeetingEndToEndGiveTheSharedHeadToOne)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    CLocStem a(nullptr, true);
    CLocStem b(nullptr, true);
    // The shared head, columns 303 .. 315, lies left of the rising stem and right of the falling one.
    test::SetStemRect(a, 315, 100, 318, 200);
    test::SetStemRect(b, 300, 200, 303, 300);
    SetHeads(a, { { 132, 180, 1, 1 }, { 130, 195, 1, 1 } });
    SetHeads(b, { { 130, 195, 0, 1 }, { 128, 215, 0, 1 } });
    a.m_nDirection = 0;
    b.m_nDirection = 1;
    ASSERT_EQ(a.StemEvidence(params, b), 2);
    ASSERT_EQ(b.StemEvidence(params, a), 2);
    int out = -1;
    EXPECT_EQ(a.ResolveSharedHeads(b, out, params), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(Codes(a), std::vector<int> { 132 });
    EXPECT_EQ(Codes(b), (std::vector<int> { 130, 128 }));
}

// Opposite stems of equal evidence overlapping along their length and sharing a head: the rising
// stem is cut at the white gap above its foot, losing the head below the gap; left with one head it
// keeps the shared one, which the falling stem gives up.
TEST(StemConflicts, OverlappingOppositeStemsAreCutAtAWhiteGap)
{
    test::TestPage drawn(600, 600);
    drawn.FillRect(315, 300, 319, 401); // the rising stem, broken above its foot
    drawn.FillRect(315, 430, 319, 461);
    drawn.FillRect(300, 350, 304, 501); // the falling stem, whole
    test::EncodedPage encoded(drawn);
    CLocPage page(encoded.rle.get(), nullptr, nullptr);
    TLocStaveParams params;
    params.staffHeight = 80;
    CLocStem a(&page, true);
    CLocStem b(&page, true);
    test::SetStemRect(a, 315, 300, 318, 460);
    test::SetStemRect(b, 300, 350, 303, 500);
    // Heads in columns 303 .. 315: left of the rising stem, right of the falling one.
    SetHeads(a, { { 140, 360, 1, 1 }, { 131, 450, 1, 1 } });
    SetHeads(b, { { 140, 360, 0, 1 }, { 138, 380, 0, 1 } });
    a.m_nDirection = 0;
    b.m_nDirection = 1;
    ASSERT_EQ(a.StemEvidence(params, b), b.StemEvidence(params, a));
    int out = -1;
    EXPECT_EQ(a.ResolveSharedHeads(b, out, params), 0);
    EXPECT_EQ(out, 1);
    EXPECT_LE(a.m_stem.bottom, 430);
    EXPECT_EQ(Codes(a), std::vector<int> { 140 });
    EXPECT_EQ(Codes(b), std::vector<int> { 138 });
}

// Two falling stems of equal evidence share a head: the stem further right gives up its heads left
// of it and keeps those right of it; with heads on its left only it is named.
TEST(StemConflicts, FallingStemsOfEqualEvidenceTreatTheRightStem)
{
    TLocStaveParams params;
    params.staffHeight = 80;
    for (const bool bRightHeadToo : { true, false }) {
        CLocStem left(nullptr, true);
        CLocStem right(nullptr, true);
        test::SetStemRect(left, 300, 100, 303, 200);
        test::SetStemRect(right, 315, 100, 318, 200);
        SetHeads(left, { { 131, 115, 0, 1 } });
        SetHeads(right, { { 131, 115, 1, 1 } });
        if (bRightHeadToo)
            SetHeads(right, { { 132, 108, 0, 1 } });
        left.m_nDirection = right.m_nDirection = 1;
        int out = -1;
        const int result = left.ResolveSharedHeads(right, out, params);
        EXPECT_EQ(out, 0) << bRightHeadToo;
        if (bRightHeadToo) {
            ASSERT_EQ(left.StemEvidence(params, right), right.StemEvidence(params, left));
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Codes(right), std::vector<int> { 132 });
            EXPECT_EQ(right.m_nLeftHeads, 0);
            EXPECT_EQ(right.m_nRightHeads, 1);
            EXPECT_EQ(Codes(left), std::vector<int> { 131 });
        } else {
            EXPECT_EQ(result, 1);
        }
    }
}

// A page with one stave whose stems carry beam bands.
struct BeamRunFixture
{
    BeamRunFixture()
        : drawn(600, 400)
        , encoded(drawn)
        , trace(test::MakeStaffTrace(150, 20, 0, 599))
        , page(encoded.rle.get(), nullptr, nullptr)
        , beam(&page)
    {
        CLocStave* pStave = page.GetOrCreateStave(0);
        pStave->Params().Setup(&trace, nullptr, 24, 26, 3);
        beam.m_start = CPoint(100, 100);
        beam.m_end = CPoint(400, 100);
        beam.m_nValid = 1;
    }
    // A stem below the beam line with band counts (left, right) at its top end.
    void AddStem(int left, int nLeft, int nRight)
    {
        CLocStave* pStave = page.GetStave(0);
        CLocStem stem(&page, true);
        test::SetStemRect(stem, left, 100, left + 3, 200);
        stem.m_aEndBeams[0] = TStemEndBeams { nLeft, nRight, 100, 106, 106, 6, 0.0 };
        pStave->InsertStemAt(0, stem);
        for (int k = 0; k < beam.m_nStems; ++k)
            ++beam.m_aStems[k].nStem;
        beam.AddStem(0, 0, 0);
    }
    std::vector<std::pair<int, int>> Runs(int level, std::vector<prodigy::TLocSegment>* pSegments = nullptr)
    {
        std::vector<std::pair<int, int>> runs;
        TLocBeamRun run(&beam, level);
        const TLocBeamRun end = TLocBeamRun::EndOf(run);
        for (int guard = 0; run.Differs(end) && guard < 50; ++guard, run.Next()) {
            runs.emplace_back(run.First(), run.End());
            if (pSegments)
                pSegments->push_back(run.GetSegment());
        }
        return runs;
    }
    test::TestPage drawn;
    test::EncodedPage encoded;
    TStaffTrace trace;
    CLocPage page;
    TLocBeam beam;
};

TEST(BeamRuns, RunsOfEachLevel)
{
    BeamRunFixture one;
    one.AddStem(100, 0, 1);
    EXPECT_TRUE(one.Runs(0).empty());
    EXPECT_TRUE(one.Runs(1).empty());

    BeamRunFixture f;
    f.AddStem(100, 0, 2); // leftmost: two bands to the right
    f.AddStem(200, 2, 1);
    f.AddStem(300, 1, 0);
    f.AddStem(380, 0, 0); // no bands at all
    EXPECT_EQ(f.Runs(0), (std::vector<std::pair<int, int>> { { 0, 4 } }));
    EXPECT_EQ(f.Runs(1), (std::vector<std::pair<int, int>> { { 0, 2 } }));
    EXPECT_TRUE(f.Runs(-1).empty());

    // A band on the left side only: a hook one spacing long pointing left.
    BeamRunFixture hook;
    hook.AddStem(100, 0, 1);
    hook.AddStem(300, 2, 0);
    std::vector<prodigy::TLocSegment> segments;
    EXPECT_EQ(hook.Runs(1, &segments), (std::vector<std::pair<int, int>> { { 1, 2 } }));
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].x0, 300 - 20);
    EXPECT_EQ(segments[0].x1, 300);
    EXPECT_EQ(segments[0].y0, 106);
    EXPECT_EQ(segments[0].thickness, 6);
}

TEST(BeamRuns, SegmentsThatCannotBeDrawnAreZero)
{
    const auto isZero = [](const prodigy::TLocSegment& s) {
        return s.x0 == 0 && s.y0 == 0 && s.x1 == 0 && s.y1 == 0 && s.thickness == 0;
    };
    // The run's last stem lost its bands after the run was found.
    BeamRunFixture lost;
    lost.AddStem(100, 0, 2);
    lost.AddStem(200, 2, 1);
    TLocBeamRun run(&lost.beam, 1);
    ASSERT_EQ(std::make_pair(run.First(), run.End()), std::make_pair(0, 2));
    EXPECT_FALSE(isZero(run.GetSegment()));
    CLocStave* pStave = lost.page.GetStave(0);
    for (int k = 0; k < pStave->GetStemCount(); ++k)
        if (pStave->GetStem(k).m_stem.left == 200)
            pStave->GetStem(k).m_aEndBeams[0] = TStemEndBeams { 0, 0, 100, 106, 106, 6, 0.0 };
    EXPECT_TRUE(isZero(run.GetSegment()));

    // A hook pointing left from a stem near the page's left edge would start outside the page.
    BeamRunFixture edge;
    edge.AddStem(10, 2, 0);
    edge.AddStem(300, 0, 0);
    std::vector<prodigy::TLocSegment> segments;
    EXPECT_EQ(edge.Runs(1, &segments), (std::vector<std::pair<int, int>> { { 0, 1 } }));
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_TRUE(isZero(segments[0]));
}

} // namespace
} // namespace qm
