// The curve detector on drawn staves: its records, the tuplet record and number reader with a text
// engine that answers from the drawn page's truth, the edge tracers, the stroke follower, slurs
// and ties from their crest runs and ties between note heads with an oracle short-tie net.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/tuplet.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/textocr.h"
#include "settings/propertiesowner.h"

#include "detectionharness.h"
#include "pagetestutil.h"
#include "recognition/detect/tests/loctestutil.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// Reads, for a rectangle, the drawn texts whose boxes lie at least half inside it.
class TruthOcr : public CTextOcr
{
public:
    void RecognizePage(const TOcrPageImages&, const TStaffTrace*, int, CProgressInterface*) override { }
    void RecognizeRegion(const TOcrPageImages&, const CRect&) override { }
    void RecognizeWord(const TOcrPageImages&, const CRect&) override { }
    int RecognizeNumber(const TOcrPageImages&, const CRect&) override { return -1; }
    void InterpretTexts(CLocPage&) override { }
    void ReadRect(const CRect& rect) override
    {
        ++reads;
        asked = rect;
        askedField = RectField();
        m_results.words.clear();
        for (const auto& [box, text] : truth) {
            CRect common;
            if (common.IntersectRect(&box, &rect)
                && 2 * common.Width() * common.Height() >= box.Width() * box.Height())
                m_results.words.push_back(cutText && common != box ? Word(common, cutText) : Word(box, text));
        }
    }
    void SetPageWords(std::vector<TOcrSymbol> words) { m_results.words = std::move(words); }
    // A word of the whole-page reading.
    void AddPageWord(const CRect& box, const char* text) { m_results.lines.push_back({ Word(box, text) }); }
    static TOcrSymbol Word(const CRect& box, const char* text)
    {
        TOcrSymbol word;
        word.Rect = box;
        word.Recognized = text;
        return word;
    }

    std::vector<std::pair<CRect, const char*>> truth;
    // What a box the rectangle cuts reads as, when not its own text.
    const char* cutText = nullptr;
    int reads = 0;
    CRect asked; // the last rectangle read
    TRectField askedField = TRectField::Words;
};

// Answers every short-tie question with one class.
class ShortTieOracle : public prodigy::Prodigy
{
public:
    prodigy::SymbolData ClassifyShortTie(const prodigy::TRect&) override
    {
        ++calls;
        prodigy::SymbolData d;
        d.code = answer;
        return d;
    }
    int answer = 208;
    int calls = 0;
};

// A staff of spacing 20 with its top line at row 300, set up as stave 0 of a location set over
// the drawn page, with hollow heads 24 wide and beams 6 thick.
struct CurvePage
{
    static constexpr int S = 20;
    static constexpr int kTop = 300;
    static constexpr int W = 24;
    static constexpr int B = 6;

    explicit CurvePage(int width = 1400, int height = 900)
        : page(width, height)
        , trace(test::MakeStaffTrace(kTop, S, 20, width - 20))
    {
        page.DrawStaff(20, width - 20, kTop, S, 2);
    }
    CCurveDetector& Run()
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        table = std::make_unique<TStaffParamTable>();
        table->nStaves = 1 + int(lower.size());
        table->aStaff[0] = trace;
        for (std::size_t k = 0; k < lower.size(); ++k)
            table->aStaff[k + 1] = lower[k];
        pTable = table.get();
        located = std::make_unique<CLocPage>(encoded->rle.get(), &pTable, nullptr);
        located->SetNets(&nets);
        for (int k = 0; k < table->nStaves; ++k) {
            CLocStave* pStave = located->GetOrCreateStave(k);
            pStave->Params().Setup(&table->aStaff[k], &encoded->info, 26, 28, 2);
            pStave->Params().nHollowHeadWidth.Seed(W);
            pStave->Params().beamThickness.Seed(B);
        }
        CCurveDetector& detector = located->GetCurveDetector();
        detector.SetTextOcr(&ocr);
        detector.SelectStave(0);
        return detector;
    }
    CLocPage& Located() { return *located; }
    // A further stave below, drawn like the first, its trace carrying the flag word.
    void AddStave(int top, int flags = 0)
    {
        lower.push_back(test::MakeStaffTrace(top, S, 20, page.Width() - 20));
        lower.back().nLeftFlags = flags;
        page.DrawStaff(20, page.Width() - 20, top, S, 2);
    }
    // A stem of the stave carrying one head at the staff position.
    void AddHead(int position, const CRect& head, int stave = 0)
    {
        CLocStem stem(located.get(), true);
        stem.AddNote(position, head);
        stem.m_stem = CRect(head.right - 2, head.top - 60, head.right, head.bottom);
        stem.m_nAddedByPosition = 1;
        located->GetStave(stave)->AddStemSorted(stem);
    }
    // The black run of row y through column x, as a run rectangle (left, y, right, y).
    CRect RunAt(int x, int y) const
    {
        int left = x, right = x;
        while (page.Ink(left - 1, y))
            --left;
        while (page.Ink(right + 1, y))
            ++right;
        return CRect(left, y, right + 1, y);
    }
    // An arc over x0 .. x1 whose crest lies at row y in the middle: bowing upward, its left and
    // right tips lie depthLeft and depthRight rows below the crest (above it for negative depths).
    // Answers the crest run.
    CRect DrawArc(int x0, int x1, int y, int depthLeft, int depthRight, int thickness = 3)
    {
        const double xm = (x0 + x1) / 2.0;
        const double half = (x1 - x0) / 2.0;
        for (int x = x0; x <= x1; ++x) {
            const double u = (x - xm) / half;
            const double off = (x < xm ? depthLeft : depthRight) * u * u;
            const int row = int(std::lround(y + off));
            if (depthLeft >= 0)
                page.FillRect(x, row, x + 1, row + thickness);
            else
                page.FillRect(x, row - thickness + 1, x + 1, row + 1);
        }
        return RunAt(int(xm), y);
    }
    // A tie bowing upward with straight legs: rising one row per column for the given rows from
    // x0, flat for the given width, then falling as it rose. Answers its crest run.
    CRect DrawTie(int x0, int yTip, int rise, int flat, int thickness = 2)
    {
        for (int i = 0; i <= rise; ++i) {
            page.FillRect(x0 + i, yTip - i, x0 + i + 1, yTip - i + thickness);
            const int xr = x0 + 2 * rise + flat - i;
            page.FillRect(xr, yTip - i, xr + 1, yTip - i + thickness);
        }
        page.FillRect(x0 + rise, yTip - rise, x0 + rise + flat, yTip - rise + thickness);
        return RunAt(x0 + rise + flat / 2, yTip - rise);
    }

    test::TestPage page;
    TStaffTrace trace;
    std::vector<TStaffTrace> lower;
    ShortTieOracle nets;
    TruthOcr ocr;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<TStaffParamTable> table;
    TStaffParamTable* pTable = nullptr;
    std::unique_ptr<CLocPage> located;
};

// Records that count their destruction.
int g_nDestroyed = 0;
struct CountedArc : CArcheInfo
{
    ~CountedArc() override { ++g_nDestroyed; }
};
struct CountedEnding : CEnding
{
    ~CountedEnding() override { ++g_nDestroyed; }
};
struct CountedTuplet : CTuplet
{
    CountedTuplet()
        : CTuplet(nullptr, nullptr)
    {
    }
    ~CountedTuplet() override { ++g_nDestroyed; }
};

TEST(CurveDetectorRecord, ClearingDeletesEachRecordOnceAndTheStaveParametersAreACopy)
{
    CurvePage f;
    CCurveDetector& d = f.Run();
    g_nDestroyed = 0;
    d.AddArc(new CountedArc);
    d.AddArc(new CountedArc);
    d.AppendTuplet(new CountedTuplet);
    d.AddEnding(new CountedEnding);
    d.Clear();
    EXPECT_EQ(g_nDestroyed, 4);
    EXPECT_EQ(d.GetArcCount() + d.GetTupletCount() + d.GetEndingCount(), 0);
    d.Clear();
    EXPECT_EQ(g_nDestroyed, 4);

    d.Params().nHollowHeadWidth.Seed(99);
    EXPECT_EQ(f.Located().GetStave(0)->Params().nHollowHeadWidth.nMean, CurvePage::W);
}

// ---- The arc record ----

TLocStaveParams ArcParams()
{
    TLocStaveParams p;
    p.nHollowHeadWidth.Seed(10);
    p.beamThickness.Seed(5);
    return p;
}

CArcheInfo MakeArc(CPoint left, CPoint right, const CRect& core, bool bDown = false)
{
    CArcheInfo arc;
    arc.start = left;
    arc.end = right;
    arc.inner = core;
    arc.bDown = bDown;
    arc.UpdateEndRect();
    return arc;
}

TEST(ArcRecord, FalseArcRulesAtTheirBoundaries)
{
    const TLocStaveParams p = ArcParams(); // W 10, B 5
    struct Case
    {
        const char* name;
        CArcheInfo arc;
        bool bFalse;
    };
    const Case cases[] = {
        // 110 wide (11 W), end rectangle exactly 6 (1.2 B) high.
        { "long and exactly 1.2 B high", MakeArc({ 0, 106 }, { 110, 106 }, CRect(30, 100, 80, 104)), true },
        { "long and one row higher is no flat arc",
            MakeArc({ 0, 107 }, { 110, 107 }, CRect(30, 100, 80, 104)), false },
        // Tips at the core's sides skip the flat-tail rule (s = 0); the tails are empty boxes,
        // which count as dense.
        { "tips at the core's sides", MakeArc({ 30, 100 }, { 60, 100 }, CRect(30, 100, 60, 104)), true },
        { "a flat tail beyond the right side", MakeArc({ 30, 110 }, { 80, 105 }, CRect(30, 100, 60, 104)),
            true },
        { "long tails that drop keep the arc", MakeArc({ 0, 120 }, { 80, 120 }, CRect(30, 100, 50, 104)),
            false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.arc.IsFalseArc(p), c.bFalse) << c.name;
    // Rule 2 never fires for dl = dr = 0: the arc falls to the density rule instead.
    EXPECT_EQ(cases[2].arc.FalseArcRule(p), 8);
}

TEST(ArcRecord, MergingWithAKeptArc)
{
    // End rectangles that do not meet are never merged, even with touching cores.
    CArcheInfo kept = MakeArc({ 0, 20 }, { 40, 20 }, CRect(10, 0, 30, 4));
    const CArcheInfo apart = MakeArc({ 42, 60 }, { 80, 60 }, CRect(30, 4, 60, 8));
    EXPECT_FALSE(apart.MergeInto(kept));

    // Opposite bows overlapping by more than half of the smaller: the larger stays.
    CArcheInfo small = MakeArc({ 10, 10 }, { 50, 10 }, CRect(20, 0, 40, 4));
    const CArcheInfo large = MakeArc({ 5, 2 }, { 60, 2 }, CRect(15, 10, 45, 14), true);
    const CArcheInfo largeCopy = large;
    EXPECT_TRUE(large.MergeInto(small));
    EXPECT_EQ(small.rect, largeCopy.rect);
    EXPECT_TRUE(small.bDown);

    // A continuation to the right at the same height extends the kept arc.
    CArcheInfo left = MakeArc({ 0, 30 }, { 60, 30 }, CRect(10, 0, 50, 20));
    const CArcheInfo right = MakeArc({ 40, 30 }, { 100, 30 }, CRect(53, 0, 90, 20));
    EXPECT_TRUE(right.MergeInto(left));
    EXPECT_EQ(left.inner.right, 90);
    EXPECT_EQ(left.end, CPoint(100, 30));
}

TEST(ArcRecord, WedgeWalkOfAnEmptyOrZeroWidthCoreFailsWithoutDividing)
{
    CurvePage f;
    f.Run();
    CArcheInfo wedge(f.Located().GetRleImage(), &f.Located());
    wedge.nToolId = 16504;
    wedge.inner = CRect(500, 100, 500, 140);
    const int legs[2][4] = { { 500, 120, 500, 100 }, { 500, 120, 500, 140 } };
    std::copy(legs[0], legs[0] + 4, wedge.firstLine);
    std::copy(legs[1], legs[1] + 4, wedge.secondLine);
    EXPECT_FALSE(wedge.CheckCrescendoWedge(f.Located().GetStave(0)->Params()));
    EXPECT_FALSE(wedge.CheckDecrescendoWedge(f.Located().GetStave(0)->Params()));
}

TEST(ArcRecord, AHairpinBelongsToTheGapItLiesIn)
{
    CurvePage f;
    f.Run();
    const TLocStaveParams& p = f.Located().GetStave(0)->Params(); // top line 300, H 80, S 20
    struct Case
    {
        CRect core;
        bool bTouches;
    };
    const Case cases[] = {
        { CRect(400, 250, 500, 290), false }, // above the stave, clear of it
        { CRect(400, 250, 500, 298), true }, // reaching the band 0.1 S above the top line
        { CRect(400, 383, 500, 420), false }, // below the last stave, clear of it
        { CRect(400, 370, 500, 420), true }, // starting inside the stave
    };
    for (const Case& c : cases) {
        CArcheInfo hairpin(nullptr, &f.Located());
        hairpin.inner = c.core;
        hairpin.nStaff = -1;
        EXPECT_EQ(hairpin.AssignStave(p, 0, 1), c.bTouches) << c.core.top << ".." << c.core.bottom;
        EXPECT_EQ(hairpin.nStaff, c.bTouches ? -1 : 0);
    }
}

// ---- The tuplet record ----

TEST(TupletRecord, NumbersStavesPartsAndJoining)
{
    CurvePage f;
    f.Run();
    for (int k = 1; k < 5; ++k)
        f.Located().GetOrCreateStave(k);
    CTuplet t(nullptr, &f.Located());
    const std::pair<int, int> numbers[] = { { 0, 3 }, { 1, 3 }, { 2, 2 }, { 7, 7 } };
    for (const auto& [given, stored] : numbers) {
        CTuplet source(nullptr, &f.Located());
        source.SetNumber(given);
        t.Assign(source);
        EXPECT_EQ(t.GetNumber(), stored) << given;
    }
    const std::pair<int, int> staves[] = { { 70, 4 }, { -3, 0 }, { 2, 2 } };
    for (const auto& [given, stored] : staves) {
        t.SetStave(given);
        EXPECT_EQ(t.GetStave(), stored) << given;
    }
    t.SetLeftPart(CRect(100, 100, 120, 110));
    EXPECT_FALSE(t.ContainsRect(CRect(101, 101, 102, 102)));

    // Two facing halves 3 head widths (72) apart are not joined; one pixel less they are (the
    // part is taken even though no number can be read without a detector).
    const TLocStaveParams& p = f.Located().GetStave(0)->Params();
    const std::pair<int, bool> gaps[] = { { 72, false }, { 71, true } };
    for (const auto& [gap, bJoined] : gaps) {
        CTuplet left(nullptr, &f.Located());
        left.SetSide(-1);
        left.SetLeftPart(CRect(100, 100, 130, 110));
        CTuplet right(nullptr, &f.Located());
        right.SetSide(-1);
        right.SetRightPart(CRect(130 + gap, 100, 160 + gap, 110));
        int number = 0;
        CRect numberRect;
        EXPECT_FALSE(left.MergeWith(right, p, number, numberRect));
        EXPECT_EQ(!left.GetRightPart().IsRectEmpty(), bJoined) << gap;
    }
}

// ---- The tuplet number reader ----

TEST(TupletNumberReader, WordsCandidatesGlyphsAndTheirRefusals)
{
    CurvePage f;
    // A "2" glyph 12 x 30 with a "1" glyph 3 pixels left of it, above the staff.
    f.page.FillRect(612, 200, 624, 230);
    f.page.FillRect(597, 200, 609, 230);
    CCurveDetector& d = f.Run();
    const TLocStaveParams& p = f.Located().GetStave(0)->Params();
    f.ocr.truth = { { CRect(612, 200, 624, 230), "2" }, { CRect(597, 200, 609, 230), "1" } };

    CRect r;
    EXPECT_EQ(ReadDigitsAt(r, d, p, CRect(608, 195, 628, 235), false, nullptr), 12);
    EXPECT_EQ(r, CRect(597, 200, 624, 230));

    // A glyph taller than three spacings is not given to the engine.
    const int reads = f.ocr.reads;
    CRect tall(600, 100, 620, 200);
    EXPECT_EQ(ReadNumberWord(tall, d, p), -1);
    EXPECT_EQ(f.ocr.reads, reads);

    // Exactly half on a located time signature: refused before looking.
    f.Located().m_mgrTimeSign.AddTracedPart(true, 0, CRect(608, 195, 618, 235), 4, 4);
    EXPECT_EQ(ReadDigitsAt(r, d, p, CRect(608, 195, 628, 235), false, nullptr), -1);
    EXPECT_EQ(f.ocr.reads, reads);
    f.Located().m_mgrTimeSign.RemoveAll();

    // A candidate without a digit sends the reading to the glyph; one with a digit answers.
    f.Located().m_digitCandidates.push_back({ TRectXYWH { 612, 200, 12, 30 }, -1 });
    EXPECT_EQ(ReadDigitsAt(r, d, p, CRect(612, 200, 624, 230), true, nullptr), 2);
    f.Located().m_digitCandidates.front().nValue = 5;
    EXPECT_EQ(ReadDigitsAt(r, d, p, CRect(612, 200, 624, 230), true, nullptr), 5);
    f.Located().m_digitCandidates.clear();

    // The page's words stay as the page's reading left them.
    f.ocr.SetPageWords({ TruthOcr::Word(CRect(10, 10, 20, 20), "Allegro") });
    EXPECT_EQ(ReadDigitsAt(r, d, p, CRect(608, 195, 628, 235), false, nullptr), 12);
    ASSERT_EQ(f.ocr.GetWords().size(), 1u);
    EXPECT_EQ(f.ocr.GetWords()[0].Recognized, CString("Allegro"));

    // A page word "O" reads as 0, which the tuplet reading refuses.
    f.ocr.AddPageWord(CRect(900, 200, 912, 230), "O");
    EXPECT_EQ(ReadDigitsAt(r, d, p, CRect(898, 198, 914, 232), true, nullptr), 0);
    EXPECT_EQ(d.ReadTupletNumber(r, CRect(898, 198, 914, 232), &p), -1);
}

// A search rectangle over the top staff line finds no glyph of its own: it is tried again moved
// up to end at the line, where the number stands.
TEST(TupletNumberReader, ARectangleOverTheTopLineIsTriedAgainAboveIt)
{
    for (const bool bNumber : { true, false }) {
        CurvePage f;
        if (bNumber)
            f.page.FillRect(600, 262, 612, 288);
        CCurveDetector& d = f.Run();
        const TLocStaveParams& p = f.Located().GetStave(0)->Params();
        if (bNumber)
            f.ocr.truth = { { CRect(600, 262, 612, 288), "3" } };
        CRect r;
        EXPECT_EQ(ReadDigitsAt(r, d, p, CRect(598, 292, 614, 322), false, nullptr), bNumber ? 3 : -1);
        if (bNumber) {
            EXPECT_EQ(r, CRect(600, 262, 612, 288));
        }
    }
}

TEST(TupletNumberReader, TheWideningTakesARunEndingJustLeftOfTheGlyph)
{
    CurvePage f;
    // A glyph over columns 600 .. 611 whose row 220 starts two columns in, with a run of ten
    // columns ending right at the glyph's left edge in that row.
    f.page.FillRect(600, 200, 612, 230);
    f.page.FillRect(590, 220, 602, 221, false);
    f.page.FillRect(590, 220, 600, 221);
    CCurveDetector& d = f.Run();
    const TLocStaveParams& p = f.Located().GetStave(0)->Params();
    // Only a rectangle that reaches the run holds half of the word.
    f.ocr.truth = { { CRect(575, 200, 612, 230), "7" } };
    CRect r;
    EXPECT_EQ(ReadDigitsAt(r, d, p, CRect(596, 195, 616, 235), true, nullptr), 7);
    EXPECT_EQ(r, CRect(575, 200, 612, 230));
}

// A digit the search rectangle cuts is read whole first, since its cut piece reads as another
// digit; a digit the rectangle holds whole is read as the first try finds it.
TEST(TupletNumberReader, ADigitTheSearchCutsIsReadWhole)
{
    struct Case
    {
        const char* what;
        CRect search;
    };
    const Case cases[] = {
        { "top cut", CRect(596, 210, 616, 240) },
        { "bottom cut", CRect(596, 190, 616, 222) },
        { "whole", CRect(596, 195, 616, 235) },
    };
    for (const Case& c : cases) {
        CurvePage f;
        f.page.FillRect(600, 200, 612, 230);
        CCurveDetector& d = f.Run();
        const TLocStaveParams& p = f.Located().GetStave(0)->Params();
        f.ocr.truth = { { CRect(600, 200, 612, 230), "3" } };
        f.ocr.cutText = "9";
        CRect r;
        EXPECT_EQ(ReadDigitsAt(r, d, p, c.search, true, nullptr), 3) << c.what;
        EXPECT_EQ(r, CRect(600, 200, 612, 230)) << c.what;
    }
}

// ---- Edge tracing and stroke following ----

// A stroke 6 wide going down and left one column per row from (700, 600) for 20 rows, whose
// left edge steps right by the given amount at row 610.
void DrawSteppedStroke(test::TestPage& page, int step)
{
    for (int i = 0; i < 20; ++i) {
        const int x = 700 - i + (i >= 10 ? step + 1 : 0);
        page.FillRect(x, 600 + i, x + 6, 601 + i);
    }
}

TEST(ArcEdgeTracing, StartOnWhiteAndSidewaysSteps)
{
    const std::pair<int, bool> steps[] = { { 3, true }, { 4, false } };
    for (const auto& [step, bCrosses] : steps) {
        CurvePage f;
        DrawSteppedStroke(f.page, step);
        CCurveDetector& d = f.Run();
        CPoint tip(0, 0);
        EXPECT_FALSE(d.TraceLeftEdgeDown(CPoint(650, 600), tip, 1));
        tip = CPoint(700, 600);
        EXPECT_TRUE(d.TraceLeftEdgeDown(CPoint(700, 600), tip, 1));
        EXPECT_EQ(tip.y > 610, bCrosses) << step << ": " << tip.y;
    }
}

// A stroke falling two columns per row that turns into a stem: once neither edge has moved for
// more than B / 2 rows, the trace ends with the tip at the stem's saved left edge, the stuck
// count of rows past the last row read, not at the stem's foot.
TEST(ArcEdgeTracing, AnEdgeThatStopsMovingEndsTheTraceAtTheSavedColumn)
{
    CurvePage f;
    for (int i = 0; i < 10; ++i)
        f.page.FillRect(700 - 2 * i, 600 + i, 706 - 2 * i, 601 + i);
    f.page.FillRect(680, 610, 686, 640);
    CCurveDetector& d = f.Run();
    CPoint tip(700, 600);
    ASSERT_TRUE(d.TraceLeftEdgeDown(CPoint(700, 600), tip, 1));
    // Row 611 is the first whose edges did not move (saved, stuck count 1); rows 612 .. 614 count
    // on, and the fourth unmoved row (614, count 4 > B / 2) ends the trace at row 614 + 4.
    EXPECT_EQ(tip, CPoint(680, 618));
}

// A stroke 40 wide falling two columns per row onto a run twice as long, two rows thick, between
// two staves (the floor is row 760, T is 2): in mid-gap the trace runs on to the long run's last
// row; where that row lies within T of the floor, the long run stops the trace at the row before.
TEST(ArcEdgeTracing, ALongRunNearTheFloorStopsTheTrace)
{
    const struct
    {
        int row; // the long run's first row
        CPoint tip;
    } cases[] = {
        { 740, CPoint(620, 741) },
        { 757, CPoint(586, 758) },
        { 758, CPoint(584, 758) },
    };
    for (const auto& c : cases) {
        CurvePage f;
        f.AddStave(762);
        for (int y = 600; y < c.row; ++y) {
            const int x = 900 - 2 * (y - 600);
            f.page.FillRect(x, y, x + 40, y + 1);
        }
        const int x = 900 - 2 * (c.row - 600);
        f.page.FillRect(x, c.row, x + 80, c.row + 2);
        CCurveDetector& d = f.Run();
        CPoint tip(900, 600);
        ASSERT_TRUE(d.TraceLeftEdgeDown(CPoint(900, 600), tip, 1)) << c.row;
        EXPECT_EQ(tip, c.tip) << c.row;
    }
}

TEST(ArcEdgeTracing, AStrokeIntoAHeadIsBridgedAlongItsLastStretch)
{
    CurvePage f;
    // Down and left at one column per row from (800, 560) to (760, 600), a head over rows
    // 600 .. 613, then the same line on below it.
    for (int i = 0; i <= 70; ++i)
        f.page.FillRect(800 - i, 560 + i, 806 - i, 561 + i);
    f.page.FillEllipse(736, 607, 30, 14);
    CCurveDetector& d = f.Run();
    CPoint tip(800, 560);
    EXPECT_TRUE(d.TraceLeftEdgeDown(CPoint(800, 560), tip, 1));
    EXPECT_GT(tip.y, 614);
}

// Each tracer has its own bridge: a stroke running into a head in any of the four directions is
// traced on beyond the head, and the in-staff probe of the same direction only moves a tip onto a
// short run.
TEST(ArcEdgeTracing, EachDirectionBridgesAHeadAndProbesOnlyShortRuns)
{
    struct Direction
    {
        const char* name;
        int dx;
        int dy;
        bool (CCurveDetector::*trace)(CPoint, CPoint&, int);
        bool (CCurveDetector::*bridge)(CPoint, CPoint&, CPoint, int) const;
        bool (CCurveDetector::*probe)(CPoint, CPoint&, CPoint, int) const;
    };
    const Direction directions[] = {
        { "left down", -1, 1, &CCurveDetector::TraceLeftEdgeDown, &CCurveDetector::BridgeLeftDown,
            &CCurveDetector::ProbeLeftDown },
        { "left up", -1, -1, &CCurveDetector::TraceLeftEdgeUp, &CCurveDetector::BridgeLeftUp,
            &CCurveDetector::ProbeLeftUp },
        { "right down", 1, 1, &CCurveDetector::TraceRightEdgeDown, &CCurveDetector::BridgeRightDown,
            &CCurveDetector::ProbeRightDown },
        { "right up", 1, -1, &CCurveDetector::TraceRightEdgeUp, &CCurveDetector::BridgeRightUp,
            &CCurveDetector::ProbeRightUp },
    };
    for (const Direction& dir : directions) {
        CurvePage f;
        const int x0 = dir.dx < 0 ? 800 : 700;
        const int y0 = dir.dy > 0 ? 560 : 660;
        for (int i = 0; i <= 70; ++i) {
            const int x = x0 + dir.dx * i;
            f.page.FillRect(x, y0 + dir.dy * i, x + 6, y0 + dir.dy * i + 1);
        }
        f.page.FillEllipse(x0 + dir.dx * 47 + (dir.dx < 0 ? -17 : 22), y0 + dir.dy * 47, 30, 14);
        CCurveDetector& d = f.Run();
        const CPoint start(dir.dx < 0 ? x0 : x0 + 5, y0);
        CPoint tip = start;
        EXPECT_TRUE((d.*dir.trace)(start, tip, 1)) << dir.name;
        EXPECT_GT(dir.dy * (tip.y - (y0 + dir.dy * 54)), 0) << dir.name << ": " << tip.y;
        // A stop point on white bridges nothing and leaves the probe's tip alone.
        CPoint e(1, 1);
        EXPECT_FALSE((d.*dir.bridge)(CPoint(300, 200), e, start, 1)) << dir.name;
        CPoint probed(1, 1);
        EXPECT_FALSE((d.*dir.probe)(CPoint(300, 200), probed, start, 1)) << dir.name;
        EXPECT_EQ(probed, CPoint(1, 1)) << dir.name;
    }
}

TEST(ArcEdgeTracing, ALongChainOfBridgesEndsWithoutRecursion)
{
    // Across a 600-dpi page width: a stroke falling one row per column with a head every 60
    // columns, each passed by a bridge.
    CurvePage f(4960, 5400);
    for (int i = 0; i < 4800; ++i) {
        const int x = 4900 - i;
        f.page.FillRect(x, 450 + i, x + 6, 451 + i);
        if (i % 60 == 30)
            f.page.FillEllipse(x, 451 + i, 26, 12);
    }
    CCurveDetector& d = f.Run();
    CPoint tip(4900, 450);
    bool bTraced = false;
    // On a worker with a small stack: the walk does not grow the stack with the bridges.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { bTraced = d.TraceLeftEdgeDown(CPoint(4900, 450), tip, 1); }));
    worker->setStackSize(256 * 1024);
    worker->start();
    worker->wait();
    EXPECT_TRUE(bTraced);
    EXPECT_GT(tip.y, 450 + 4000);
}

TEST(StrokeFollower, StopsOnAStaffLineAndOnAHead)
{
    CurvePage f;
    // A thin stroke in the space below the top line falling onto the second line (row 320).
    for (int x = 400; x < 440; ++x)
        f.page.FillRect(x, 305 + (x - 400) / 3, x + 1, 307 + (x - 400) / 3);
    // A thin stroke above the staff running into a filled head.
    f.page.FillRect(400, 150, 460, 152);
    f.page.FillEllipse(470, 151, 24, 18);
    CCurveDetector& d = f.Run();
    int status = -1;
    std::vector<TStrokeSpan> path;
    TStrokeRecord k = d.FollowStroke(TStrokeSpan { 305, 306, 400 }, +1, status, &path);
    EXPECT_EQ(status, STROKE_ON_STAFF_LINE);
    EXPECT_TRUE(k.HasBothEnds());
    k = d.FollowStroke(TStrokeSpan { 150, 151, 400 }, +1, status, &path);
    EXPECT_EQ(status, STROKE_THICK);
    EXPECT_LT(k.c1, 470);
    d.FollowStroke(TStrokeSpan { 150, 151, 600 }, +1, status, &path);
    EXPECT_EQ(status, STROKE_ENDED);
}

// From a thick stroke over the top line (rows 292 .. 309 at column 500), the thin column on the
// line is looked for in columns 501 .. 510 only: the stop column 511 is not examined, and a column
// without a run touching the stroke's rows ends the search.
TEST(StrokeFollower, AThinColumnOnALineIsLookedForWithinHalfASpacing)
{
    const struct
    {
        const char* name;
        int thickTo; // last column of the thick block
        int whiteAt; // a column cleared of ink, 0 for none
        int expected;
    } cases[] = {
        { "thin at the last examined column", 509, 0, 510 },
        { "thin only at the stop column", 510, 0, -1 },
        { "thin at once", 500, 0, 501 },
        { "a white column before a thin one", 502, 503, -1 },
    };
    for (const auto& c : cases) {
        CurvePage f;
        f.page.FillRect(480, 292, c.thickTo + 1, 310);
        if (c.whiteAt)
            f.page.FillRect(c.whiteAt, 280, c.whiteAt + 1, 330, false);
        CCurveDetector& d = f.Run();
        std::vector<TRunRange> found;
        EXPECT_EQ(d.FindThinColumnOnLine({ TRunRange { 292, 309 } }, 500, +1, found), c.expected) << c.name;
        EXPECT_EQ(found.empty(), c.expected < 0) << c.name;
    }
}

// A window over a thin stroke that runs down onto a staff line gives that one stroke once, however
// many of its column runs lie in the window; a stroke that ends in the blank gives none.
TEST(StrokeFollower, AWindowOverOneStrokeGivesOneRecord)
{
    CurvePage f;
    for (int x = 400; x < 440; ++x)
        f.page.FillRect(x, 305 + (x - 400) / 3, x + 1, 307 + (x - 400) / 3);
    f.page.FillRect(420, 303, 428, 305); // a free stroke ending in the space
    CCurveDetector& d = f.Run();
    std::vector<TStrokeRecord> strokes;
    d.CollectStrokes(TRectXYWH { 398, 303, 30, 15 }, +1, strokes);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].c0, 400);
    EXPECT_EQ(strokes[0].first0, 305);
    EXPECT_TRUE(strokes[0].Descends());
    d.CollectStrokes(TRectXYWH { 398, 303, 0, 15 }, +1, strokes);
    EXPECT_TRUE(strokes.empty());
}

// Two heads under an upward arc's tips pair only at one staff position; heads at two positions
// leave the traced tips as they are.
TEST(StrokeFollower, ArcTipsStayWithoutANotePairOfOnePosition)
{
    for (const bool bSamePosition : { true, false }) {
        CurvePage f;
        const CRect crest = f.DrawArc(400, 600, 250, 30, 30);
        CCurveDetector& d = f.Run();
        f.AddHead(130, CRect(380, 285, 404, 303));
        f.AddHead(bSamePosition ? 130 : 132, CRect(596, 285, 620, 303));
        const TRectXYWH run { crest.left, crest.top, crest.Width(), 1 };
        const TLocNote* pN1 = nullptr;
        const TLocNote* pN2 = nullptr;
        EXPECT_EQ(d.FindSpannedNotes(run, CPoint(400, 280), CPoint(600, 280), true, pN1, pN2), bSamePosition);
        if (bSamePosition) {
            ASSERT_TRUE(pN1 && pN2);
            EXPECT_EQ(pN1->head.left, 380);
            EXPECT_EQ(pN2->head.left, 596);
        } else {
            CPoint left(400, 280), right(600, 280);
            d.RefineArcTips(run, left, right, true);
            EXPECT_EQ(left, CPoint(400, 280));
            EXPECT_EQ(right, CPoint(600, 280));
        }
    }
}

// ---- Slurs and ties from their crests ----

TEST(ArcRecognition, FlatRunsTiesSlursMergesAndTuplets)
{
    CurvePage f;
    const CRect flat = CRect(100, 150, 300, 150);
    f.page.FillRect(100, 150, 300, 153);
    const CRect tie = f.DrawArc(400, 600, 150, 20, 20);
    const CRect slur = f.DrawArc(700, 900, 150, 20, 40);
    CCurveDetector& d = f.Run();

    EXPECT_FALSE(d.FindUpBowArcOutside(flat));
    EXPECT_EQ(d.GetArcCount(), 0);

    ASSERT_TRUE(d.FindUpBowArcOutside(tie));
    EXPECT_EQ(d.GetArc(0).nToolId, 16414);
    EXPECT_LE(std::abs(d.GetArc(0).start.x - 400), CurvePage::S);
    EXPECT_LE(std::abs(d.GetArc(0).end.x - 600), CurvePage::S);
    ASSERT_TRUE(d.FindUpBowArcOutside(slur));
    EXPECT_EQ(d.GetArc(1).nToolId, 16436);

    // A second trace of the same slur, from its crest's second row, is merged.
    const int merges = d.GetMergeCalls();
    const CRect again = f.RunAt(800, slur.top + 1);
    EXPECT_FALSE(d.FindUpBowArcOutside(again));
    EXPECT_EQ(d.GetArcCount(), 2);
    EXPECT_EQ(d.GetMergeCalls(), merges + 1);
}

// A run inside a complete bracket tuplet's rectangle (10 pixels of slack round it) is the bracket's
// line, never traced as a slur; one reaching further out still is.
TEST(ArcRecognition, ARunInABracketTupletIsNoSlur)
{
    const struct
    {
        const char* name;
        int rightReach; // of the tuplet's right part beyond the run's right end
        bool bHalf; // only one part: the bracket is not complete
        int traced;
    } cases[] = {
        { "no tuplet", 0, false, 1 },
        { "inside the tuplet", 5, false, 0 },
        { "at the edge of the slack", -10, false, 0 },
        { "one pixel beyond it", -11, false, 1 },
        { "inside a half bracket", 5, true, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurvePage f;
        const CRect slur = f.DrawArc(700, 900, 150, 20, 40);
        CCurveDetector& d = f.Run();
        if (std::string(c.name) != "no tuplet") {
            auto* pTuplet = new CTuplet(d.GetImage(), &f.Located());
            const int middle = slur.CenterPoint().x;
            pTuplet->SetLeftPart(CRect(slur.left - 5, slur.top - 5, middle, slur.top + 5));
            if (!c.bHalf)
                pTuplet->SetRightPart(CRect(middle, slur.top - 5, slur.right + c.rightReach, slur.top + 5));
            d.AppendTuplet(pTuplet);
        }
        EXPECT_EQ(d.TraceArcFromRun(slur, true), c.traced);
        EXPECT_EQ(d.GetArcCount(), c.traced);
    }
}

// A long tie may be as flat as a line: it is kept when its tips lie at two heads of one staff
// position, and refused as a line otherwise.
TEST(ArcRecognition, ALongFlatTieBetweenHeadsOfOnePitchIsKept)
{
    for (const int secondPosition : { 14, 12 }) {
        CurvePage f;
        // 320 columns (more than 10 head widths), at most 1.2 beam thicknesses high.
        const CRect crest = f.DrawArc(400, 720, 200, 5, 5, 2);
        CCurveDetector& d = f.Run();
        f.AddHead(14, CRect(376, 206, 400, 220));
        f.AddHead(secondPosition, CRect(720, 206, 744, 220));
        EXPECT_EQ(d.FindUpBowArcOutside(crest), secondPosition == 14) << secondPosition;
    }
}

// A tie over the heads of the stave below is met in the band of the stave above: its tips are
// still taken back to those heads, also where the tracer carried them round into a head.
TEST(ArcRecognition, ATieOverTheNextStavesHeadsEndsAtThem)
{
    CurvePage f;
    f.AddStave(460);
    // Filled heads in the first space of the lower stave; the tie rises from their tops.
    f.page.FillEllipse(500, 470, 26, 20);
    f.page.FillEllipse(700, 470, 26, 20);
    const CRect crest = f.DrawArc(505, 695, 445, 16, 16, 3);
    CCurveDetector& d = f.Run();
    f.AddHead(135, CRect(487, 460, 513, 480), 1);
    f.AddHead(135, CRect(687, 460, 713, 480), 1);
    d.SelectStave(0);
    ASSERT_TRUE(d.FindUpBowArcOutside(crest));
    const CArcheInfo& arc = d.GetArc(d.GetArcCount() - 1);
    EXPECT_GE(arc.start.x, 500);
    EXPECT_LE(arc.end.x, 700);
    EXPECT_LE(std::max(arc.start.y, arc.end.y), 462);
}

// A small slur inside the staff, as over grace notes, crosses a staff line on its way to each
// tip: the in-staff trace goes on beyond the line to the tip.
TEST(ArcRecognition, AnArcInsideTheStaffIsTracedAcrossTheStaffLines)
{
    // Staff lines at rows 300, 320, 340 (two rows thick); each arc's tips lie beyond a line.
    for (const bool bDown : { false, true }) {
        CurvePage f;
        const int crestRow = bDown ? 336 : 324;
        const int depth = bDown ? -20 : 20;
        const CRect crest = f.DrawArc(400, 480, crestRow, depth, depth);
        CCurveDetector& d = f.Run();
        ASSERT_TRUE(bDown ? d.FindDownBowArcInside(crest) : d.FindUpBowArcInside(crest)) << bDown;
        const CArcheInfo& arc = d.GetArc(0);
        EXPECT_EQ(arc.bDown, bDown);
        for (const CPoint tip : { arc.start, arc.end })
            EXPECT_LE(std::abs(tip.y - (crestRow + depth)), 3) << bDown << " " << tip.x << "," << tip.y;
        EXPECT_LE(std::abs(arc.start.x - 400), 3) << bDown;
        EXPECT_LE(std::abs(arc.end.x - 480), 3) << bDown;
    }
}

// A curl of a clef or the rim of a head reads like a small tie; the located symbol holding it
// refuses it, while one that holds only part of it does not.
TEST(ArcRecognition, AnArcWithinALocatedClefOrHeadIsItsStroke)
{
    // NarrowHead: the head's box, as located, leaves out the rim's ends; SmallHead: a head under
    // the middle of an arc more than one and a half times its width.
    enum Holder { None, Clef, Head, PartOfIt, NarrowHead, SmallHead };
    for (const Holder holder : { None, Clef, Head, PartOfIt, NarrowHead, SmallHead }) {
        CurvePage f;
        const CRect crest = f.DrawArc(400, 470, 150, 14, 14);
        CCurveDetector& d = f.Run();
        if (holder == Clef)
            f.Located().m_mgrClef.Add(0, CRect(395, 100, 476, 200), 0);
        if (holder == Head)
            f.AddHead(12, CRect(398, 140, 474, 172));
        if (holder == PartOfIt)
            f.Located().m_mgrClef.Add(0, CRect(420, 100, 476, 200), 0);
        if (holder == NarrowHead)
            f.AddHead(12, CRect(410, 140, 462, 172));
        if (holder == SmallHead)
            f.AddHead(12, CRect(420, 140, 452, 172));
        const bool bKept = holder == None || holder == PartOfIt || holder == SmallHead;
        EXPECT_EQ(d.FindUpBowArcOutside(crest), bKept) << holder;
        EXPECT_EQ(d.GetArcCount(), bKept ? 1 : 0) << holder;
    }
}

TEST(ArcRecognition, AFlatRunBelowTheStaffGoesToALocatedPedalLine)
{
    CurvePage f;
    f.page.FillRect(300, 500, 700, 503);
    CCurveDetector& d = f.Run();
    const CRect run(300, 502, 700, 502);
    EXPECT_FALSE(d.FindDownBowArcOutside(run));
    f.Located().m_mgrLongPedal.AddWithList(0, CRect(280, 480, 720, 510), {});
    EXPECT_TRUE(d.FindDownBowArcOutside(run));
    EXPECT_EQ(d.GetArcCount(), 0);
}

TEST(ArcRecognition, AHookedLineBelowTheStaffBecomesALongPedalWithItsNotches)
{
    CurvePage f;
    f.page.FillRect(300, 500, 700, 502);
    f.page.FillRect(300, 488, 302, 502);
    f.page.FillRect(698, 488, 700, 502);
    CCurveDetector& d = f.Run();
    EXPECT_TRUE(d.FindDownBowArcOutside(CRect(300, 501, 700, 501)));
    EXPECT_EQ(d.GetArcCount(), 0);
    const CLocMgrLongPedal& pedals = f.Located().m_mgrLongPedal;
    ASSERT_EQ(pedals.GetCount(), 1);
    EXPECT_EQ(pedals.GetAt(0).rect, CRect(300, 488, 700, 502));
    // The item is a long-pedal record: its notch list reads as empty.
    EXPECT_TRUE(pedals.GetList(0).empty());
}

TEST(ArcRecognition, AnArcOverANumberIsATupletOnlyWithTheOption)
{
    for (const bool bOption : { true, false }) {
        CurvePage f;
        const CRect crest = f.DrawArc(400, 560, 120, 18, 18);
        f.page.FillRect(474, 128, 486, 156);
        f.ocr.truth = { { CRect(474, 128, 486, 156), "3" } };
        CCurveDetector& d = f.Run();
        d.SetTupletsOn(bOption);
        const bool bKept = d.FindUpBowArcOutside(crest);
        EXPECT_EQ(bKept, !bOption);
        ASSERT_EQ(d.GetTupletCount(), bOption ? 1 : 0);
        if (bOption) {
            EXPECT_EQ(d.GetTuplet(0)->GetNumber(), 3);
            EXPECT_EQ(d.GetTuplet(0)->GetKind(), CTuplet::KIND_CURVE);
        }
    }
}

// ---- Ties between note heads ----

TEST(TiesBetweenHeads, PairsWithinReachAndTheNetDecides)
{
    struct Case
    {
        const char* name;
        int secondX; // the second head's left edge
        bool bNets;
        int answer;
        int arcs;
    };
    const Case cases[] = {
        { "a tie over two near heads confirmed by the net", 560, true, 208, 1 },
        { "the net's other class refuses it", 560, true, 207, 0 },
        { "without the tie net nothing is kept", 560, false, 208, 0 },
    };
    for (const Case& c : cases) {
        CurvePage f;
        // Two heads in the top space (position 135), a tie above them from column 516.
        const CRect q(500, 302, 524, 318);
        const CRect r(c.secondX, 302, c.secondX + 24, 318);
        f.page.FillEllipse(512, 310, 24, 16);
        f.page.FillEllipse(c.secondX + 12, 310, 24, 16);
        f.DrawTie(516, 292, 10, c.secondX + 8 - 516 - 20);
        CCurveDetector& d = f.Run();
        f.AddHead(135, q);
        f.AddHead(135, r);
        d.SelectStave(0);
        f.nets.answer = c.answer;
        if (!c.bNets)
            f.Located().SetNets(nullptr);
        d.FindTiesOfStave();
        EXPECT_EQ(d.GetArcCount(), c.arcs) << c.name;
        if (c.arcs) {
            EXPECT_EQ(d.GetArc(0).nToolId, 16414) << c.name;
        }
    }
    // Heads more than H + S (100) apart are not paired: no window is classified.
    CurvePage f;
    f.page.FillEllipse(312, 310, 24, 16);
    f.page.FillEllipse(712, 310, 24, 16);
    CCurveDetector& d = f.Run();
    f.AddHead(135, CRect(300, 302, 324, 318));
    f.AddHead(135, CRect(700, 302, 724, 318));
    d.SelectStave(0);
    const int calls = f.nets.calls;
    d.FindTiesOfStave();
    EXPECT_EQ(d.GetArcCount(), 0);
    EXPECT_EQ(f.nets.calls, calls);
}

// The tie of two near heads as the first case above finds it, on a fresh page; a hook may add a
// head or an arc kept before the search.
struct TwoHeadTie
{
    CurvePage f;
    CCurveDetector* pDetector = nullptr;
    template <class TBefore> int Search(TBefore before)
    {
        f.page.FillEllipse(512, 310, 24, 16);
        f.page.FillEllipse(572, 310, 24, 16);
        f.DrawTie(516, 292, 10, 32);
        pDetector = &f.Run();
        f.AddHead(135, CRect(500, 302, 524, 318));
        f.AddHead(135, CRect(560, 302, 584, 318));
        pDetector->SelectStave(0);
        f.nets.answer = 208;
        before(*this);
        pDetector->FindTiesOfStave();
        return pDetector->GetArcCount();
    }
};

// A head (of another staff position, so that it pairs with neither) covering the tie's middle makes
// the candidate no tie; one beside the middle changes nothing.
TEST(TiesBetweenHeads, ACandidateWhoseMiddleFallsOnAHeadIsRefused)
{
    TwoHeadTie plain;
    ASSERT_EQ(plain.Search([](TwoHeadTie&) {}), 1);
    const CRect tie = plain.pDetector->GetArc(0).rect;
    const CPoint middle((plain.pDetector->GetArc(0).start.x + plain.pDetector->GetArc(0).end.x) / 2,
        (tie.top + tie.bottom) / 2);
    const struct
    {
        const char* name;
        CRect head;
        int arcs;
    } cases[] = {
        { "on the middle", CRect(middle.x - 6, middle.y - 6, middle.x + 6, middle.y + 6), 0 },
        { "just left of it", CRect(middle.x - 12, middle.y - 6, middle.x, middle.y + 6), 1 },
        { "just above it", CRect(middle.x - 6, middle.y - 30, middle.x + 6, middle.y - 6), 1 },
    };
    for (const auto& c : cases) {
        TwoHeadTie t;
        EXPECT_EQ(t.Search([&](TwoHeadTie& s) { s.f.AddHead(131, c.head); }), c.arcs) << c.name;
    }
}

// A tie whose end rectangle overlaps an arc kept before by half the smaller area or more is that
// arc found again and dropped; a little less overlap keeps both.
TEST(TiesBetweenHeads, ATieOverlappingAKeptArcByHalfIsDropped)
{
    TwoHeadTie plain;
    ASSERT_EQ(plain.Search([](TwoHeadTie&) {}), 1);
    const CRect tie = plain.pDetector->GetArc(0).rect;
    ASSERT_GT(tie.Width(), 40);
    const struct
    {
        int overlap; // columns shared with a kept arc 40 columns wide
        int arcs;
    } cases[] = { { 40, 1 }, { 20, 1 }, { 19, 2 }, { 0, 2 } };
    for (const auto& c : cases) {
        TwoHeadTie t;
        const int nArcs = t.Search([&](TwoHeadTie& s) {
            auto* pKept = new CArcheInfo;
            pKept->rect = CRect(tie.right - c.overlap, tie.top, tie.right - c.overlap + 40, tie.bottom);
            s.pDetector->AddArc(pKept);
        });
        EXPECT_EQ(nArcs, c.arcs) << c.overlap << " columns";
    }
}

// ---- Run dispatch and hairpins ----

// A hairpin below the staff between x0 and x1 with its legs 2 pixels thick: a crescendo meets at
// the left, a decrescendo at the right; the opening spans rows yMid - half .. yMid + half.
void DrawHairpin(test::TestPage& page, int x0, int x1, int yMid, int half, bool bCrescendo, int lowerEnd = 0)
{
    const double slope = double(half) / (x1 - x0);
    if (bCrescendo) {
        page.HLine(x0, x1, yMid, 2, -slope);
        page.HLine(x0, lowerEnd ? lowerEnd : x1, yMid, 2, slope);
    } else {
        page.HLine(x0, x1, yMid - half, 2, slope);
        page.HLine(x0, x1, yMid + half, 2, -slope);
    }
}

std::vector<const CArcheInfo*> ArcsOfKind(const CCurveDetector& d, int kind)
{
    std::vector<const CArcheInfo*> found;
    for (int i = 0; i < d.GetArcCount(); ++i)
        if (d.GetArc(i).nToolId == kind)
            found.push_back(&d.GetArc(i));
    return found;
}

TEST(RunDispatcher, StaffLinesAndKeptArcsThrowRunsOut)
{
    CurvePage f;
    CCurveDetector& d = f.Run();
    // Lines lie at rows 300, 320, ...; the tolerance is (10 / 5 + 2) / 2 = 2.
    const struct
    {
        int row;
        bool examined;
    } rows[]
        = { { 298, false }, { 297, true }, { 342, false }, { 343, true }, { 382, false }, { 383, true } };
    for (const auto& c : rows)
        EXPECT_EQ(d.DispatchRun(CRect(600, c.row, 640, c.row), true), c.examined) << c.row;
    // A stave below whose band reaches this stave's bottom line (row 380) throws out its runs too.
    CurvePage g;
    g.AddStave(500, 1);
    CCurveDetector& lower = g.Run();
    lower.SelectStave(1);
    EXPECT_FALSE(lower.DispatchRun(CRect(600, 380, 640, 380), true));
    EXPECT_TRUE(lower.DispatchRun(CRect(600, 383, 640, 383), true));
    auto* pArc = new CArcheInfo;
    pArc->rect = CRect(500, 200, 560, 210);
    d.AddArc(pArc);
    EXPECT_FALSE(d.DispatchRun(CRect(560, 210, 600, 210), true));
    EXPECT_TRUE(d.DispatchRun(CRect(561, 210, 600, 210), true));
    EXPECT_TRUE(d.DispatchRun(CRect(520, 211, 600, 211), false));
}

TEST(Hairpins, APageRunFindsACrescendoAndADecrescendoWithTheirBoxes)
{
    for (const bool bTuplets : { true, false }) {
        CurvePage f;
        DrawHairpin(f.page, 300, 600, 480, 20, true);
        DrawHairpin(f.page, 800, 1100, 480, 20, false);
        CCurveDetector& d = f.Run();
        d.Run(*f.table, bTuplets);
        const auto opening = ArcsOfKind(d, 16504);
        const auto closing = ArcsOfKind(d, 16505);
        ASSERT_EQ(opening.size(), 1u);
        ASSERT_EQ(closing.size(), 1u);
        for (const auto& [pArc, box] : { std::pair(opening[0], CRect(300, 460, 600, 500)),
                 std::pair(closing[0], CRect(800, 460, 1100, 500)) }) {
            EXPECT_LE(std::abs(pArc->rect.left - box.left), CurvePage::S / 2);
            EXPECT_LE(std::abs(pArc->rect.right - box.right), CurvePage::S / 2);
            EXPECT_LE(std::abs(pArc->rect.top - box.top), CurvePage::S / 2);
            EXPECT_LE(std::abs(pArc->rect.bottom - box.bottom), CurvePage::S / 2);
            EXPECT_EQ(pArc->nStaff, 0);
        }
        EXPECT_EQ(d.GetArcCount(), 2);
    }
}

// A stroke standing up through a hairpin's tip (a stem or a barline) makes the column run there
// reach far above the tip: the rows of that run too far from the tip are passed over, and the second
// leg is still found from the rows at the tip.
TEST(Hairpins, AStrokeThroughTheTipLeavesTheSecondLegToBeFound)
{
    for (const int stroke : { 0, 12, 40 }) {
        CurvePage f;
        DrawHairpin(f.page, 300, 600, 480, 20, true);
        DrawHairpin(f.page, 800, 1100, 480, 20, false);
        if (stroke) {
            f.page.FillRect(299, 481 - stroke, 302, 482);
            f.page.FillRect(1099, 481 - stroke, 1102, 482);
        }
        CCurveDetector& d = f.Run();
        EXPECT_TRUE(d.FindCrescendo(f.RunAt(595, 461))) << stroke;
        EXPECT_TRUE(d.FindDecrescendo(f.RunAt(805, 461))) << stroke;
    }
}

TEST(Hairpins, RefusalsAndKeeping)
{
    // From the top of a 300-pixel upper leg: a lower leg of 150 pixels differs by more than 40 % of
    // the shorter and a head width, one of 240 by less.
    for (const auto& [lowerEnd, bFound] : { std::pair(450, false), std::pair(540, true) }) {
        CurvePage f;
        DrawHairpin(f.page, 300, 600, 480, 20, true, lowerEnd);
        CCurveDetector& d = f.Run();
        EXPECT_EQ(d.FindCrescendo(f.RunAt(595, 461)), bFound) << lowerEnd;
    }
    // A wedge inside the staff is no hairpin; a line pair that touches the staff neither.
    {
        CurvePage f;
        DrawHairpin(f.page, 300, 600, 340, 10, true);
        DrawHairpin(f.page, 800, 1100, 395, 20, false);
        CCurveDetector& d = f.Run();
        d.Run(*f.table, true);
        EXPECT_TRUE(ArcsOfKind(d, 16504).empty());
        EXPECT_TRUE(ArcsOfKind(d, 16505).empty());
    }
    // Found twice from one run: a decrescendo is kept once, a crescendo twice.
    {
        CurvePage f;
        DrawHairpin(f.page, 300, 600, 480, 20, true);
        DrawHairpin(f.page, 800, 1100, 480, 20, false);
        CCurveDetector& d = f.Run();
        const CRect opening = f.RunAt(595, 461);
        const CRect closing = f.RunAt(805, 461);
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(d.FindCrescendo(opening));
            EXPECT_TRUE(d.FindDecrescendo(closing));
        }
        EXPECT_EQ(ArcsOfKind(d, 16504).size(), 2u);
        EXPECT_EQ(ArcsOfKind(d, 16505).size(), 1u);
    }
}

// ---- Page run ----

TEST(CurvePageRun, SearchBandsReachHalfWayUnlessAStaveIsCutOff)
{
    const int right = 1400 - 20;
    struct
    {
        int flags;
        CRect first, second;
    } cases[] = {
        { 0, CRect(20, 140, right, 490), CRect(20, 490, right, 840) },
        { 1, CRect(20, 140, right, 540), CRect(20, 440, right, 840) },
    };
    for (const auto& c : cases) {
        CurvePage f(1400, 1000);
        f.AddStave(600, c.flags);
        CCurveDetector& d = f.Run();
        EXPECT_EQ(d.GetSearchBand(0), c.first) << c.flags;
        d.SelectStave(1);
        EXPECT_EQ(d.GetSearchBand(1), c.second) << c.flags;
    }
    // One stave near the page's top and bottom.
    CurvePage f(1400, 320);
    f.trace = test::MakeStaffTrace(100, CurvePage::S, 20, 1380);
    CCurveDetector& d = f.Run();
    EXPECT_EQ(d.GetSearchBand(0), CRect(20, 0, 1380, 320));
}

TEST(CurvePageRun, RunsLongerThanAHeadAreHandedOnFromAboveAndBelow)
{
    auto dispatches = [](int row, int length) {
        CurvePage f;
        if (length > 0)
            f.page.FillRect(600, row, 600 + length, row + 1);
        CCurveDetector& d = f.Run();
        d.Run(*f.table, true);
        return d.GetDispatchCount();
    };
    const int none = dispatches(0, 0);
    EXPECT_EQ(dispatches(200, CurvePage::W + 1) - none, 2);
    EXPECT_EQ(dispatches(200, CurvePage::W) - none, 0);
    // The band's first row is 300 - 2 * 80 = 140, visited from above only.
    EXPECT_EQ(dispatches(140, CurvePage::W + 1) - none, 1);
    EXPECT_EQ(dispatches(139, CurvePage::W + 1) - none, 0);
}

// A slur over a grace note is drawn at the grace note's size: its trough is shorter than a head.
// The page run reads it when a tip lies beside a located head, not inside one (a head's rim).
TEST(CurvePageRun, AShortSlurIsKeptWithATipBesideALocatedHead)
{
    enum Head { NoHead, BesideTheTip, HoldingTheTip };
    for (const Head head : { NoHead, BesideTheTip, HoldingTheTip }) {
        CurvePage f;
        // Below the staff, 80 columns wide and two rows thick, its trough 20 rows under its tips:
        // no row's run is longer than a head, the widest is longer than two thirds of one.
        f.DrawArc(560, 640, 420, -20, -20, 2);
        int widest = 0;
        for (int y = 417; y <= 421; ++y)
            widest = std::max(widest, int(f.RunAt(600, y).Width()));
        ASSERT_LE(widest, CurvePage::W);
        ASSERT_GT(3 * widest, 2 * CurvePage::W);
        CCurveDetector& d = f.Run();
        if (head == BesideTheTip)
            f.AddHead(126, CRect(636, 372, 660, 388));
        if (head == HoldingTheTip)
            f.AddHead(126, CRect(628, 392, 652, 408));
        d.Run(*f.table, true);
        ASSERT_EQ(d.GetArcCount(), head == BesideTheTip ? 1 : 0) << head;
        if (head == BesideTheTip) {
            const CArcheInfo& arc = d.GetArc(0);
            EXPECT_TRUE(arc.bDown);
            EXPECT_LE(std::abs(arc.start.x - 560), 3);
            EXPECT_LE(std::abs(arc.end.x - 640), 3);
        }
    }
}

TEST(CurvePageRun, SlursAndTiesAreFoundWithAndWithoutTheTupletOption)
{
    for (const bool bTuplets : { true, false }) {
        CurvePage f;
        f.DrawArc(400, 600, 200, 20, 20);
        f.DrawArc(700, 900, 200, 20, 40);
        CCurveDetector& d = f.Run();
        d.Run(*f.table, bTuplets);
        EXPECT_EQ(ArcsOfKind(d, 16414).size(), 1u);
        EXPECT_EQ(ArcsOfKind(d, 16436).size(), 1u);
        EXPECT_EQ(d.TupletsOn(), bTuplets);
    }
}

// ---- Arc clean-up ----

CArcheInfo* CleanUpArc(CPoint start, CPoint end, bool bDown, int kind = 16436)
{
    auto* pArc = new CArcheInfo;
    pArc->start = start;
    pArc->end = end;
    pArc->bDown = bDown;
    pArc->nToolId = kind;
    pArc->rect = CRect(start.x, std::min(start.y, end.y) - (bDown ? 0 : 20), end.x,
        std::max(start.y, end.y) + (bDown ? 20 : 0));
    return pArc;
}

TEST(ArcCleanUp, ClosedShapesAndFramesAboveTheFirstStaveGo)
{
    // Opposite bows: left ends sqrt(97) < 10 apart go, 10 apart stay; equal bows stay.
    const struct
    {
        CPoint otherStart;
        bool bOtherDown;
        int left;
    } pairs[]
        = { { CPoint(409, 504), true, 0 }, { CPoint(406, 508), true, 2 }, { CPoint(400, 500), false, 2 } };
    for (const auto& c : pairs) {
        CurvePage f;
        CCurveDetector& d = f.Run();
        d.AddArc(CleanUpArc(CPoint(400, 500), CPoint(600, 500), false));
        d.AddArc(CleanUpArc(CPoint(450, 540), CPoint(480, 540), false, 16504));
        d.AddArc(CleanUpArc(c.otherStart, CPoint(700, 520), c.bOtherDown));
        d.CleanUpArcs();
        EXPECT_EQ(d.GetArcCount(), c.left + 1) << c.otherStart.x;
        EXPECT_EQ(ArcsOfKind(d, 16504).size(), 1u);
    }
    // A downward arc above the first stave goes alone, and takes the upward arcs under it along.
    for (const bool bUnder : { false, true }) {
        CurvePage f;
        CCurveDetector& d = f.Run();
        d.AddArc(CleanUpArc(CPoint(400, 200), CPoint(700, 200), true));
        d.AddArc(CleanUpArc(CPoint(100, 150), CPoint(300, 150), false));
        if (bUnder)
            d.AddArc(CleanUpArc(CPoint(450, 190), CPoint(650, 190), false));
        d.AddArc(CleanUpArc(CPoint(450, 205), CPoint(650, 205), false, 16505));
        d.CleanUpArcs();
        ASSERT_EQ(d.GetArcCount(), 2);
        EXPECT_EQ(d.GetArc(0).start.x, 100);
        EXPECT_EQ(d.GetArc(1).nToolId, 16505);
    }
}

// ---- Ending brackets ----

// A bracket line 2 pixels thick on row y from x0 to x1 with hooks of the given depths (0: none).
void DrawEnding(test::TestPage& page, int x0, int x1, int y, int leftHook, int rightHook, int thickness = 2)
{
    page.FillRect(x0, y, x1, y + thickness);
    if (leftHook)
        page.FillRect(x0, y, x0 + 2, y + leftHook);
    if (rightHook)
        page.FillRect(x1 - 2, y, x1, y + rightHook);
}

TEST(EndingBrackets, HooksNumbersAndRefusals)
{
    const struct
    {
        int leftHook, rightHook;
        std::vector<std::pair<CRect, const char*>> words;
        bool bFound;
        BYTE numbers;
        int thickness = 2;
    } cases[] = {
        { 32, 32, { { CRect(210, 256, 222, 276), "1." } }, true, 1 },
        { 32, 0, { { CRect(210, 256, 218, 276), "1" }, { CRect(222, 256, 240, 276), ", 2." } }, true, 3 },
        // Punctuation read before a number is no part of it; a letter is no number.
        { 32, 32, { { CRect(210, 256, 226, 276), "!1." } }, true, 1 },
        { 32, 32, { { CRect(210, 256, 226, 276), "[2" } }, true, 2 },
        { 32, 32, { { CRect(210, 256, 222, 276), "A." } }, true, 0 },
        // Words 2 spacings or more right of the last number are not numbers.
        { 32, 32, { { CRect(210, 256, 218, 276), "1" }, { CRect(260, 256, 272, 276), "3" } }, true, 1 },
        // A right hook only: no numbers are read.
        { 0, 32, { { CRect(210, 256, 222, 276), "1." } }, true, 0 },
        // Hooks of less than 1.5 spacings, and a white gap under a thin line's left end.
        { 29, 29, {}, false, 0 },
        { 0, 40, {}, false, 0, 1 },
    };
    for (const auto& c : cases) {
        CurvePage f;
        DrawEnding(f.page, 200, 700, 250, c.leftHook, c.rightHook, c.thickness);
        for (const auto& [box, text] : c.words)
            f.page.FillRect(box.left + 2, box.top + 2, box.left + 5, box.bottom - 2);
        f.ocr.truth = c.words;
        CCurveDetector& d = f.Run();
        EXPECT_EQ(d.FindEnding(f.RunAt(400, 250)), c.bFound)
            << c.leftHook << " " << c.rightHook << " " << c.thickness;
        ASSERT_EQ(d.GetEndingCount(), c.bFound ? 1 : 0);
        if (!c.bFound)
            continue;
        const CEnding& e = *d.GetEnding(0);
        EXPECT_EQ(e.nNumbers, c.numbers) << c.leftHook;
        if (c.leftHook >= 30) {
            EXPECT_EQ(f.ocr.askedField, CTextOcr::TRectField::Number);
        }
        EXPECT_EQ(e.nStave, 0);
        EXPECT_EQ(e.rect.left, 200);
        EXPECT_EQ(e.rect.right, 700);
        EXPECT_EQ(e.nLeftHook, c.leftHook >= 30 ? 1 : 0);
        // The same line met again lies inside the kept ending.
        EXPECT_FALSE(d.FindEnding(f.RunAt(400, 251)));
    }
}

// The numbers are read in a strip beside the left hook, past the hook and a number's height
// deep: not along the whole line over the notes under it.
TEST(EndingBrackets, TheNumbersAreReadBesideTheLeftHook)
{
    CurvePage f;
    DrawEnding(f.page, 200, 1100, 230, 50, 50, 3);
    f.page.FillRect(212, 246, 216, 266); // "1."
    f.page.FillEllipse(290, 290, 24, 18); // a head under the line, rows 281 .. 298
    f.ocr.truth = { { CRect(210, 244, 222, 268), "1." } };
    CCurveDetector& d = f.Run();
    ASSERT_TRUE(d.FindEnding(f.RunAt(600, 230)));
    EXPECT_EQ(d.GetEnding(0)->nNumbers, 1);
    const CRect& strip = f.ocr.asked;
    EXPECT_GE(strip.left, 203); // past the hook's 3 columns
    EXPECT_LE(strip.right, 200 + 6 * CurvePage::S);
    EXPECT_LE(strip.bottom, strip.top + 2 * CurvePage::S);
    EXPECT_LE(strip.bottom, 281); // above the head
}

// A dense band filling the lower half of the bracket from its left end, clear of every stave, is
// a filled shape under a line, not an ending.
TEST(EndingBrackets, ADenseBandUnderTheLineIsRefused)
{
    for (const bool bBand : { false, true }) {
        CurvePage f;
        DrawEnding(f.page, 200, 700, 230, 40, 40);
        if (bBand)
            f.page.FillRect(200, 255, 500, 270);
        CCurveDetector& d = f.Run();
        EXPECT_EQ(d.FindEnding(f.RunAt(600, 230)), !bBand) << bBand;
        EXPECT_EQ(d.GetEndingCount(), bBand ? 0 : 1) << bBand;
    }
}

// On a turned page the bracket line falls across the page by more than a beam's thickness:
// each hook is measured from the line's row at its own end.
TEST(EndingBrackets, AFallingLineKeepsTheHooksAtItsEnds)
{
    CurvePage f;
    for (int x = 200; x < 1100; ++x) {
        const int y = 210 + (x - 200) * 20 / 900;
        f.page.FillRect(x, y, x + 1, y + 3);
    }
    f.page.FillRect(200, 210, 202, 250); // left hook, 40 rows
    f.page.FillRect(1098, 229, 1100, 269); // right hook, 40 rows from the line's end
    CCurveDetector& d = f.Run();
    ASSERT_TRUE(d.FindEnding(f.RunAt(210, 210)));
    const CEnding& e = *d.GetEnding(0);
    EXPECT_EQ(e.nLeftHook, 1);
    EXPECT_EQ(e.nRightHook, 1);
    EXPECT_EQ(e.rect.left, 200);
    EXPECT_EQ(e.rect.right, 1100);
    EXPECT_GT(e.rect.bottom, 260); // the right hook's bottom, 19 rows below the left one's
}

// A line must stand more than a line spacing clear of the stave: exactly one spacing below the
// bottom line it is refused, one row lower it is the bracket of the stave below.
TEST(EndingBrackets, ALineExactlyOneSpacingFromTheStaveIsRefused)
{
    for (const int extra : { 0, 1 }) {
        CurvePage f;
        f.AddStave(560);
        const int r = CurvePage::kTop + 4 * CurvePage::S + CurvePage::S + extra;
        DrawEnding(f.page, 200, 700, r, 32, 32);
        CCurveDetector& d = f.Run();
        const TLocStaveParams& p = f.Located().GetStave(0)->Params();
        ASSERT_EQ(p.staffHeight, 4 * CurvePage::S);
        EXPECT_EQ(d.FindEnding(f.RunAt(400, r)), extra > 0) << extra;
        ASSERT_EQ(d.GetEndingCount(), extra);
        if (extra) {
            EXPECT_EQ(d.GetEnding(0)->nStave, 1);
        }
    }
}

// Above the stave the line's distance is taken at its centre, while the hooks must end above the
// stave at the line's left end; a stave rising to the right leaves room for both.
TEST(EndingBrackets, ALineExactlyOneSpacingAboveTheTopLineIsRefused)
{
    // The top line rises one pixel in ten: 267 under the line's centre, 282 under its left end.
    const int x0 = 200, x1 = 500, centre = (x0 + x1) / 2, topAtCentre = 267;
    for (const int extra : { 0, 1 }) {
        CurvePage f;
        f.trace = test::MakeStaffTrace(CurvePage::kTop, CurvePage::S, 20, 1380, 2, -136);
        const int r = topAtCentre - CurvePage::S - extra;
        DrawEnding(f.page, x0, x1, r, 30, 0);
        CCurveDetector& d = f.Run();
        const TLocStaveParams& p = f.Located().GetStave(0)->Params();
        ASSERT_EQ(StaveTopAt(p, centre), topAtCentre);
        ASSERT_GE(StaveTopAt(p, x0), r + 30);
        EXPECT_EQ(d.FindEnding(f.RunAt(centre, r)), extra > 0) << extra;
        EXPECT_EQ(d.GetEndingCount(), extra);
    }
}

TEST(EndingBrackets, OnlyRunsFromAboveReachTheRecogniserAndBelowTheLastStaveNone)
{
    CurvePage f;
    DrawEnding(f.page, 200, 700, 250, 32, 32);
    DrawEnding(f.page, 200, 700, 450, 32, 32);
    CCurveDetector& d = f.Run();
    d.DispatchRun(f.RunAt(400, 250), false);
    EXPECT_EQ(d.GetEndingCount(), 0);
    d.DispatchRun(f.RunAt(400, 250), true);
    EXPECT_EQ(d.GetEndingCount(), 1);
    EXPECT_FALSE(d.FindEnding(f.RunAt(400, 450)));
    EXPECT_EQ(d.GetEndingCount(), 1);
}

// A line crossed by the beamed end of a stem carrying a head is a beam's neighbour, not a
// bracket; the stem alone, without beams at that end, does not refuse it.
TEST(EndingBrackets, ALineThroughABeamedStemEndIsRefused)
{
    for (const bool bBeamed : { false, true }) {
        CurvePage f;
        DrawEnding(f.page, 200, 700, 250, 32, 32);
        CCurveDetector& d = f.Run();
        CLocStem stem(&f.Located(), true);
        stem.AddNote(4, CRect(390, 330, 414, 350));
        stem.m_stem = CRect(412, 240, 414, 340);
        stem.m_nAddedByPosition = 1;
        if (bBeamed) {
            TStemEndBeams& top = stem.EndBeams(0);
            top.nLeft = 1;
            top.nAttachRow = 240;
            top.nInnerRowLeft = 256;
        }
        f.Located().GetStave(0)->AddStemSorted(stem);
        EXPECT_EQ(d.FindEnding(f.RunAt(400, 250)), !bBeamed) << bBeamed;
        EXPECT_EQ(d.GetEndingCount(), bBeamed ? 0 : 1) << bBeamed;
    }
}

// A bracket lying wholly inside a located guitar item (a chord frame or a tablature mark) is part
// of it; an item that covers only part of the bracket leaves it.
TEST(EndingBrackets, ABracketInsideAGuitarItemIsRefused)
{
    const struct
    {
        CRect item;
        bool bFound;
    } cases[] = {
        { CRect(190, 240, 710, 290), false }, { CRect(190, 240, 500, 290), true },
        { CRect(190, 260, 710, 290), true }, // the line stands above the item
    };
    for (const auto& c : cases) {
        CurvePage f;
        DrawEnding(f.page, 200, 700, 250, 32, 32);
        CCurveDetector& d = f.Run();
        f.Located().m_mgrGuitar.Add(0, c.item, 0);
        EXPECT_EQ(d.FindEnding(f.RunAt(400, 250)), c.bFound) << c.item.right << " " << c.item.top;
        EXPECT_EQ(d.GetEndingCount(), c.bFound ? 1 : 0);
    }
}

TEST(EndingBrackets, ALineWhoseSecondRowReachesFurtherEntersOnce)
{
    CurvePage f;
    DrawEnding(f.page, 200, 700, 250, 32, 32);
    f.page.FillRect(196, 251, 704, 252);
    CCurveDetector& d = f.Run();
    EXPECT_TRUE(d.FindEnding(f.RunAt(400, 250)));
    EXPECT_FALSE(d.FindEnding(f.RunAt(400, 251)));
    EXPECT_EQ(d.GetEndingCount(), 1);
}

// ---- Hand-over to the score ----

// Records what the detector hands over: a tie is made for arcs drawn as ties, a slur when allowed.
class RecordingBuilder : public CPageScoreBuilder
{
public:
    bool SetCursorToStaff(int, int) override { return true; }
    bool AddTieOrSlur(int, const CArcheInfo& arc, bool bSlurAllowed, int& nToolId,
        const std::vector<const CArcheInfo*>&) override
    {
        offers.push_back({ arc.start.x, bSlurAllowed });
        modes.push_back(GetCurveTransferMode());
        if (arc.start.y == kTieRow) {
            nToolId = 16414;
            return true;
        }
        if (bSlurAllowed)
            nToolId = 16436;
        return bSlurAllowed;
    }
    CHairpinChunkData* AddHairpin(int, CRect& rect, bool bOpening) override
    {
        hairpins.push_back({ rect.left, bOpening });
        modes.push_back(GetCurveTransferMode());
        return nullptr;
    }
    CTupletChunkData* AddTuplet(int, const CRect&, int nNumber) override
    {
        tuplets.push_back(nNumber);
        return nullptr;
    }
    static constexpr int kTieRow = 111;
    std::vector<std::pair<int, bool>> offers;
    std::vector<std::pair<int, bool>> hairpins;
    std::vector<int> tuplets;
    std::vector<DWORD> modes;
};

CArcheInfo* TransferArc(int left, int right, int top, int bottom, int kind, bool bTie = false)
{
    auto* pArc = new CArcheInfo;
    pArc->start = CPoint(left, bTie ? RecordingBuilder::kTieRow : top);
    pArc->end = CPoint(right, top);
    pArc->rect = pArc->inner = CRect(left, top, right, bottom);
    pArc->nToolId = kind;
    return pArc;
}

TEST(CurveTransfer, TiesFirstSlursBetweenTiesOnlyAsTiesAndWeakerHairpinTwinsStay)
{
    CurvePage f;
    CCurveDetector& d = f.Run();
    d.AddArc(TransferArc(100, 300, 150, 170, 16436, true)); // taken as a tie in the first pass
    d.AddArc(TransferArc(400, 600, 100, 110, 16414, true)); // a tie above the slur
    d.AddArc(TransferArc(420, 580, 130, 140, 16436)); // the slur between two ties
    d.AddArc(TransferArc(400, 600, 160, 170, 16414, true)); // a tie below it
    d.AddArc(TransferArc(700, 900, 150, 170, 16436)); // a free slur
    d.AddArc(TransferArc(300, 700, 450, 490, 16504)); // a crescendo
    d.AddArc(TransferArc(300, 650, 452, 488, 16504)); // its area half covers the larger one's
    d.AddArc(TransferArc(800, 1100, 450, 490, 16505));
    auto* pTuplet = new CTuplet(nullptr, &f.Located());
    pTuplet->SetLeftPart(CRect(1000, 100, 1020, 110));
    d.AppendTuplet(pTuplet);
    auto* pComplete = new CTuplet(nullptr, &f.Located());
    pComplete->SetLeftPart(CRect(1000, 200, 1020, 210));
    pComplete->SetRightPart(CRect(1100, 200, 1120, 210));
    pComplete->SetKind(CTuplet::KIND_BRACKET);
    pComplete->SetNumber(5);
    d.AppendTuplet(pComplete);

    RecordingBuilder builder;
    builder.SetCurveTransferMode(7);
    d.TransferToScore(builder, 0);
    const std::vector<std::pair<int, bool>> offers = { { 100, false }, { 400, false }, { 420, false },
        { 400, false }, { 700, false }, { 420, false }, { 700, true } };
    EXPECT_EQ(builder.offers, offers);
    EXPECT_EQ(d.GetArc(4).nToolId, 16436);
    EXPECT_EQ(d.GetArc(2).nTransferred, 0);
    const std::vector<std::pair<int, bool>> hairpins = { { 300, true }, { 800, false } };
    EXPECT_EQ(builder.hairpins, hairpins);
    EXPECT_EQ(builder.tuplets, std::vector<int> { 5 });
    for (const DWORD mode : builder.modes)
        EXPECT_EQ(mode, 0x10u);
    EXPECT_EQ(builder.GetCurveTransferMode(), 7u);
}

// The location passes ask which accepted tuplet's number covers a fingering (650 per mille of the
// fingering's area), and take a number read over a beam back when it was a fingering.
TEST(CurveTransfer, TupletNumbersCoveringARectangleAndTheBeamTupletTakenBack)
{
    CurvePage f;
    CCurveDetector& d = f.Run();
    const auto tuplet = [&](int left, int kind, bool bComplete) {
        auto* p = new CTuplet(nullptr, &f.Located());
        p->SetLeftPart(CRect(left - 20, 120, left - 10, 130));
        if (bComplete)
            p->SetRightPart(CRect(left + 20, 120, left + 30, 130));
        p->SetKind(kind);
        p->SetNumber(3);
        p->SetNumberRect(CRect(left, 100, left + 20, 110));
        d.AppendTuplet(p);
        return p;
    };
    tuplet(100, CTuplet::KIND_BEAM, false); // a half bracket is never accepted
    CTuplet* pBracket = tuplet(300, CTuplet::KIND_BRACKET, true);
    tuplet(500, CTuplet::KIND_BEAM, true);
    CTuplet* pLastBeam = tuplet(700, CTuplet::KIND_BEAM, true);

    EXPECT_EQ(d.FindTupletCovering(CRect(100, 100, 110, 110)), nullptr);
    EXPECT_EQ(d.FindTupletCovering(CRect(301, 101, 309, 109)), pBracket);
    // 13 of the rectangle's 20 columns covered is 650 per mille; 12 is too few.
    EXPECT_EQ(d.FindTupletCovering(CRect(307, 100, 327, 110)), pBracket);
    EXPECT_EQ(d.FindTupletCovering(CRect(308, 100, 328, 110)), nullptr);

    // Only a tuplet over a beam is taken back, and only the first one covering the rectangle.
    d.RemoveBeamTupletAt(CRect(300, 100, 310, 110));
    d.RemoveBeamTupletAt(CRect(100, 100, 110, 110));
    EXPECT_EQ(d.GetTupletCount(), 4);
    d.RemoveBeamTupletAt(CRect(500, 100, 510, 110));
    ASSERT_EQ(d.GetTupletCount(), 3);
    EXPECT_EQ(d.GetTuplet(1), pBracket);
    EXPECT_EQ(d.GetTuplet(2), pLastBeam);
}

// Digits read as fingerings where the curve detector read a tuplet's number: a bracket's number
// is never a fingering; the number over a beam stays a tuplet unless two or more of the beam's
// notes carry fingerings, and then the digit under it is a fingering too.
TEST(FingeringsAndTuplets, ANumberIsEitherATupletOrAFingering)
{
    for (const bool bSecondFingering : { false, true }) {
        CurvePage f;
        CCurveDetector& d = f.Run();
        CLocPage& page = f.Located();
        // Heads A and B joined by a beam, head C apart; stems ordered C, B, A.
        f.AddHead(4, CRect(200, 330, 224, 342));
        f.AddHead(4, CRect(260, 330, 284, 342));
        f.AddHead(4, CRect(1100, 330, 1124, 342));
        TLocBeam beam(&page);
        beam.AddStem(0, 2, 0);
        beam.AddStem(0, 1, 0);
        page.m_mgrBeam.Add(beam);
        const auto tuplet = [&](const CRect& number, int kind) {
            auto* p = new CTuplet(nullptr, &page);
            p->SetLeftPart(CRect(number.left - 40, 270, number.left - 30, 280));
            p->SetRightPart(CRect(number.right + 30, 270, number.right + 40, 280));
            p->SetKind(kind);
            p->SetNumber(3);
            p->SetNumberRect(number);
            d.AppendTuplet(p);
        };
        const CRect overBeam(230, 250, 250, 262);
        const CRect overBracket(600, 250, 620, 262);
        tuplet(overBeam, CTuplet::KIND_BEAM);
        tuplet(overBracket, CTuplet::KIND_BRACKET);
        const auto digit = [&](const CRect& r, int value) {
            page.m_locatedObjects.push_back(TLocatedObject { CRectToXYWH(r), value });
        };
        // Fingerings enough to pass the page's check of recurring finger numbers, all on head C.
        for (int k = 0; k < 9; ++k)
            digit(CRect(1100, 200 + 10 * k, 1110, 208 + 10 * k), 1 + k / 3);
        digit(overBracket, 3);
        digit(overBeam, 3); // nearest to head A
        if (bSecondFingering)
            digit(CRect(262, 300, 272, 312), 1); // on head B
        page.CollectFingerings();
        EXPECT_EQ(page.m_mgrFingering.GetCount(), bSecondFingering ? 11 : 10);
        page.SeparateFingeringsFromTuplets();
        ASSERT_EQ(page.m_mgrFingering.GetCount(), bSecondFingering ? 11 : 9) << bSecondFingering;
        EXPECT_EQ(d.GetTupletCount(), bSecondFingering ? 1 : 2);
        EXPECT_EQ(d.FindTupletCovering(overBracket) != nullptr, true);
        EXPECT_EQ(d.FindTupletCovering(overBeam) != nullptr, !bSecondFingering);
        for (int i = 0; i < page.m_mgrFingering.GetCount(); ++i)
            EXPECT_FALSE(page.m_mgrFingering.GetAt(i).rect == overBracket);
    }
}

// A digit of an accepted tuplet's number also read as a rest was the number; a rest beside the
// number, or under a half bracket's (never accepted), stays.
TEST(FingeringsAndTuplets, ARestATupletReadsAsItsNumberGoes)
{
    CurvePage f;
    CCurveDetector& d = f.Run();
    CLocPage& page = f.Located();
    const auto tuplet = [&](const CRect& number, bool bComplete) {
        auto* p = new CTuplet(nullptr, &page);
        p->SetLeftPart(CRect(number.left - 40, 270, number.left - 30, 280));
        if (bComplete)
            p->SetRightPart(CRect(number.right + 30, 270, number.right + 40, 280));
        p->SetKind(CTuplet::KIND_BEAM);
        p->SetNumber(5);
        p->SetNumberRect(number);
        d.AppendTuplet(p);
    };
    tuplet(CRect(230, 250, 256, 290), true);
    tuplet(CRect(630, 250, 656, 290), false);
    page.m_mgrRest.AddRest(0, CRect(231, 250, 256, 290), 4, 0); // the number
    page.m_mgrRest.AddRest(0, CRect(400, 320, 420, 360), 4, 0);
    page.m_mgrRest.AddRest(0, CRect(630, 250, 656, 290), 4, 0);
    page.DropRestsUnderTupletNumbers();
    ASSERT_EQ(page.m_mgrRest.GetCount(), 2);
    EXPECT_EQ(page.m_mgrRest.GetRest(0).rect, CRect(400, 320, 420, 360));
    EXPECT_EQ(page.m_mgrRest.GetRest(1).rect, CRect(630, 250, 656, 290));
}

// Which overlapping tuplet of the same stave and side hides another: a beam tuplet gives way to a
// bracket or an earlier beam tuplet, a bracket to an earlier bracket, a curve tuplet to a bracket
// or beam tuplet or an earlier curve one. Numbers are compared when both have one, else the whole
// rectangles.
TEST(CurveTransfer, TupletsOfOneStaveAndSideHideTheirOverlappingTwins)
{
    const CRect number(100, 100, 120, 110);
    const CRect numberApart(150, 100, 170, 110);
    const int beam = CTuplet::KIND_BEAM;
    const int bracket = CTuplet::KIND_BRACKET;
    const int curve = CTuplet::KIND_CURVE;
    const struct
    {
        const char* name;
        int kind; // of the tuplet asked about
        int otherKind;
        bool otherFirst; // the other tuplet is listed before it
        int otherStave;
        int otherSide;
        CRect otherNumber;
        int otherShift; // of the other tuplet's brackets
        bool ownNumber;
        bool hidden;
    } cases[] = {
        { "beam under a later bracket", beam, bracket, false, 0, 0, number, 0, true, true },
        { "beam beside a curve", beam, curve, true, 0, 0, number, 0, true, false },
        { "beam after a beam", beam, beam, true, 0, 0, number, 0, true, true },
        { "beam before a beam", beam, beam, false, 0, 0, number, 0, true, false },
        { "bracket after a bracket", bracket, bracket, true, 0, 0, number, 0, true, true },
        { "bracket before a bracket", bracket, bracket, false, 0, 0, number, 0, true, false },
        { "bracket after a beam", bracket, beam, true, 0, 0, number, 0, true, false },
        { "curve under a later beam", curve, beam, false, 0, 0, number, 0, true, true },
        { "curve before a curve", curve, curve, false, 0, 0, number, 0, true, false },
        { "curve after a curve", curve, curve, true, 0, 0, number, 0, true, true },
        { "another stave", beam, bracket, true, 1, 0, number, 0, true, false },
        { "another side", beam, bracket, true, 0, 1, number, 0, true, false },
        { "numbers apart", beam, bracket, true, 0, 0, numberApart, 0, true, false },
        { "no own number: the rectangles meet", beam, bracket, true, 0, 0, numberApart, 0, false, true },
        { "numbers meet, rectangles apart", beam, bracket, true, 0, 0, number, 300, true, true },
        { "no own number, rectangles apart", beam, bracket, true, 0, 0, number, 300, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurvePage f;
        f.AddStave(600);
        CCurveDetector& d = f.Run();
        const auto add = [&](int kind, int stave, int side, const CRect& numberRect, int shift) {
            auto* p = new CTuplet(nullptr, &f.Located());
            p->SetLeftPart(CRect(80 + shift, 120, 90 + shift, 130));
            p->SetRightPart(CRect(130 + shift, 120, 140 + shift, 130));
            p->SetKind(kind);
            p->SetStave(stave);
            p->SetSide(side);
            p->SetNumber(3);
            p->SetNumberRect(numberRect);
            d.AppendTuplet(p);
        };
        const auto addOther
            = [&] { add(c.otherKind, c.otherStave, c.otherSide, c.otherNumber, c.otherShift); };
        if (c.otherFirst)
            addOther();
        add(c.kind, 0, 0, c.ownNumber ? number : CRect(), 0);
        if (!c.otherFirst)
            addOther();
        EXPECT_EQ(d.HasOverlappingTwin(c.otherFirst ? 1 : 0), c.hidden);
    }
}

// A tuplet meeting the rectangle of one already kept is dropped: nothing is added or merged.
TEST(CurveTransfer, ATupletMeetingAKeptOneIsNotAdded)
{
    CurvePage f;
    CCurveDetector& d = f.Run();
    auto* pKept = new CTuplet(nullptr, &f.Located());
    pKept->SetLeftPart(CRect(80, 120, 90, 130));
    pKept->SetRightPart(CRect(130, 120, 140, 130));
    pKept->SetKind(CTuplet::KIND_BRACKET);
    pKept->SetNumber(3);
    d.AppendTuplet(pKept);
    const CRect keptRect = pKept->GetRect();

    CTuplet meeting(nullptr, &f.Located());
    meeting.SetLeftPart(CRect(135, 120, 145, 130));
    meeting.SetKind(CTuplet::KIND_BEAM);
    meeting.SetNumber(5);
    d.AddTuplet(meeting);
    ASSERT_EQ(d.GetTupletCount(), 1);
    EXPECT_EQ(d.GetTuplet(0), pKept);
    EXPECT_EQ(pKept->GetRect(), keptRect);
    EXPECT_EQ(pKept->GetNumber(), 3);
    EXPECT_EQ(pKept->GetKind(), CTuplet::KIND_BRACKET);

    // One well apart is kept as a copy.
    CTuplet apart(nullptr, &f.Located());
    apart.SetLeftPart(CRect(700, 120, 710, 130));
    apart.SetKind(CTuplet::KIND_BEAM);
    d.AddTuplet(apart);
    EXPECT_EQ(d.GetTupletCount(), 2);
}

TEST(CurveTransfer, ArcsMeetingAnArticulationMarkOrARestAreNotHandedOver)
{
    CurvePage f;
    CCurveDetector& d = f.Run();
    f.AddHead(4, CRect(200, 330, 224, 342));
    CLocStem& stem = f.Located().GetStave(0)->GetStem(0);
    stem.m_nArticulationFlags = 1024; // a dot above the head
    stem.m_aArticulations[10] = CRect(205, 250, 211, 256);
    f.Located().m_mgrRest.AddRest(0, CRect(600, 320, 620, 360), 4, 0);

    d.AddArc(TransferArc(150, 260, 240, 258, 16436)); // through the dot
    d.AddArc(TransferArc(550, 640, 300, 330, 16436)); // into the rest
    d.AddArc(TransferArc(150, 260, 200, 230, 16436)); // above the dot, meeting nothing
    d.AddArc(TransferArc(800, 900, 240, 258, 16414, true)); // a tie meeting nothing
    RecordingBuilder builder;
    d.TransferToScore(builder, 0);
    const std::vector<std::pair<int, bool>> offers = { { 150, false }, { 800, false }, { 150, true } };
    EXPECT_EQ(builder.offers, offers);
    EXPECT_EQ(d.GetArc(0).nTransferred, 0);
    EXPECT_EQ(d.GetArc(1).nTransferred, 0);
    EXPECT_EQ(d.GetArc(2).nTransferred, 1);
}

// ---- Tuplet brackets ----

// Three stems of stave 0 at x 500, 560 and 620 rising from heads below to a beam at row 200 (one
// band, 6 thick), the beam located over them.
struct BeamTupletPage : CurvePage
{
    static constexpr int kBeamY = 200;

    explicit BeamTupletPage(int y = kBeamY)
        : beamY(y)
    {
        page.FillRect(500, beamY, 624, beamY + 6);
    }
    // nStems stems 60 apart from x 500; the beam is drawn on to the last.
    CCurveDetector& RunWithBeam(int nStems = 3)
    {
        const int last = 500 + 60 * (nStems - 1);
        page.FillRect(500, beamY, last + 4, beamY + 6);
        for (int i = 0; i < nStems; ++i)
            page.FillRect(500 + 60 * i, beamY, 500 + 60 * i + 3, beamY + 130);
        CCurveDetector& detector = Run();
        CLocStave& stave = *Located().GetStave(0);
        for (int i = 0; i < nStems; ++i) {
            const int x = 500 + 60 * i;
            CLocStem stem(&Located(), true);
            const CRect head(x - 15, beamY + 120, x + 3, beamY + 140);
            stem.AddNote(126, head);
            stem.m_stem = CRect(x, beamY, x + 3, beamY + 130);
            stem.m_overall.UnionRect(&stem.m_stem, &head);
            stem.m_aEndBeams[0] = TStemEndBeams { i > 0 ? bands : 0, i < nStems - 1 ? bands : 0, beamY,
                beamY + 6, beamY + 6, 6, 0.0 };
            stave.AddStemSorted(stem);
        }
        TLocBeam beam(&Located());
        beam.m_start = CPoint(500, beamY);
        beam.m_end = CPoint(last + 3, beamY);
        beam.m_nThickness = 6;
        beam.m_nValid = 1;
        for (int k = nStems - 1; k >= 0; --k)
            beam.AddStem(0, k, 0);
        Located().m_mgrBeam.Add(beam);
        return detector;
    }

    int beamY;
    int bands = 1; // beams joining neighbouring stems
};

TEST(BeamTuplets, ANumberTheGroupCannotHoldIsNoTuplet)
{
    // A digit read over a beam group is its tuplet number only when the group can carry it: a 4,
    // or a 5 or more over fewer than one note short of it, is a fingering or a chord name's digit.
    const struct
    {
        int stems;
        const char* word;
        int number; // the tuplet made, 0 for none
    } cases[] = {
        { 3, "3", 3 },
        { 3, "2", 2 },
        { 3, "4", 0 },
        { 3, "5", 0 },
        { 3, "6", 0 },
        { 4, "5", 5 },
        { 5, "5", 5 },
        { 5, "6", 6 },
        { 6, "4", 0 },
        { 6, "8", 0 },
        { 7, "7", 7 },
    };
    for (const auto& c : cases) {
        BeamTupletPage f;
        const int middle = 500 + 30 * (c.stems - 1);
        const CRect number(middle - 6, 160, middle + 6, 190);
        f.page.FillRect(number.left, number.top, number.right, number.bottom);
        CCurveDetector& d = f.RunWithBeam(c.stems);
        f.ocr.truth = { { number, c.word } };
        d.FindBeamTuplets();
        ASSERT_EQ(d.GetTupletCount(), c.number ? 1 : 0) << c.stems << " stems, " << c.word;
        if (c.number) {
            EXPECT_EQ(d.GetTuplet(0)->GetNumber(), c.number) << c.stems << " stems, " << c.word;
        }
    }
}

// A beamed group low in the staff: the window over the beam reaches into the staff and reads
// nothing there; the second reading looks in the band ending half a spacing above the top line.
// The first segment that yields a number ends the search: with three beams over the group the page
// run reads no more than one segment's readings (no other level, not the whole beam), and a number
// that is not read makes it try the other segments too.
TEST(BeamTuplets, TheFirstSegmentThatYieldsANumberEndsTheSearch)
{
    const prodigy::TLocSegment whole(500, BeamTupletPage::kBeamY, 623, BeamTupletPage::kBeamY, 6);
    BeamTupletPage one;
    one.bands = 3;
    one.page.FillRect(552, 160, 564, 190);
    CCurveDetector& single = one.RunWithBeam();
    one.ocr.truth = { { CRect(552, 160, 564, 190), "3" } };
    CTuplet tuplet(single.GetImage(), &one.Located());
    ASSERT_TRUE(single.FindTupletAtBeamSegment(whole, 0, tuplet));
    const int segmentReads = one.ocr.reads;
    ASSERT_GT(segmentReads, 0);

    for (const bool bNumber : { true, false }) {
        BeamTupletPage f;
        f.bands = 3;
        f.page.FillRect(552, 160, 564, 190);
        CCurveDetector& d = f.RunWithBeam();
        if (bNumber)
            f.ocr.truth = { { CRect(552, 160, 564, 190), "3" } };
        d.FindBeamTuplets();
        EXPECT_EQ(d.GetTupletCount(), bNumber ? 1 : 0);
        if (bNumber) {
            EXPECT_EQ(f.ocr.reads, segmentReads);
        } else {
            EXPECT_GT(f.ocr.reads, segmentReads);
        }
    }
}

TEST(BeamTuplets, ANumberAboveTheStaffIsReadForAGroupInsideIt)
{
    for (const bool bWord : { true, false }) {
        BeamTupletPage f(345);
        f.page.FillRect(552, 255, 564, 285);
        CCurveDetector& d = f.RunWithBeam();
        if (bWord)
            f.ocr.truth = { { CRect(552, 255, 564, 285), "3" } };
        CTuplet tuplet(d.GetImage(), &f.Located());
        const prodigy::TLocSegment whole(500, 345, 623, 345, 6);
        ASSERT_EQ(d.FindTupletAtBeamSegment(whole, 0, tuplet), bWord);
        if (!bWord)
            continue;
        EXPECT_EQ(tuplet.GetNumber(), 3);
        EXPECT_EQ(tuplet.GetKind(), CTuplet::KIND_BEAM);
        EXPECT_EQ(tuplet.GetNumberRect(), CRect(552, 255, 564, 285));
        EXPECT_EQ(tuplet.GetSide(), -1);
    }
}

TEST(BeamTuplets, ANumberOverTheBeamOrBesideTheGroupMakesATupletWithoutABracket)
{
    // A "3" above the beam's middle.
    BeamTupletPage f;
    f.page.FillRect(552, 160, 564, 190);
    CCurveDetector& d = f.RunWithBeam();
    f.ocr.truth = { { CRect(552, 160, 564, 190), "3" } };
    d.FindBeamTuplets();
    ASSERT_EQ(d.GetTupletCount(), 1);
    const CTuplet& t = *d.GetTuplet(0);
    EXPECT_EQ(t.GetKind(), CTuplet::KIND_BEAM);
    EXPECT_EQ(t.GetNumber(), 3);
    EXPECT_EQ(t.GetSide(), -1);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_EQ(t.GetNumberRect(), CRect(552, 160, 564, 190));

    const prodigy::TLocSegment whole(500, BeamTupletPage::kBeamY, 623, BeamTupletPage::kBeamY, 6);
    const struct
    {
        const char* name;
        prodigy::TLocSegment segment;
        const char* word; // read above the beam
        int candidate; // digit candidate's value beyond the heads, -2 for none
        bool found;
        int number;
    } cases[] = {
        { "over one stem only", { 498, 200, 506, 200, 6 }, "3", -2, false, 0 },
        { "a 1 read is refused and the candidate taken", whole, "1", 3, true, 3 },
        { "an 11 read is refused and the candidate taken", whole, "11", 5, true, 5 },
        { "nothing read and no candidate", whole, nullptr, -2, false, 0 },
        { "a negative candidate", whole, nullptr, -1, false, 0 },
        { "backwards", { 623, 200, 500, 200, 6 }, "3", -2, false, 0 },
    };
    for (const auto& c : cases) {
        BeamTupletPage g;
        CCurveDetector& detector = g.RunWithBeam();
        if (c.word)
            g.ocr.truth = { { CRect(552, 160, 564, 190), c.word } };
        if (c.candidate != -2)
            g.Located().m_digitCandidates.push_back({ TRectXYWH { 540, 360, 12, 30 }, c.candidate });
        CTuplet tuplet(detector.GetImage(), &g.Located());
        EXPECT_EQ(detector.FindTupletAtBeamSegment(c.segment, 0, tuplet), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(tuplet.GetNumber(), c.number) << c.name;
            EXPECT_EQ(tuplet.GetNumberRect(), CRect(540, 360, 552, 390)) << c.name;
            EXPECT_EQ(tuplet.GetSide(), 1) << c.name;
        }
    }

    // The window above the beam stands one staff line's thickness off it, where the beam comes
    // nearest over the window's columns: a page word is the beam's number only when it reaches
    // into the two spacings there.
    const prodigy::TLocSegment slanted(500, BeamTupletPage::kBeamY, 623, BeamTupletPage::kBeamY + 30, 6);
    const struct
    {
        prodigy::TLocSegment segment;
        CRect word;
        bool found;
    } pageWords[] = {
        { whole, CRect(552, 170, 564, 196), true },
        { whole, CRect(552, 126, 564, 157), false },
        { whole, CRect(552, 126, 564, 159), true },
        { slanted, CRect(552, 140, 564, 167), true },
        { slanted, CRect(552, 140, 564, 165), false },
    };
    for (const auto& c : pageWords) {
        BeamTupletPage g;
        CCurveDetector& detector = g.RunWithBeam();
        g.ocr.AddPageWord(c.word, "3");
        CTuplet tuplet(detector.GetImage(), &g.Located());
        EXPECT_EQ(detector.FindTupletAtBeamSegment(c.segment, 0, tuplet), c.found)
            << c.segment.y1 << ", " << c.word.bottom;
    }

    // Without the tuplet option the page run looks for none.
    BeamTupletPage off;
    off.page.FillRect(552, 160, 564, 190);
    CCurveDetector& quiet = off.RunWithBeam();
    off.ocr.truth = { { CRect(552, 160, 564, 190), "3" } };
    quiet.Run(*off.table, false);
    EXPECT_EQ(quiet.GetTupletCount(), 0);
}

TEST(BracketTuplets, HooksOfNineAndMoreWithANumberMakeABracketAndAnUnevenPairAHalf)
{
    const struct
    {
        int leftHook, rightHook;
        int tuplets;
        bool bComplete;
    } cases[] = { { 12, 12, 1, true }, { 9, 9, 1, true }, { 8, 8, 0, false }, { 12, 5, 1, false },
        { 31, 31, 0, false } };
    for (const auto& c : cases) {
        CurvePage f;
        f.page.FillRect(400, 250, 600, 252);
        f.page.FillRect(400, 250, 402, 250 + c.leftHook);
        f.page.FillRect(598, 250, 600, 250 + c.rightHook);
        f.page.FillRect(494, 256, 506, 258);
        f.page.FillRect(504, 256, 506, 270);
        f.page.FillRect(494, 268, 506, 270);
        f.ocr.AddPageWord(CRect(494, 256, 506, 270), "3");
        CCurveDetector& d = f.Run();
        EXPECT_FALSE(d.FindBracketTuplet(f.RunAt(500, 250)));
        ASSERT_EQ(d.GetTupletCount(), c.tuplets) << c.leftHook << " " << c.rightHook;
        if (!c.tuplets)
            continue;
        const CTuplet& t = *d.GetTuplet(0);
        EXPECT_EQ(t.IsComplete(), c.bComplete) << c.leftHook;
        EXPECT_EQ(t.GetKind(), CTuplet::KIND_BRACKET);
        EXPECT_EQ(t.GetSide(), -1);
        if (c.bComplete)
            EXPECT_EQ(t.GetNumber(), 3);
        else
            EXPECT_FALSE(t.GetLeftPart().IsRectEmpty());
    }
}

// The line run that starts a bracket must be 1.5 head widths long (36 pixels here); two hooks that
// point different ways make no bracket; hooks of 12 and 6 pointing down both count (12 is not more
// than twice 6) and the number is searched below the middle of the line.
TEST(BracketTuplets, RunLengthHookDirectionsAndTheNumbersPlace)
{
    ASSERT_EQ(CurvePage::W, 24);
    const struct
    {
        const char* name;
        int runLeft, runWidth; // the candidate run of row 250; 0 width for the whole line
        int leftHook, rightHook; // lengths, negative when pointing up
        int numberTop; // the number's 14 rows start here
        bool bFound;
    } cases[] = {
        { "a run of exactly 1.5 w", 482, 36, 12, 12, 256, true },
        { "one pixel shorter", 482, 35, 12, 12, 256, false },
        { "left hook down, right hook up", 0, 0, 12, -12, 256, false },
        { "left hook up, right hook down", 0, 0, -12, 12, 256, false },
        { "12 and 6 both down", 0, 0, 12, 6, 256, true },
        { "12 and 6 both down, the number above the line", 0, 0, 12, 6, 232, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurvePage f;
        f.page.FillRect(400, 250, 600, 252);
        const auto hook = [&](int x, int length) {
            f.page.FillRect(x, length > 0 ? 250 : 250 + length, x + 2, length > 0 ? 250 + length : 252);
        };
        hook(400, c.leftHook);
        hook(598, c.rightHook);
        const int y = c.numberTop;
        f.page.FillRect(494, y, 506, y + 2);
        f.page.FillRect(504, y, 506, y + 14);
        f.page.FillRect(494, y + 12, 506, y + 14);
        f.ocr.AddPageWord(CRect(494, y, 506, y + 14), "3");
        CCurveDetector& d = f.Run();
        const CRect run = c.runWidth ? CRect(c.runLeft, 250, c.runLeft + c.runWidth, 250) : f.RunAt(500, 250);
        EXPECT_FALSE(d.FindBracketTuplet(run));
        EXPECT_EQ(d.GetTupletCount(), c.bFound ? 1 : 0);
        if (!c.bFound || d.GetTupletCount() != 1)
            continue;
        const CTuplet& t = *d.GetTuplet(0);
        EXPECT_TRUE(t.IsComplete());
        EXPECT_EQ(t.GetSide(), -1);
        EXPECT_EQ(t.GetNumber(), 3);
    }
}

// A bracket above the staff in two halves around a number 12 x 22 at x 490: the left half from
// x 400 to 480 on rows 220-221 with its hook down at x 400, the right half from 512 (or further
// out) to 80 pixels on, its hook down at its right end.
struct BracketHalvesPage : CurvePage
{
    static constexpr int kRow = 220;
    const CRect number { 490, 210, 502, 232 };

    explicit BracketHalvesPage(int rightStart = 512)
    {
        page.FillRect(400, kRow, 480, kRow + 2);
        page.FillRect(400, kRow, 402, kRow + 12);
        page.FillRect(rightStart, kRow, rightStart + 80, kRow + 2);
        page.FillRect(rightStart + 78, kRow, rightStart + 80, kRow + 12);
        page.FillRect(number.left, number.top, number.right, number.bottom);
    }
};

TEST(BracketTuplets, HalvesBesideALocatedNumberJoinAndOnlyA3A5OrA6StartsTheSearch)
{
    for (const int n : { 3, 4, 5, 6 }) {
        BracketHalvesPage f;
        CCurveDetector& d = f.Run();
        f.ocr.truth = { { f.number, n == 4 ? "4" : n == 5 ? "5" : n == 6 ? "6" : "3" } };
        f.Located().m_digitCandidates.push_back({ CRectToXYWH(f.number), n });
        d.FindBracketsBesideDigits();
        if (n == 4) {
            EXPECT_EQ(d.GetTupletCount(), 0);
            continue;
        }
        ASSERT_EQ(d.GetTupletCount(), 1) << n;
        const CTuplet& t = *d.GetTuplet(0);
        EXPECT_TRUE(t.IsComplete()) << n;
        EXPECT_EQ(t.GetNumber(), n);
        EXPECT_EQ(t.GetSide(), -1) << n;
        EXPECT_EQ(t.GetKind(), CTuplet::KIND_BRACKET);
    }
}

TEST(BracketTuplets, AHalfLooksForItsOtherPieceWithinTenHeadWidths)
{
    const struct
    {
        int rightStart;
        bool complete;
    } cases[] = {
        { 512, true },
        // The piece begins 10 head widths and more past the half's end.
        { 480 + 10 * CurvePage::W + 2, false },
    };
    for (const auto& c : cases) {
        BracketHalvesPage f(c.rightStart);
        CCurveDetector& d = f.Run();
        f.ocr.truth = { { f.number, "3" } };
        CTuplet half(d.GetImage(), &f.Located());
        half.SetSide(-1);
        half.SetKind(CTuplet::KIND_BRACKET);
        half.SetLeftPart(CRect(400, BracketHalvesPage::kRow, 480, BracketHalvesPage::kRow + 12));
        EXPECT_TRUE(half.CompleteHalfBracket(d, f.Located().GetStave(0)->Params()));
        EXPECT_EQ(half.IsComplete(), c.complete) << c.rightStart;
        if (c.complete) {
            EXPECT_EQ(half.GetNumber(), 3);
            EXPECT_EQ(half.GetRightPart().left, c.rightStart - 1);
        }
    }
}

// A bracketed number the score does not make is handed to the beam group under the bracket: the
// one beam of its stave spanning most of it, with stems enough for the number.
TEST(BracketTuplets, TheBeamUnderABracketIsTheOneGroupItSpans)
{
    struct TBeamSpan
    {
        int left;
        int right;
        int stems;
        int stave = 0;
    };
    const struct
    {
        const char* name;
        std::vector<TBeamSpan> beams;
        int expected;
    } cases[] = {
        { "one group under it", { { 250, 260, 4 }, { 420, 680, 5 } }, 1 },
        { "a group a stem short of the number", { { 420, 680, 3 } }, -1 },
        { "a group reaching well past it", { { 300, 680, 5 } }, -1 },
        { "a group under a third of it", { { 420, 500, 5 } }, -1 },
        { "two voices' groups under it", { { 420, 680, 5 }, { 425, 675, 5 } }, -1 },
        { "a group of another stave", { { 420, 680, 5, 1 } }, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurvePage f;
        f.Run();
        CLocPage& page = f.Located();
        for (const TBeamSpan& span : c.beams) {
            TLocBeam beam(&page);
            beam.m_start = CPoint(span.left, 250);
            beam.m_end = CPoint(span.right, 250);
            for (int k = 0; k < span.stems; ++k)
                beam.AddStem(span.stave, k, 0);
            page.m_mgrBeam.Add(beam);
        }
        CTuplet bracket(nullptr, &page);
        bracket.SetKind(CTuplet::KIND_BRACKET);
        bracket.SetStave(0);
        bracket.SetNumber(5);
        bracket.SetLeftPart(CRect(400, 220, 530, 232));
        bracket.SetRightPart(CRect(570, 220, 700, 232));
        EXPECT_EQ(bracket.FindBeamUnderBracket(), c.expected);
    }
}

TEST(BracketTuplets, OnlyRunsFromAboveOutsideTheStaffAndWithTheOptionReachTheRecogniser)
{
    for (const bool bTuplets : { true, false }) {
        CurvePage f;
        f.page.FillRect(400, 250, 600, 252);
        f.page.FillRect(400, 250, 402, 262);
        f.page.FillRect(598, 250, 600, 262);
        f.ocr.AddPageWord(CRect(494, 256, 506, 270), "3");
        f.page.FillRect(494, 256, 506, 270);
        CCurveDetector& d = f.Run();
        d.SetTupletsOn(bTuplets);
        d.DispatchRun(f.RunAt(500, 250), false);
        EXPECT_EQ(d.GetTupletCount(), 0);
        d.DispatchRun(f.RunAt(500, 250), true);
        EXPECT_EQ(d.GetTupletCount(), bTuplets ? 1 : 0);
    }
}

TEST(BracketTuplets, ArcsHalfInABracketPartGo)
{
    CurvePage f;
    CCurveDetector& d = f.Run();
    auto* pBracket = new CTuplet(nullptr, &f.Located());
    pBracket->SetLeftPart(CRect(400, 250, 490, 262));
    pBracket->SetRightPart(CRect(510, 250, 600, 262));
    pBracket->SetKind(CTuplet::KIND_BRACKET);
    d.AppendTuplet(pBracket);
    // Inside the left part; exactly half in the right part (rows 256 .. 268 against 250 .. 262);
    // less than half in it.
    const CRect arcs[] = { CRect(410, 250, 480, 260), CRect(520, 256, 580, 268), CRect(520, 258, 580, 272) };
    for (const CRect& r : arcs) {
        auto* pArc = new CArcheInfo;
        pArc->rect = r;
        d.AddArc(pArc);
    }
    d.RemoveArcsUnderBrackets();
    ASSERT_EQ(d.GetArcCount(), 1);
    EXPECT_EQ(d.GetArc(0).rect, arcs[2]);
}

// ---- A whole page ----

TEST(CurvePageRun, ATwoStavePageHandsItsHairpinsBracketSlursAndKeepsItsEnding)
{
    for (const bool bTuplets : { true, false }) {
        CurvePage f(1400, 900);
        f.AddStave(600);
        DrawEnding(f.page, 200, 500, 240, 32, 32);
        f.page.FillRect(208, 248, 211, 264);
        f.ocr.truth = { { CRect(206, 246, 218, 266), "1." } };
        f.DrawArc(700, 900, 200, 20, 40);
        f.DrawArc(1000, 1250, 200, 20, 40);
        DrawHairpin(f.page, 200, 500, 460, 20, true);
        DrawHairpin(f.page, 800, 1100, 460, 20, false);
        f.page.FillRect(400, 540, 600, 542);
        f.page.FillRect(400, 540, 402, 552);
        f.page.FillRect(598, 540, 600, 552);
        f.page.FillRect(494, 546, 506, 560);
        f.ocr.AddPageWord(CRect(494, 546, 506, 560), "3");
        CCurveDetector& d = f.Run();
        d.Run(*f.table, bTuplets);
        RecordingBuilder builder;
        d.TransferToScore(builder, 0);

        ASSERT_EQ(builder.hairpins.size(), 2u) << bTuplets;
        EXPECT_LE(std::abs(builder.hairpins[0].first - 200), CurvePage::S);
        EXPECT_TRUE(builder.hairpins[0].second);
        EXPECT_LE(std::abs(builder.hairpins[1].first - 800), CurvePage::S);
        EXPECT_FALSE(builder.hairpins[1].second);
        EXPECT_EQ(builder.tuplets, bTuplets ? std::vector<int> { 3 } : std::vector<int> {});
        EXPECT_EQ(ArcsOfKind(d, 16436).size(), 2u);
        ASSERT_EQ(d.GetEndingCount(), 1);
        EXPECT_EQ(d.GetEnding(0)->nNumbers, 1);
        EXPECT_EQ(d.GetEnding(0)->nStave, 0);
        EXPECT_EQ(builder.GetCurveTransferMode(), 0u);
    }
}

} // namespace
} // namespace qm
