// The key-signature recognisers on small drawn staves: the record and the search loop, the stroke
// measurements, the sharp, flat and natural searches and their limits.
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/flatsignature.h"
#include "recognition/detect/keysignature.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/naturalsignature.h"
#include "recognition/detect/sharpsignature.h"
#include "recognition/locate/locpage.h"

#include "keysignaturefamily.h"
#include "loctestutil.h"
#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qm {
namespace {

constexpr int kKeySpacing = 20;
constexpr int kKeyTop = 200; // top line of the drawn staff

// Answers the symbol question with the class the rule gives the box, and counts the questions.
class ScriptedSymbolNet : public prodigy::Prodigy
{
public:
    prodigy::SharedSymbolData ClassifyMusicalSymbol(const prodigy::TRect& rect) override
    {
        ++questions;
        auto result = std::make_shared<prodigy::SymbolData>();
        result->x = rect.x;
        result->y = rect.y;
        result->width = rect.width;
        result->height = rect.height;
        result->code = rule ? rule(rect) : 0;
        return result;
    }
    std::function<int(const prodigy::TRect&)> rule;
    int questions = 0;
};

// A drawn page with one level stave (spacing 20, top line at row 200, sampled from column 20 to
// 1180) located on it; the ink is drawn before Locate.
struct KeyStavePage
{
    KeyStavePage()
        : page(1200, 500)
        , trace(test::MakeStaffTrace(kKeyTop, kKeySpacing, 20, 1180))
    {
    }
    // y of line position p.
    static int Y(int p) { return kKeyTop + p * kKeySpacing / 2; }
    // A two-column stroke over positions p - 3 .. p + 3, as a sharp's.
    void Stroke(int x, int fromPosition, int toPosition)
    {
        page.FillRect(x, Y(fromPosition), x + 2, Y(toPosition) + 1);
    }
    void Sharp(int x, int p)
    {
        Stroke(x, p - 3, p + 3);
        Stroke(x + kKeySpacing / 2, p - 3, p + 3);
    }
    void Locate(bool bStaffLines = true)
    {
        if (bStaffLines)
            page.DrawStaff(20, 1180, kKeyTop, kKeySpacing, 2);
        encoded = std::make_unique<test::EncodedPage>(page);
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        located->SetNets(&net);
        CLocStave* stave = located->GetOrCreateStave(0);
        stave->Params().trace = &trace;
    }
    CLocStave& Stave() { return *located->GetOrCreateStave(0); }

    test::TestPage page;
    TStaffTrace trace;
    ScriptedSymbolNet net;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<CLocPage> located;
};

// ---- Record and search loop ----

TEST(KeySignatureRecord, BoundsOfTheBoxesInUse)
{
    struct Case
    {
        const char* name;
        std::vector<TRectXYWH> boxes;
        int count;
        TRectXYWH bounds;
    };
    const Case cases[] = {
        { "no boxes", { { 5, 5, 10, 10 } }, 0, { 0, 0, 0, 0 } },
        { "one box", { { 5, 6, 10, 12 } }, 1, { 5, 6, 10, 12 } },
        { "boxes past the count ignored", { { 5, 6, 10, 12 }, { 100, 0, 10, 10 } }, 1, { 5, 6, 10, 12 } },
        { "union", { { 10, 20, 5, 5 }, { 30, 10, 5, 30 } }, 2, { 10, 10, 25, 30 } },
        { "a zero-width box in the middle still reaches",
            { { 10, 20, 5, 5 }, { 40, 0, 0, 10 }, { 20, 20, 5, 5 } }, 3, { 10, 0, 30, 25 } },
        { "an empty first box is replaced", { { 0, 0, 0, 0 }, { 30, 10, 5, 5 } }, 2, { 30, 10, 5, 5 } },
    };
    for (const Case& c : cases) {
        TLocKeySign r;
        r.Init(3, KEYSIGN_FLATS);
        for (std::size_t k = 0; k < c.boxes.size(); ++k)
            r.boxes[k] = c.boxes[k];
        r.count = c.count;
        const TRectXYWH b = r.GetBounds();
        EXPECT_EQ(b.x, c.bounds.x) << c.name;
        EXPECT_EQ(b.y, c.bounds.y) << c.name;
        EXPECT_EQ(b.width, c.bounds.width) << c.name;
        EXPECT_EQ(b.height, c.bounds.height) << c.name;
    }
}

TEST(KeySignatureRecord, PositionsOfTheCClefsAndNoClef)
{
    int positions[7] = { 99, 99, 99, 99, 99, 99, 99 };
    GetKeyPositions(KEYSIGN_SHARPS, SIGCLEF_TREBLE, positions);
    EXPECT_EQ(positions[0], 99) << "treble sharps belong to their recogniser";
    GetKeyPositions(KEYSIGN_SHARPS, SIGCLEF_NONE, positions);
    for (int p : positions)
        EXPECT_EQ(p, -1);
    GetKeyPositions(KEYSIGN_FLATS, SIGCLEF_BASS, positions);
    EXPECT_EQ(positions[6], 9) << "the seventh bass flat stands below the staff";
}

// Finds a scripted signature at each listed column of stave 0 and records where each search began.
class ScriptedKeyRecognizer : public KeySignatureRecognizer
{
public:
    using KeySignatureRecognizer::KeySignatureRecognizer;

    int FindNext(CLocStave& stave, int nStart, TLocKeySign& r) override
    {
        starts.push_back({ stave.GetNumber(), nStart });
        for (int x : columns[std::size_t(stave.GetNumber())])
            if (x >= nStart) {
                r.kind = KEYSIGN_SHARPS;
                r.count = 2;
                r.boxes[0] = TRectXYWH { x, 10, 8, 20 };
                r.boxes[1] = TRectXYWH { x + 10, 10, 8, 20 };
                return x + 20;
            }
        return -1;
    }
    std::vector<std::vector<int>> columns;
    std::vector<std::pair<int, int>> starts;
};

TEST(KeySignatureRecognizer, SearchLoopOverTheStaves)
{
    KeyStavePage f;
    f.Locate();
    TStaffTrace second = test::MakeStaffTrace(400, kKeySpacing, 50, 1100);
    TStaffTrace third = test::MakeStaffTrace(600, kKeySpacing, 20, 1180);
    f.located->GetOrCreateStave(1)->Params().trace = &second;
    f.located->GetOrCreateStave(2)->Params().trace = &third;
    ScriptedKeyRecognizer r(f.located.get());
    // Two signatures on stave 0 (at the start and at a key change), none on stave 1, one on 2.
    r.columns = { { 100, 500 }, {}, { 300 } };
    std::vector<TLocKeySign> block(kKeySignBlockSize);
    EXPECT_EQ(r.RecognizeAll(block.data()), 3);
    EXPECT_EQ(block[0].stave, 0);
    EXPECT_EQ(block[1].boxes[0].x, 500);
    EXPECT_EQ(block[2].stave, 2);
    EXPECT_EQ(block[2].boxes[0].x, 300);
    // Each stave starts 10 columns right of its first sample, each next search 4 columns right of
    // the last box.
    const std::vector<std::pair<int, int>> expected
        = { { 0, 30 }, { 0, 100 + 10 + 8 + 4 }, { 0, 500 + 10 + 8 + 4 }, { 1, 60 }, { 2, 30 }, { 2, 322 } };
    EXPECT_EQ(r.starts, expected);

    // A page without staves, and a block already full.
    CLocPage empty(f.encoded->rle.get(), nullptr, nullptr);
    ScriptedKeyRecognizer none(&empty);
    EXPECT_EQ(none.RecognizeAll(block.data()), 0);
    EXPECT_EQ(r.RecognizeInStave(f.Stave(), block.data(), kKeySignBlockSize), kKeySignBlockSize);
}

TEST(KeySignatureRecognizer, BlockEndsAt128Records)
{
    KeyStavePage f;
    f.Locate();
    ScriptedKeyRecognizer r(f.located.get());
    r.columns.resize(1);
    for (int x = 40; x < 1100; x += 25)
        r.columns[0].push_back(x);
    std::vector<TLocKeySign> block(kKeySignBlockSize + 1);
    block[kKeySignBlockSize].stave = 77;
    EXPECT_EQ(r.RecognizeInStave(f.Stave(), block.data(), kKeySignBlockSize - 2), kKeySignBlockSize);
    EXPECT_EQ(block[kKeySignBlockSize].stave, 77);
}

// ---- Stroke measurements ----

TEST(KeySignatureStrokes, PatternsOfSharpAndNaturalStrokes)
{
    TStrokePattern p;
    BuildSharpStrokePattern(3, p);
    ASSERT_EQ(p.count, 4);
    EXPECT_EQ(p.centre, 3);
    EXPECT_TRUE(p.items[0].black);
    EXPECT_EQ(p.items[0].threshold, 750);
    // Odd spaces four positions away are white at 400, further ones at 350.
    EXPECT_EQ(p.items[1].position, -1);
    EXPECT_EQ(p.items[1].threshold, 400);
    EXPECT_EQ(p.items[2].position, 7);
    EXPECT_EQ(p.items[3].threshold, 350);
    BuildSharpStrokePattern(2, p);
    ASSERT_EQ(p.count, 4); // 1 and 3 black, 7 and 9 white (-1 lies too close)
    EXPECT_EQ(p.items[2].position, 7);
    EXPECT_EQ(p.items[2].threshold, 350);
    // One-sided naturals leave out the white items the stroke reaches towards.
    BuildNaturalStrokePattern(5, 0, true, p);
    for (int i = 0; i < p.count; ++i)
        EXPECT_FALSE(!p.items[i].black && p.items[i].position < 5);
    BuildNaturalStrokePattern(5, 1, true, p);
    for (int i = 0; i < p.count; ++i)
        EXPECT_FALSE(!p.items[i].black && p.items[i].position > 5);
    // A full pattern ignores further items.
    p.Clear();
    for (int i = 0; i < 25; ++i)
        AddPatternItem(p, { i, 500, true });
    EXPECT_EQ(p.count, TStrokePattern::kMaxItems);
}

TEST(KeySignatureStrokes, FindStrokeVotesAndWindow)
{
    // Four black bands (positions 1, 3, 5, 7) drawn at column offsets 0, 1, 2, 1 from x = 300.
    KeyStavePage f;
    const int offsets[4] = { 0, 1, 2, 1 };
    for (int k = 0; k < 4; ++k)
        f.page.FillRect(
            300 + offsets[k], KeyStavePage::Y(2 * k), 302 + offsets[k], KeyStavePage::Y(2 * k + 2));
    // Two more at offsets 0 and 2 from x = 600 (positions 1 and 3).
    f.page.FillRect(600, KeyStavePage::Y(0), 602, KeyStavePage::Y(2));
    f.page.FillRect(602, KeyStavePage::Y(2), 604, KeyStavePage::Y(4));
    f.Locate(false);
    KeySignatureRecognizer r(f.located.get());
    TStrokePattern four;
    for (int k = 0; k < 4; ++k)
        AddPatternItem(four, { 2 * k + 1, 1000, true });
    TStrokePattern two;
    AddPatternItem(two, { 1, 1000, true });
    AddPatternItem(two, { 3, 1000, true });
    struct Case
    {
        const char* name;
        int x0;
        int w;
        const TStrokePattern* pattern;
        int expected;
    };
    const TStrokePattern empty;
    const Case cases[] = {
        { "votes 0, 1, 2, 1 give x + 1", 300, 50, &four, 301 },
        { "votes 0, 2 tie to the smaller offset", 500, 200, &two, 600 },
        { "a match whose offset leaves the window", 300, 1, &four, -1 },
        { "an empty pattern gives the first column", 123, 5, &empty, 123 },
        { "an empty window", 300, 0, &four, -1 },
        { "no match", 700, 200, &four, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.FindStroke(f.Stave(), c.x0, c.w, *c.pattern), c.expected) << c.name;

    // Lines sampled at one row: every band has zero height and every column is skipped.
    TStaffTrace flat = test::MakeStaffTrace(kKeyTop, 0, 20, 1180);
    f.Stave().Params().trace = &flat;
    EXPECT_EQ(r.FindStroke(f.Stave(), 300, 50, two), -1);
}

TEST(KeySignatureStrokes, RefineStrokeXFindsTheMiddleOfTheDensestRun)
{
    KeyStavePage f;
    // Five ink columns 499 .. 503 (strip sums equal at indices 6 .. 9 from x = 500) and a lone
    // two-column stroke at 793 .. 794 (index 0 from x = 800, reached by climbing from index 7).
    f.page.FillRect(499, KeyStavePage::Y(-3), 504, KeyStavePage::Y(9));
    f.page.FillRect(793, KeyStavePage::Y(-3), 795, KeyStavePage::Y(9));
    f.Locate(false);
    KeySignatureRecognizer r(f.located.get());
    EXPECT_EQ(r.RefineStrokeX(f.Stave(), 500, 3), 501);
    EXPECT_EQ(r.RefineStrokeX(f.Stave(), 800, 3), 793);
}

// The right stroke is looked for from (2 sp + 2) / 5 = 8 columns right of the left one, over
// sp - 8 = 12 columns; a right stroke that refines to a column beyond that window is no partner.
TEST(KeySignatureStrokes, ARightStrokeRefinedOutOfItsWindowIsDropped)
{
    const struct
    {
        const char* name;
        int thinAt; // a one-column stroke, 0 for none
        int denseFrom; // a five-column block, 0 for none
        int right; // the right stroke's x, -1 for none
    } cases[] = {
        { "a partner inside the window", 0, 309, 311 },
        { "a thin stroke at the window's end beside a block beyond it", 319, 321, -1 },
        { "nothing right of the left stroke", 0, 0, -1 },
    };
    for (const auto& c : cases) {
        KeyStavePage f;
        f.page.FillRect(300, KeyStavePage::Y(0), 302, KeyStavePage::Y(6));
        if (c.thinAt)
            f.page.FillRect(c.thinAt, KeyStavePage::Y(0), c.thinAt + 1, KeyStavePage::Y(6));
        if (c.denseFrom)
            f.page.FillRect(c.denseFrom, KeyStavePage::Y(0), c.denseFrom + 5, KeyStavePage::Y(6));
        f.Locate(false);
        KeySignatureRecognizer r(f.located.get());
        TStrokePattern pattern;
        pattern.centre = 3;
        AddPatternItem(pattern, { 3, 400, true });
        TRectXYWH left {}, right {};
        r.FindStrokePair(f.Stave(), 295, 10, pattern, pattern, left, right);
        EXPECT_EQ(left.x, 300) << c.name;
        EXPECT_EQ(left.width, 2) << c.name;
        EXPECT_EQ(IsEmptyBox(right) ? -1 : right.x, c.right) << c.name;
    }
}

TEST(KeySignatureStrokes, BalanceAndClearBands)
{
    KeyStavePage f;
    f.page.FillRect(100, 100, 102, 130); // 60 pixels
    f.page.FillRect(110, 100, 112, 115); // 30
    f.page.FillRect(120, 100, 122, 140); // 80
    f.Locate(false);
    KeySignatureRecognizer r(f.located.get());
    struct Case
    {
        const char* name;
        TRectXYWH p;
        TRectXYWH q;
        bool balanced;
    };
    const Case cases[] = {
        { "equal", { 100, 100, 2, 30 }, { 100, 100, 2, 30 }, true },
        { "60 against 80: 750 per mille", { 100, 100, 2, 40 }, { 120, 100, 2, 40 }, true },
        { "30 against 60", { 110, 100, 2, 40 }, { 100, 100, 2, 40 }, false },
        { "no ink in either", { 300, 100, 2, 40 }, { 400, 100, 2, 40 }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.StrokesBalanced(f.Stave(), c.p, c.q), c.balanced) << c.name;

    // The band of rows 100 .. 120 (position -9) across strokes at 100 and 120 holds too much ink
    // for 600 per mille; below the page nothing counts.
    EXPECT_FALSE(r.IsBandClear(f.Stave(), { 100, 0, 2, 1 }, { 120, 0, 2, 1 }, -9, 600, 0));
    TStaffTrace low = test::MakeStaffTrace(480, kKeySpacing, 20, 1180);
    f.Stave().Params().trace = &low;
    EXPECT_TRUE(r.IsBandClear(f.Stave(), { 100, 0, 2, 1 }, { 120, 0, 2, 1 }, 5, 0, 0));
}

// ---- Sharps ----

TEST(SharpSignature, GapBetweenTheFirstTwoSharps)
{
    const int maxGap = (3 * kKeySpacing + 1) / 2;
    const int minGap = (3 * kKeySpacing + 2) / 4;
    struct Case
    {
        int gap;
        int records;
    };
    for (const Case& c :
        { Case { minGap - 1, 0 }, Case { minGap, 1 }, Case { maxGap, 1 }, Case { maxGap + 1, 0 } }) {
        KeyStavePage f;
        f.Sharp(400, 0);
        f.Sharp(400 + c.gap, 3);
        f.Locate();
        f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_SHARP; };
        TrebleSharpSignatureRecognizer r(f.located.get());
        std::vector<TLocKeySign> block(kKeySignBlockSize);
        const int n = r.RecognizeInStave(f.Stave(), block.data(), 0);
        EXPECT_EQ(n, c.records) << "gap " << c.gap;
        if (n == 1) {
            EXPECT_EQ(block[0].count, 2);
            EXPECT_EQ(block[0].kind, KEYSIGN_SHARPS);
            const int d = (kKeySpacing + 1) / 3;
            EXPECT_EQ(block[0].boxes[0].x, 400 - d);
            EXPECT_EQ(block[0].boxes[1].x, 400 + c.gap - d);
            EXPECT_EQ(block[0].boxes[0].y, KeyStavePage::Y(-3));
        }
    }
}

TEST(SharpSignature, ThirdSharpTooFarEndsTheSignature)
{
    // Sharps 20 columns apart; the third at 20 or at 30 (1.5 spacings) right of the second.
    for (const auto& c : { std::pair<int, int> { 20, 3 }, std::pair<int, int> { 30, 2 } }) {
        KeyStavePage f;
        f.Sharp(400, 0);
        f.Sharp(420, 3);
        f.Sharp(420 + c.first, -1);
        f.Locate();
        f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_SHARP; };
        TrebleSharpSignatureRecognizer r(f.located.get());
        std::vector<TLocKeySign> block(kKeySignBlockSize);
        ASSERT_EQ(r.RecognizeInStave(f.Stave(), block.data(), 0), 1) << c.first;
        EXPECT_EQ(block[0].count, c.second) << c.first;
    }
}

TEST(SharpSignature, RejectedPairSkipsThePairsStrokes)
{
    // A sharp-like pair at 300 and 330 with a blot under its first stroke: the band below the staff
    // is not clear, so the pair is rejected. Strokes at 310 and 320 would make a clear pair with the
    // one at 330; the search must go on after the rejected pair's second sharp, or that false pair
    // takes the real signature at 355 and 375 as its third and fourth sharps.
    KeyStavePage f;
    f.Stroke(300, -3, 3);
    f.Stroke(300, 6, 8);
    f.Stroke(310, -3, 3);
    f.Stroke(320, -3, 3);
    f.Sharp(330, 3);
    f.Sharp(355, 0);
    f.Sharp(375, 3);
    f.Locate();
    f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_SHARP; };
    TrebleSharpSignatureRecognizer r(f.located.get());
    std::vector<TLocKeySign> block(kKeySignBlockSize);
    ASSERT_EQ(r.RecognizeInStave(f.Stave(), block.data(), 0), 1);
    const int d = (kKeySpacing + 1) / 3;
    EXPECT_EQ(block[0].count, 2);
    EXPECT_EQ(block[0].boxes[0].x, 355 - d);
    EXPECT_EQ(block[0].boxes[1].x, 375 - d);
}

TEST(SharpSignature, UnconfirmedSharpsAndTheBlockLimit)
{
    KeyStavePage f;
    f.Sharp(400, 0);
    f.Sharp(420, 3);
    f.Locate();
    TrebleSharpSignatureRecognizer r(f.located.get());
    std::vector<TLocKeySign> block(kKeySignBlockSize + 1);
    // The net confirms nothing: no record.
    EXPECT_EQ(r.RecognizeInStave(f.Stave(), block.data(), 0), 0);
    EXPECT_GT(f.net.questions, 0);
    // A full block is returned untouched.
    f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_SHARP; };
    block[kKeySignBlockSize].stave = 55;
    EXPECT_EQ(r.RecognizeInStave(f.Stave(), block.data(), kKeySignBlockSize), kKeySignBlockSize);
    EXPECT_EQ(block[kKeySignBlockSize].stave, 55);
    // A spacing so large that the right stroke's range exceeds 300 columns finds no stroke.
    TStaffTrace huge = test::MakeStaffTrace(kKeyTop, 460, 20, 1180);
    f.Stave().Params().trace = &huge;
    EXPECT_EQ(r.FindRightStroke(f.Stave(), 400, 0), -1);
}

TEST(CClefSharpSignature, AltoRowAndUnconfirmedSharps)
{
    // Four sharps of the alto clef (places 1, 4, 0, 3), drawn with the music font; the net confirms
    // the boxes left of the fourth sharp only.
    KeyStavePage f;
    const int places[4] = { 1, 4, 0, 3 };
    for (int k = 0; k < 4; ++k)
        test::DrawMusicGlyph(f.page, 0x72, 300 + 24 * k, KeyStavePage::Y(places[k]), kKeySpacing);
    f.Locate();
    f.net.rule
        = [](const prodigy::TRect& r) { return r.x + r.width / 2 < 300 + 24 * 3 ? SYMBOL_CODE_SHARP : 0; };
    CClefSharpSignatureRecognizer r(f.located.get());
    std::vector<TLocKeySign> block(kKeySignBlockSize);
    const int n = r.RecognizeInStave(f.Stave(), block.data(), 0);
    int alto = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_LE(block[i].count, 3);
        if (block[i].count == 3 && block[i].boxes[0].y < KeyStavePage::Y(0)
            && block[i].boxes[1].y > KeyStavePage::Y(0))
            ++alto;
    }
    EXPECT_EQ(alto, 1);

    // The row of no clef never passes its first test.
    r.SetRow(SIGCLEF_NONE);
    const TRectXYWH strokes[2] = { { 300, 0, 2, 60 }, { 310, 0, 2, 60 } };
    EXPECT_FALSE(r.CheckFirstAccidentals(f.Stave(), strokes, strokes));
}

// A stroke standing alone where the first sharp's strokes are looked for has no right partner:
// the search goes on from the column after it and finds the signature further right.
TEST(CClefSharpSignature, AFirstStrokeWithoutItsPartnerMovesTheSearchOn)
{
    KeyStavePage f;
    f.page.FillRect(
        200, KeyStavePage::Y(1) - 3 * kKeySpacing / 2, 202, KeyStavePage::Y(1) + 3 * kKeySpacing / 2);
    const int places[3] = { 1, 4, 0 };
    for (int k = 0; k < 3; ++k)
        test::DrawMusicGlyph(f.page, 0x72, 300 + 24 * k, KeyStavePage::Y(places[k]), kKeySpacing);
    f.Locate();
    f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_SHARP; };
    CClefSharpSignatureRecognizer r(f.located.get());
    r.SetRow(SIGCLEF_ALTO);
    TLocKeySign record {};
    record.count = 2;
    const int end = r.FindNext(f.Stave(), 190, record);
    ASSERT_GT(end, 300);
    EXPECT_NEAR(record.boxes[0].x, 300, 12);
}

// ---- Flats ----

TEST(FlatSignature, CandidateWindowsAndTheBowlAboveALine)
{
    KeyStavePage f;
    f.Locate();
    CLocStave& stave = f.Stave();
    stave.m_nStemCandidates = 3; // rightmost first
    stave.m_aStemCandidates[0] = TRectXYWH { 500, 150, 2, 60 };
    stave.m_aStemCandidates[1] = TRectXYWH { 300, 150, 2, 60 };
    stave.m_aStemCandidates[2] = TRectXYWH { 200, 150, 2, 60 };
    // Signature clef 0: empty patterns take the first candidate right of the window's first column.
    FlatSignatureRecognizer none(f.located.get(), SIGCLEF_TREBLE);
    struct Case
    {
        int x0;
        int w;
        int expected; // x of the candidate, -1 none
    };
    for (const Case& c : { Case { 199, 50, 200 }, Case { 200, 500, 300 }, Case { 200, 100, -1 },
             Case { 200, 101, 300 }, Case { 500, 100, -1 } }) {
        const TRectXYWH m = none.MatchCandidate(stave, c.x0, c.w, none.Pattern(0), {}, {});
        EXPECT_EQ(IsEmptyBox(m) ? -1 : m.x, c.expected) << c.x0 << " " << c.w;
    }

    // A flat on line position 4 needs ink just above the line right of its stem; one in a space
    // needs none.
    KeyStavePage g;
    const int y = KeyStavePage::Y(4);
    g.page.FillRect(310, y - 8, 318, y);
    g.Locate();
    FlatSignatureRecognizer bass(g.located.get(), SIGCLEF_BASS);
    const TRectXYWH stem { 300, y - 50, 2, 60 };
    const TRectXYWH box { 300, y - 50, kKeySpacing + 1, 60 };
    EXPECT_TRUE(bass.HasBowlAboveLine(g.Stave(), 4, box, stem));
    EXPECT_FALSE(bass.HasBowlAboveLine(g.Stave(), 2, box, stem));
    EXPECT_TRUE(bass.HasBowlAboveLine(g.Stave(), 3, box, stem));
}

TEST(FlatSignature, TrebleChainLengths)
{
    // Treble flats drawn with the music font; the stem candidates are the page's tall strokes.
    const int places[7] = { 4, 1, 5, 2, 6, 3, 7 };
    for (int flats : { 1, 3, 7 }) {
        KeyStavePage f;
        for (int k = 0; k < flats; ++k)
            test::DrawMusicGlyph(f.page, 0x74, 300 + 20 * k, KeyStavePage::Y(places[k]), kKeySpacing);
        f.Locate();
        f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_FLAT; };
        test::FillStemCandidatesFromStrokes(*f.located);
        TrebleFlatSignatureRecognizer r(f.located.get());
        std::vector<TLocKeySign> block(kKeySignBlockSize);
        const int n = r.RecognizeInStave(f.Stave(), block.data(), 0);
        if (flats == 1) {
            EXPECT_EQ(n, 0) << "one flat is no signature";
            continue;
        }
        ASSERT_GE(n, 1) << flats;
        EXPECT_EQ(block[0].count, flats);
        EXPECT_EQ(block[0].kind, KEYSIGN_FLATS);
        EXPECT_NEAR(block[0].boxes[0].x, 300, 3);
    }

    // The chain stops at the first flat not found: flats 3 and 5 without flat 4 give three flats,
    // the fifth standing where the fourth would.
    KeyStavePage g;
    for (const int k : { 0, 1, 2 })
        test::DrawMusicGlyph(g.page, 0x74, 300 + 20 * k, KeyStavePage::Y(places[k]), kKeySpacing);
    test::DrawMusicGlyph(g.page, 0x74, 360, KeyStavePage::Y(places[4]), kKeySpacing);
    g.Locate();
    g.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_FLAT; };
    test::FillStemCandidatesFromStrokes(*g.located);
    TrebleFlatSignatureRecognizer r(g.located.get());
    std::vector<TLocKeySign> block(kKeySignBlockSize + 1);
    ASSERT_GE(r.RecognizeInStave(g.Stave(), block.data(), 0), 1);
    EXPECT_EQ(block[0].count, 3);
    // A full block drops the signature: nothing is written past its 128 records.
    block[kKeySignBlockSize].stave = 77;
    EXPECT_EQ(r.RecognizeInStave(g.Stave(), block.data(), kKeySignBlockSize), kKeySignBlockSize);
    EXPECT_EQ(block[kKeySignBlockSize].stave, 77);
}

// Looking for flat 2, an entry whose rows meet flat 1's is the last one examined: when it fails
// the tests, a real flat 2 right of it is never reached and flat 1 makes no record. An entry that
// fails clear of flat 1's rows is passed over.
TEST(FlatSignature, AFailingEntryOverFlatOnesRowsEndsItsSearch)
{
    const struct
    {
        const char* name;
        int dy; // the extra entry's rows, moved from flat 1's; 0: none added
        int records;
    } cases[] = {
        { "no extra entry", 0, 1 },
        { "a failing entry over flat 1's rows", 1, 0 },
        { "a failing entry clear of them", 200, 1 },
    };
    for (const auto& c : cases) {
        KeyStavePage f;
        test::DrawMusicGlyph(f.page, 0x74, 300, KeyStavePage::Y(4), kKeySpacing);
        test::DrawMusicGlyph(f.page, 0x74, 324, KeyStavePage::Y(1), kKeySpacing);
        f.Locate();
        f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_FLAT; };
        test::FillStemCandidatesFromStrokes(*f.located);
        CLocStave& stave = f.Stave();
        ASSERT_EQ(stave.m_nStemCandidates, 2) << c.name;
        if (c.dy) {
            // Rightmost first: the flat 2 stroke, the extra entry in the blank between, flat 1.
            const TRectXYWH first = stave.m_aStemCandidates[1];
            stave.m_aStemCandidates[2] = first;
            stave.m_aStemCandidates[1] = TRectXYWH { first.x + 16, first.y + c.dy, 2, first.height };
            stave.m_nStemCandidates = 3;
        }
        TrebleFlatSignatureRecognizer r(f.located.get());
        std::vector<TLocKeySign> block(kKeySignBlockSize);
        EXPECT_EQ(r.RecognizeInStave(stave, block.data(), 0), c.records) << c.name;
    }
}

TEST(FlatSignature, TightlySetFlatsAndLowerReachingNeighbours)
{
    // The first two soprano flats, music font, their stems closer than a flat's box is wide: the
    // first box reaches over the second flat's stem, which hangs lower.
    int positions[7] = {};
    GetKeyPositions(KEYSIGN_FLATS, SIGCLEF_SOPRANO, positions);
    for (int step : { 22, 19, 17 }) {
        KeyStavePage f;
        for (int k = 0; k < 2; ++k)
            test::DrawMusicGlyph(f.page, 0x74, 300 + step * k, KeyStavePage::Y(positions[k]), kKeySpacing);
        f.Locate();
        f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_FLAT; };
        test::FillStemCandidatesFromStrokes(*f.located);
        FlatSignatureRecognizer r(f.located.get(), SIGCLEF_SOPRANO);
        std::vector<TLocKeySign> block(kKeySignBlockSize);
        ASSERT_EQ(r.RecognizeInStave(f.Stave(), block.data(), 0), 1) << "step " << step;
        EXPECT_EQ(block[0].count, 2) << "step " << step;
        EXPECT_NEAR(block[0].boxes[0].x, 300, 3) << "step " << step;
        EXPECT_NEAR(block[0].boxes[1].x, 300 + step, 3) << "step " << step;
    }

    // Any other lower-reaching stroke under the box still refuses it.
    KeyStavePage g;
    g.Locate();
    g.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_FLAT; };
    CLocStave& stave = g.Stave();
    const TRectXYWH stem { 300, KeyStavePage::Y(-1), 3, 50 };
    const TRectXYWH lower { 317, KeyStavePage::Y(0), 3, 90 };
    stave.m_nStemCandidates = 2; // rightmost first
    stave.m_aStemCandidates[0] = lower;
    stave.m_aStemCandidates[1] = stem;
    FlatSignatureRecognizer r(g.located.get(), SIGCLEF_SOPRANO);
    EXPECT_TRUE(IsEmptyBox(r.MakeFlatBox(stave, 3, stem, true)));
    EXPECT_FALSE(IsEmptyBox(r.MakeFlatBox(stave, 3, stem, true, &lower)));
    EXPECT_FALSE(IsEmptyBox(r.MakeFlatBox(stave, 3, stem, false)));
}

// Flat 2 standing no more than sp + 1 right of flat 1 overlaps it, so the tests that look for a
// clear view of the stave are not asked of it; the tests asked of every candidate still are.
TEST(FlatSignature, ClearTestsSkippedForACandidateCloseToThePreviousFlat)
{
    KeyStavePage f;
    f.Locate();
    CLocStave& stave = f.Stave();
    FlatSignatureRecognizer bass(f.located.get(), SIGCLEF_BASS);
    // The bass pattern of flat 2: contains position 3 and not -2 always; when clear also not
    // position 5 and not the band around 7.
    const TRectXYWH reachesFive { 300, KeyStavePage::Y(2), 2, 40 }; // rows over positions 2..5
    const TRectXYWH clearOfFive { 300, KeyStavePage::Y(2), 2, 25 }; // rows over positions 2..4
    const struct
    {
        const char* name;
        TRectXYWH candidate;
        int previousX; // -1: no previous flat
        bool taken;
    } cases[] = {
        { "failing a clear-test, sp + 1 right of flat 1", reachesFive, 300 - (kKeySpacing + 1), true },
        { "failing a clear-test, sp + 2 right of flat 1", reachesFive, 300 - (kKeySpacing + 2), false },
        { "failing a clear-test, no flat before", reachesFive, -1, false },
        { "passing every test, clear of flat 1", clearOfFive, 300 - (kKeySpacing + 2), true },
    };
    for (const auto& c : cases) {
        stave.m_nStemCandidates = 1;
        stave.m_aStemCandidates[0] = c.candidate;
        const TRectXYWH previous
            = c.previousX < 0 ? TRectXYWH {} : TRectXYWH { c.previousX, KeyStavePage::Y(0), 2, 50 };
        const TRectXYWH m = bass.MatchCandidate(stave, 250, 100, bass.Pattern(1), previous, {});
        EXPECT_EQ(!IsEmptyBox(m), c.taken) << c.name;
    }
}

// A trial box that a lower-reaching candidate right of the stem overlaps is refused and the next
// one is tried: the box 3 columns further left, then (in a space) the shorter boxes.
TEST(FlatSignature, ARefusedTrialBoxIsFollowedByTheNextOne)
{
    const TRectXYWH stem { 300, KeyStavePage::Y(-1), 3, 50 };
    const int w = kKeySpacing + 1;
    const struct
    {
        const char* name;
        int p;
        TRectXYWH neighbour;
        int expectedX; // -1: no box
        int expectedBottom; // one past the box's last row
    } cases[] = {
        // Its columns meet only the box at the stem: the box 3 to the left is taken.
        { "in the last columns of the first box", 3, { 300 + w - 2, KeyStavePage::Y(0), 2, 80 }, 297,
            KeyStavePage::Y(5) - 4 },
        // Its rows start below the shorter boxes: the shorter box at the stem is taken.
        { "below the shorter boxes", 3, { 305, KeyStavePage::Y(4) + 3, 2, 40 }, 300, KeyStavePage::Y(4) + 1 },
        // On a line there are no shorter boxes to fall back on.
        { "below the shorter boxes, flat on a line", 4, { 305, KeyStavePage::Y(5) + 3, 2, 40 }, -1, 0 },
    };
    for (const auto& c : cases) {
        KeyStavePage f;
        const int y = KeyStavePage::Y(c.p);
        f.page.FillRect(310, y - 8, 318, y); // a bowl above the line for a flat on one
        f.Locate();
        f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_FLAT; };
        CLocStave& stave = f.Stave();
        const TRectXYWH candidate { stem.x, KeyStavePage::Y(c.p - 4), stem.width, stem.height };
        stave.m_nStemCandidates = 2; // rightmost first
        stave.m_aStemCandidates[0] = c.neighbour;
        stave.m_aStemCandidates[1] = candidate;
        FlatSignatureRecognizer r(f.located.get(), SIGCLEF_SOPRANO);
        // Without the neighbour check the first box is taken.
        EXPECT_EQ(r.MakeFlatBox(stave, c.p, candidate, false).x, 300) << c.name;
        const TRectXYWH box = r.MakeFlatBox(stave, c.p, candidate, true);
        if (c.expectedX < 0) {
            EXPECT_TRUE(IsEmptyBox(box)) << c.name;
            continue;
        }
        ASSERT_FALSE(IsEmptyBox(box)) << c.name;
        EXPECT_EQ(box.x, c.expectedX) << c.name;
        EXPECT_EQ(box.y, KeyStavePage::Y(c.p - 4)) << c.name;
        EXPECT_EQ(box.width, w) << c.name;
        EXPECT_EQ(box.y + box.height, c.expectedBottom) << c.name;
    }
}

// ---- Naturals ----

TEST(NaturalSignature, OverlappingGroupsKeepTheLongerOrTheMoreEven)
{
    auto record = [](std::vector<int> xs, std::vector<int> widths) {
        TLocKeySign r;
        r.Init(0, KEYSIGN_NATURALS);
        for (std::size_t k = 0; k < xs.size(); ++k)
            r.Append(TRectXYWH { xs[k], 100, widths[k], 60 });
        return r;
    };
    struct Case
    {
        const char* name;
        std::vector<TLocKeySign> records;
        std::vector<int> kept; // first box x of each record kept
    };
    const Case cases[] = {
        { "the group with fewer naturals goes",
            { record({ 100, 120 }, { 18, 18 }), record({ 100, 120, 140 }, { 18, 18, 18 }) }, { 100 } },
        { "equal counts: the less even widths go",
            { record({ 100, 120 }, { 10, 30 }), record({ 102, 122 }, { 18, 18 }) }, { 102 } },
        { "equal counts and spreads: the later goes",
            { record({ 100, 120 }, { 18, 18 }), record({ 104, 124 }, { 18, 18 }) }, { 100 } },
        { "less than 15 per cent of the narrower width overlaps",
            { record({ 100, 120 }, { 18, 18 }), record({ 133, 153 }, { 18, 18 }) }, { 100, 133 } },
        { "a removed record's place is compared again",
            { record({ 100, 120 }, { 18, 18 }), record({ 100, 120, 140 }, { 18, 18, 18 }),
                record({ 100, 120, 140, 160 }, { 18, 18, 18, 18 }) },
            { 100 } },
    };
    for (const Case& c : cases) {
        std::vector<TLocKeySign> block = c.records;
        const int end
            = NaturalSignatureRecognizer::RemoveOverlappingNaturals(block.data(), 0, int(block.size()));
        ASSERT_EQ(end, int(c.kept.size())) << c.name;
        for (int i = 0; i < end; ++i)
            EXPECT_EQ(block[std::size_t(i)].boxes[0].x, c.kept[std::size_t(i)]) << c.name;
    }
    // The survivor of the three is the longest.
    std::vector<TLocKeySign> three = cases[4].records;
    NaturalSignatureRecognizer::RemoveOverlappingNaturals(three.data(), 0, 3);
    EXPECT_EQ(three[0].count, 4);
}

TEST(NaturalSignature, DrawnCancellationOfTrebleSharps)
{
    // Naturals at the first four treble sharp places, music font; the net confirms naturals.
    KeyStavePage f;
    const int places[4] = { 0, 3, -1, 2 };
    for (int k = 0; k < 4; ++k)
        test::DrawMusicGlyph(f.page, 0x76, 300 + 20 * k, KeyStavePage::Y(places[k]), kKeySpacing);
    f.Locate();
    f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_NATURAL; };
    NaturalSignatureRecognizer r(f.located.get());
    std::vector<TLocKeySign> block(kKeySignBlockSize);
    const int n = r.RecognizeInStave(f.Stave(), block.data(), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(block[0].kind, KEYSIGN_NATURALS);
    EXPECT_EQ(block[0].count, 4);
    EXPECT_NEAR(block[0].boxes[0].x + block[0].boxes[0].width / 2, 300 + 7, 3);
}

// Naturals at the seven treble flat places: from the third on they also stand at the first five
// alto flat places, so two rows find groups. The longer group is the one kept.
TEST(NaturalSignature, AGroupFoundByTwoRowsKeepsTheLonger)
{
    KeyStavePage f;
    const int* trebleFlats = NaturalSignatureRecognizer::RowPositions(1);
    for (int k = 0; k < 7; ++k)
        test::DrawMusicGlyph(f.page, 0x76, 300 + 20 * k, KeyStavePage::Y(trebleFlats[k]), kKeySpacing);
    f.Locate();
    f.net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_NATURAL; };
    NaturalSignatureRecognizer r(f.located.get());

    // The alto flat row on its own finds the five naturals from the third.
    TLocKeySign alto;
    alto.Init(0, KEYSIGN_NATURALS);
    alto.count = 2;
    const int c = r.FindNext(f.Stave(), 30, alto, 7);
    ASSERT_NE(c, -1);
    r.Accept(f.Stave(), c, 7, alto);
    EXPECT_EQ(alto.count, 5);
    EXPECT_NEAR(alto.boxes[0].x + alto.boxes[0].width / 2, 300 + 2 * 20 + 7, 3);

    std::vector<TLocKeySign> block(kKeySignBlockSize);
    ASSERT_EQ(r.RecognizeInStave(f.Stave(), block.data(), 0), 1);
    EXPECT_EQ(block[0].count, 7);
    EXPECT_NEAR(block[0].boxes[0].x + block[0].boxes[0].width / 2, 300 + 7, 3);
}

// Naturals at the treble sharp places; the net confirms every box as a natural.
struct NaturalCancellationPage : KeyStavePage
{
    explicit NaturalCancellationPage(int nCount)
    {
        static const int kPlaces[7] = { 0, 3, -1, 2, 5, 1, 4 };
        for (int k = 0; k < nCount; ++k)
            test::DrawMusicGlyph(page, 0x76, 300 + 20 * k, Y(kPlaces[k]), kKeySpacing);
    }
    std::vector<TLocKeySign> Recognize()
    {
        Locate();
        net.rule = [](const prodigy::TRect&) { return SYMBOL_CODE_NATURAL; };
        NaturalSignatureRecognizer r(located.get());
        std::vector<TLocKeySign> block(kKeySignBlockSize);
        block.resize(std::size_t(r.RecognizeInStave(Stave(), block.data(), 0)));
        return block;
    }
};

// The seventh natural's right stroke has no natural after it to lean towards: it is never taken as
// one-sided, so ink where a stroke of both sides must be white (here above the seventh natural's
// right stroke, at the top line) ends the group at six.
TEST(NaturalSignature, TheLastNaturalsRightStrokeIsNeverOneSided)
{
    for (const bool bInkAbove : { false, true }) {
        NaturalCancellationPage f(7);
        if (bInkAbove)
            f.page.FillRect(428, KeyStavePage::Y(-1), 437, KeyStavePage::Y(1) + 1);
        const std::vector<TLocKeySign> found = f.Recognize();
        ASSERT_EQ(found.size(), 1u) << bInkAbove;
        EXPECT_EQ(found[0].count, bInkAbove ? 6 : 7);
    }
}

// A second natural lower than the first is refused where its left stroke is the first natural's
// right stroke found again: here that stroke is drawn thick and long enough to match the second
// natural's left stroke pattern, and no group pairs it with the first natural.
TEST(NaturalSignature, ALowerSecondNaturalOnTheFirstsRightStrokeIsRefused)
{
    NaturalCancellationPage plain(4);
    const std::vector<TLocKeySign> normal = plain.Recognize();
    ASSERT_EQ(normal.size(), 1u);
    ASSERT_EQ(normal[0].count, 4);
    const int secondLeft = normal[0].boxes[1].x;

    NaturalCancellationPage f(4);
    f.page.FillRect(311, KeyStavePage::Y(-2), 317, KeyStavePage::Y(8));
    for (const TLocKeySign& record : f.Recognize())
        EXPECT_GE(record.boxes[1].x, secondLeft) << "natural 1's stroke taken for natural 2's";
}

} // namespace
} // namespace qm
