// Note-head records and the head search beside a stem: the record operations, the two head tables,
// solid and hollow heads drawn beside stems, and when the note-head net is asked.
#include "recognition/detect/locnote.h"

#include "pagetestutil.h"
#include "recognition/analysis/fuzzyfeatures.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace qm {
namespace {

TEST(LocNoteRecord, AccidentalDotAndSquareOperations)
{
    TLocNote a;
    a.anCheck[0] = 1;
    a.nHollowFirstStage = 1;
    a.nFilled = 1;
    a.dScore = 0.5;
    a.SetAccidental(32, TShortRect { 10, 20, 18, 40 }, 7);
    a.Set(5, CRect(30, 20, 42, 30));
    EXPECT_EQ(a.anCheck[0], 1); // the net-check flag stays
    EXPECT_EQ(a.nHollowFirstStage, 1);
    EXPECT_EQ(a.nTaken, 1);
    EXPECT_EQ(a.nFilled, 0);
    EXPECT_EQ(a.dScore, 0.0);
    EXPECT_EQ(a.nAccidental, -1);
    EXPECT_TRUE(a.accidental.IsRectEmpty());

    a.SetAccidental(128, TShortRect { 10, 20, 18, 40 }, 3);
    EXPECT_EQ(a.accidental, CRect(10, 20, 18, 40));
    EXPECT_EQ(a.nAccidentalDetail, 3);
    TLocNote b;
    TLocNote::CopyAccidental(b, a);
    EXPECT_EQ(b.nAccidental, 128);
    EXPECT_EQ(b.accidental, a.accidental);
    EXPECT_EQ(b.nAccidentalDetail, 0); // the value is not copied
    a.ClearAccidental();
    EXPECT_EQ(a.nAccidental, -1);
    EXPECT_EQ(a.nAccidentalDetail, 0);
    TLocNote::CopyAccidental(b, a); // nothing to copy
    EXPECT_EQ(b.nAccidental, 128);
    EXPECT_EQ(b.accidental, CRect(10, 20, 18, 40));

    b.SetDot(2, CRect(50, 22, 56, 28));
    EXPECT_EQ(b.nDots, 2);
    EXPECT_EQ(b.dots, CRect(50, 22, 56, 28));
    b.Reset();
    EXPECT_EQ(b.nHollowFirstStage, 0);
    EXPECT_EQ(b.nAccidental, -1);

    // The full constructor sets the head, position, accidental and kind over the reset values;
    // Reset clears them all but keeps the owner.
    CLocPage owner(nullptr, nullptr, nullptr);
    CLocPage* const pOwner = &owner;
    TLocNote full(pOwner, CRect(10, 20, 22, 30), 131, 128, 7);
    EXPECT_EQ(full.pPage, pOwner);
    EXPECT_EQ(full.head, CRect(10, 20, 22, 30));
    EXPECT_EQ(full.nPosition, 131);
    EXPECT_EQ(full.nAccidental, 128);
    EXPECT_EQ(full.nKind, 7);
    EXPECT_EQ(full.nTaken, 0);
    EXPECT_TRUE(full.accidental.IsRectEmpty());
    EXPECT_TRUE(full.dots.IsRectEmpty());
    full.anCheck[0] = 1;
    full.SetDot(1, CRect(30, 22, 34, 26));
    full.Reset();
    EXPECT_EQ(full.pPage, pOwner);
    EXPECT_TRUE(full.head.IsRectNull());
    EXPECT_EQ(full.nPosition, 0);
    EXPECT_EQ(full.nAccidental, -1);
    EXPECT_EQ(full.nKind, 0);
    EXPECT_EQ(full.nDots, 0);
    EXPECT_EQ(full.anCheck[0], 0);
    EXPECT_TRUE(full.dots.IsRectNull());

    const TRectXYWH square = SquareAroundRect(TRectXYWH { 100, 50, 20, 10 }, 10);
    EXPECT_EQ(square.x, 94);
    EXPECT_EQ(square.y, 39);
    EXPECT_EQ(square.width, 30);
    EXPECT_EQ(square.height, 30);
}

TEST(LocNoteHeads, HeadTablesAsGiven)
{
    const double hollow[kHollowHeadFeatures][5] = {
        { 1, 0.66, 1.5, 0.75, 1.25 },
        { 1, 0.2, 0.9, 0.25, 0.75 },
        { 1, 0.44, 1, 0.66, 1 },
        { 1, 0, 0.33, 0, 0.25 },
        { 1, 0.33, 1, 0.5, 0.95 },
        { 1, 0.1, 1, 0.25, 1 },
        { 1, 0.1, 1, 0.25, 1 },
    };
    const double solid[kSolidHeadFeatures][5] = {
        { 1.15, 0.6, 1.55, 0.75, 1.3 },
        { 1, -0.2, 1, -0.15, 1 },
        { 1, -0.15, 1, 0, 1 },
        { 0.5, 0.6, 1, 0.8, 1 },
        { 1.75, 0.91, 1, 0.96, 1 },
        { 1, 0, 1.5, 0, 2.5 },
        { 1.15, 0, 0.525, 0, 0.425 },
    };
    const auto check = [](const TFuzzyFeature* table, const double(*expected)[5], int n) {
        for (int i = 0; i < n; ++i) {
            const TFuzzyFeature& f = table[i];
            const double got[5] = { f.weight, f.low, f.high, f.innerLow, f.innerHigh };
            for (int k = 0; k < 5; ++k)
                EXPECT_DOUBLE_EQ(got[k], expected[i][k]) << "feature " << i << " column " << k;
        }
    };
    check(kHollowHeadTable, hollow, kHollowHeadFeatures);
    check(kSolidHeadTable, solid, kSolidHeadFeatures);
}

TEST(LocNoteHeads, WidthEstimates)
{
    // Two heads of 10 columns side by side, a dip of 2 columns between them: the run reading
    // stops at the dip (11 from the stem side), from either side.
    std::vector<std::int16_t> p(30, 0);
    for (int i = 0; i < 10; ++i)
        p[i] = 12;
    p[10] = 2;
    for (int i = 11; i < 22; ++i)
        p[i] = 12;
    EXPECT_EQ(EstimateHeadWidthByRuns(p.data(), 30, 8, 12, 0), 10);
    std::vector<std::int16_t> mirrored(p.rbegin(), p.rend());
    EXPECT_EQ(EstimateHeadWidthByRuns(mirrored.data(), 30, 8, 12, 1), 10);
    // By dips: the first fall from high to low.
    EXPECT_EQ(EstimateHeadWidthByDips(p.data(), 30, 10, 0), 10);
}

// Answers the note-head question with one class and counts the questions.
class ScriptedHeadNet : public prodigy::Prodigy
{
public:
    prodigy::SymbolData ClassifyNotehead(const prodigy::TRect& rect) override
    {
        ++calls;
        last = rect;
        prodigy::SymbolData result;
        result.code = answer;
        return result;
    }
    int answer = 0;
    int calls = 0;
    prodigy::TRect last;
};

// A page with a staff (spacing 20 at 300 dpi) at rows 400 .. 480 and shapes beside stems drawn
// above it; stave parameters with a solid-head seed of 26 and a hollow seed of 28 (both scaled
// with the spacing).
struct HeadPage
{
    explicit HeadPage(int spacing = 20, int dpi = 300)
        : spacing(spacing)
        , dpi(dpi)
        , page(800, 600)
        , trace(test::MakeStaffTrace(400, spacing, 20, 780))
    {
        page.DrawStaff(20, 780, 400, spacing, dpi >= 300 ? 2 : 1);
        for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k) {
            storage[k].assign(4096, 0);
            buffers[k] = storage[k].data();
        }
    }
    void Run()
    {
        run = test::RunFirstPass(page, dpi);
        run->Page().m_locPage.SetNets(&nets);
        params.Setup(&trace, &run->Page().m_bitmapInfo, 26 * spacing / 20, 28 * spacing / 20, 3);
        params.traceBuffers = buffers;
    }
    TLocNote Note(bool askNet = false)
    {
        TLocNote note(&run->Page().m_locPage);
        note.anCheck[0] = askNet ? 1 : 0;
        return note;
    }

    int spacing;
    int dpi;
    test::TestPage page;
    TStaffTrace trace;
    TLocStaveParams params;
    ScriptedHeadNet nets;
    std::vector<std::int16_t> storage[TLocStaveParams::kTraceBuffers];
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    std::unique_ptr<test::FirstPassRun> run;
};

TEST(LocNoteHeads, SolidHeadsBesideStems)
{
    // Heads 26 x 19 with a stem at x = 400 (columns 400 .. 402): left of it for side 1, right of
    // it for side 0; the anchor is the expected head area next to the stem.
    const struct
    {
        const char* name;
        int side;
        bool block; // a solid black block instead of an ellipse
        double score; // 1 for a block (the table is not asked); else above 0.85
    } cases[] = {
        { "block left of the stem", 1, true, 1.0 },
        { "block right of the stem", 0, true, 1.0 },
        { "ellipse left of the stem", 1, false, 0.0 },
        { "ellipse right of the stem", 0, false, 0.0 },
    };
    for (const auto& c : cases) {
        HeadPage f;
        f.page.FillRect(400, 100, 403, 300);
        const int left = c.side ? 400 - 26 : 403;
        if (c.block)
            f.page.FillRect(left, 200, left + 26, 219);
        else
            f.page.FillEllipse(left + 13, 210, 26, 19);
        f.Run();
        TLocNote note = f.Note();
        const CRect anchor = c.side ? CRect(400 - 24, 200, 400, 219) : CRect(403, 200, 403 + 24, 219);
        EXPECT_EQ(note.FindHeadBesideStem(c.side, 7, anchor, f.params), 1) << c.name;
        EXPECT_EQ(note.nFilled, 1) << c.name;
        EXPECT_EQ(note.nLeftOfStem, c.side) << c.name;
        if (c.block)
            EXPECT_EQ(note.dScore, 1.0) << c.name;
        else
            EXPECT_GT(note.dScore, 0.85) << c.name;
        EXPECT_NEAR(note.head.Width(), 26, 4) << c.name;
        EXPECT_EQ(f.nets.calls, 0) << c.name; // a solid head never asks the net
    }
}

// Heads the two-column mean could smear: a small head left of its stem, whose far edge the running
// mean moves towards the stem, and heads a second apart, whose dip between them the running mean
// fills. Each is found with about its own width.
TEST(LocNoteHeads, SmallHeadsAndHeadsASecondApartKeepTheirWidths)
{
    const struct
    {
        const char* name;
        int side; // 1: the head lies left of the stem
        int width;
        int height;
        int ring; // 0 for a solid head
        bool second; // a like head a second away, beyond it from the stem
        int anchorWidth;
    } cases[] = {
        { "small solid head left of the stem", 1, 18, 10, 0, false, 16 },
        { "solid head right of the stem, a second beside it", 0, 18, 18, 0, true, 24 },
        { "solid head left of the stem, a second beside it", 1, 18, 16, 0, true, 24 },
        { "hollow head left of the stem, a second beside it", 1, 24, 14, 3, true, 24 },
    };
    for (const auto& c : cases) {
        HeadPage f;
        f.page.FillRect(400, 100, 403, 300);
        const int left = c.side ? 400 - c.width : 403;
        f.page.FillEllipse(left + c.width / 2, 210, c.width, c.height, c.ring);
        if (c.second) {
            // Overlapping it by two columns, six rows lower.
            const int secondLeft = c.side ? left - c.width + 2 : left + c.width - 2;
            f.page.FillEllipse(secondLeft + c.width / 2, 216, c.width, c.height, c.ring);
        }
        f.Run();
        const int top = 210 - c.height / 2;
        const CRect anchor = c.side ? CRect(400 - c.anchorWidth, top, 400, top + c.height)
                                    : CRect(403, top, 403 + c.anchorWidth, top + c.height);
        TLocNote note = f.Note();
        EXPECT_EQ(note.FindHeadBesideStem(c.side, 7, anchor, f.params), 1) << c.name;
        EXPECT_EQ(note.nFilled, c.ring ? 0 : 1) << c.name;
        EXPECT_NEAR(note.head.Width(), c.width, 2) << c.name;
        // The head keeps to the stem.
        EXPECT_EQ(c.side ? note.head.right : note.head.left, c.side ? 400 : 403) << c.name;
    }
}

TEST(LocNoteHeads, LessThanHalfBlackIsNeverSolid)
{
    HeadPage f;
    // A grid of thin strokes: a third of the region black.
    for (int x = 300; x < 330; x += 3)
        f.page.FillRect(x, 200, x + 1, 220);
    f.Run();
    TLocNote note = f.Note();
    note.head = CRect(300, 200, 330, 220);
    std::vector<std::int16_t> projection(30, 0);
    for (int i = 0; i < 30; i += 3)
        projection[i] = 20;
    double score = 0.5;
    EXPECT_EQ(note.MeasureSolidHead(projection.data(), score, f.params), 0);
    EXPECT_EQ(score, 0.0);
    // The full search finds no solid head there either.
    EXPECT_EQ(note.FindHeadBesideStem(0, 7, CRect(300, 200, 324, 220), f.params) && note.nFilled, 0);
}

// A head cut by the page's edge: the column projection of a box reaching past the left or right
// edge and the row profile of a head reaching past the top or bottom count the page's inside only,
// so the answer does not depend on what the work buffers held before.
TEST(LocNoteHeads, HeadsAtThePageEdgeDoNotReadOldBuffers)
{
    HeadPage f;
    f.page.FillRect(400, 0, 403, 150); // top: head left of the stem, its anchor above row 0
    f.page.FillEllipse(400 - 13, 6, 26, 19);
    f.page.FillRect(300, 450, 303, 600); // bottom: head right of the stem, past the last row
    f.page.FillEllipse(303 + 13, 594, 26, 19);
    f.page.FillEllipse(12, 210, 26, 19); // left: its stem and anchor start left of column 0
    f.page.FillEllipse(788, 310, 26, 19); // right: its stem and anchor end right of the last column
    f.Run();
    const struct
    {
        const char* name;
        int side;
        CRect anchor;
    } cases[] = {
        { "top", 1, CRect(376, -4, 400, 15) },
        { "bottom", 0, CRect(303, 585, 327, 604) },
        { "left", 0, CRect(-1, 200, 23, 219) },
        { "right", 1, CRect(777, 300, 801, 319) },
    };
    const auto measure = [&](const CRect& anchor, int side, bool memo, std::int16_t fill) {
        for (auto& buffer : f.storage)
            for (std::size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = std::int16_t(i % 2 ? fill : 0);
        TLocNote note = f.Note();
        TColumnInkMemo ink;
        const int found = note.FindHeadBesideStem(side, 7, anchor, f.params, memo ? &ink : nullptr);
        return std::make_tuple(found, note.nFilled, note.dScore, note.head.left, note.head.right);
    };
    for (const auto& c : cases) {
        for (const bool memo : { false, true }) {
            const auto first = measure(c.anchor, c.side, memo, 0);
            EXPECT_EQ(std::get<0>(first), 1) << c.name << " memo " << memo;
            EXPECT_EQ(std::get<1>(first), 1) << c.name << " memo " << memo;
            for (const std::int16_t old : { 7, 30, 200 })
                EXPECT_EQ(measure(c.anchor, c.side, memo, old), first)
                    << c.name << " memo " << memo << " " << old;
        }
    }
}

// The stemless head scan's question, whether the full search would take a filled head, answered
// alike by the cheaper search for anchors slid across solid, hollow and striped ink, at the page's
// edges, and with the note-head net asked. The full search reads the same head through a column-ink
// memo lent by the stave parameters, whose window leaves some anchors to the image.
TEST(LocNoteHeads, FilledOnlySearchAnswersAsTheFullSearch)
{
    HeadPage f;
    f.page.FillRect(400, 100, 403, 300);
    f.page.FillEllipse(400 - 13, 210, 26, 19);
    f.page.FillEllipse(403 + 14, 210, 28, 20, 4);
    for (int k = 0; k < 4; ++k) // rims from thin to nearly closed
        f.page.FillEllipse(470 + 40 * k, 210, 30, 21, 5 + k);
    f.page.FillEllipse(700, 450, 26, 19); // a solid head against a hollow one
    f.page.FillEllipse(726, 450, 28, 20, 4);
    f.page.FillEllipse(700, 520, 28, 20, 4); // and the other way round
    f.page.FillEllipse(726, 520, 26, 19);
    for (int x = 640; x < 670; x += 3)
        f.page.FillRect(x, 200, x + 1, 220);
    f.page.FillRect(776, 300, 800, 319);
    f.page.FillRect(500, 0, 526, 12);
    f.Run();
    f.nets.answer = 170; // solid, when asked about a hollow head
    int filled = 0;
    int hollow = 0;
    const auto reading = [](const TLocNote& note) {
        return std::make_tuple(note.nTaken, note.nFilled, note.dScore, note.nHollowFirstStage, note.head.left,
            note.head.top, note.head.right, note.head.bottom);
    };
    for (const bool askNet : { false, true }) {
        TColumnInkMemo memo;
        TColumnInkMemo lent;
        lent.SetWindow(*f.run->Page().m_locPage.GetRleImage(), 190, 480);
        for (const int top : { -6, 0, 196, 200, 203, 300, 440, 510, 590 }) {
            for (int left = 340; left < 800; ++left) {
                for (const int side : { 0, 1 }) {
                    const CRect anchor(left, top, left + 26, top + 20);
                    TLocNote full = f.Note(askNet);
                    const int want
                        = full.FindHeadBesideStem(side, 7, anchor, f.params) && full.nFilled ? 1 : 0;
                    TLocNote memoed = f.Note(askNet);
                    f.params.inkMemo = &lent;
                    memoed.FindHeadBesideStem(side, 7, anchor, f.params);
                    f.params.inkMemo = nullptr;
                    ASSERT_EQ(reading(memoed), reading(full))
                        << "anchor " << left << "," << top << " side " << side << " net " << askNet;
                    filled += want;
                    hollow += full.nTaken && !full.nFilled ? 1 : 0;
                    TLocNote quick = f.Note(askNet);
                    ASSERT_EQ(quick.FindFilledHeadBesideStem(side, 7, anchor, f.params, &memo), want)
                        << "anchor " << left << "," << top << " side " << side << " net " << askNet;
                }
            }
        }
    }
    EXPECT_GT(filled, 0);
    EXPECT_GT(hollow, 0);
}

TEST(LocNoteHeads, HollowHeadsAndTheNoteheadNet)
{
    const struct
    {
        const char* name;
        bool askNet;
        int answer;
        int found;
        int filled;
        int calls;
    } cases[] = {
        { "flag clear: the net is not asked", false, 170, 1, 0, 0 },
        { "net says solid", true, 170, 1, 1, 1 },
        { "net rejects", true, 171, 0, 0, 1 },
        { "net says something else", true, 169, 1, 0, 1 },
    };
    for (const auto& c : cases) {
        HeadPage f;
        f.page.FillRect(400, 100, 403, 300);
        f.page.FillEllipse(403 + 14, 210, 28, 20, 4);
        f.Run();
        f.nets.answer = c.answer;
        TLocNote note = f.Note(c.askNet);
        EXPECT_EQ(note.FindHeadBesideStem(0, 7, CRect(403, 200, 403 + 26, 220), f.params), c.found) << c.name;
        EXPECT_EQ(note.nTaken, c.found) << c.name;
        EXPECT_EQ(note.nFilled, c.filled) << c.name;
        EXPECT_EQ(note.nHollowFirstStage, 1) << c.name;
        EXPECT_EQ(f.nets.calls, c.calls) << c.name;
        if (c.calls) {
            // The square of side 2 × (3 × spacing / 2) around the head.
            EXPECT_EQ(f.nets.last.width, 60) << c.name;
        }
    }
}

TEST(LocNoteHeads, AHollowHeadsHoleIsClosedOnBothSides)
{
    // Shapes right of a stem at x = 400 .. 402, in the anchor (403, 200) .. (429, 220). A hole is
    // closed by the outline on the far side and by the outline or the stem on the stem side; the
    // white between two strokes runs on past the far edge.
    const struct
    {
        const char* name;
        int shape; // 0 a ring, 1 a ring opened on the far side, 2 two strokes
        int found;
    } cases[] = {
        { "ring", 0, 1 },
        { "ring opened on the far side", 1, 0 },
        { "two strokes beside the stem", 2, 0 },
    };
    for (const auto& c : cases) {
        HeadPage f;
        f.page.FillRect(400, 100, 403, 300);
        if (c.shape == 2) {
            f.page.FillRect(403, 200, 450, 204);
            f.page.FillRect(403, 216, 450, 220);
        } else {
            f.page.FillEllipse(403 + 14, 210, 28, 20, 4);
        }
        if (c.shape == 1)
            f.page.FillRect(425, 206, 440, 214, false);
        f.Run();
        TLocNote note = f.Note();
        EXPECT_EQ(note.FindHeadBesideStem(0, 7, CRect(403, 200, 403 + 26, 220), f.params), c.found) << c.name;
        EXPECT_EQ(note.nFilled, 0) << c.name;
    }
}

TEST(LocNoteHeads, MusicFontHeadsOnBothSidesOfUpAndDownStems)
{
    // The program's own head glyphs, at 300 and 150 dpi, with the stem joining the head's right
    // edge (head left of it) or its left edge (head right of it), for up and down stems, the
    // unusual side being a chord's second.
    const struct
    {
        const char* name;
        bool up;
        int side; // 1: the head lies left of the stem
    } placements[] = {
        { "up stem, head left", true, 1 },
        { "up stem, head right", true, 0 },
        { "down stem, head right", false, 0 },
        { "down stem, head left", false, 1 },
    };
    const struct
    {
        const char* name;
        int glyph;
        int filled;
    } heads[] = { { "solid", 0x4D, 1 }, { "hollow", 0x4F, 0 } };
    for (const auto& res : { std::pair<int, int> { 300, 20 }, std::pair<int, int> { 150, 10 } }) {
        for (const auto& head : heads) {
            for (const auto& c : placements) {
                const std::string what
                    = std::string(head.name) + ", " + c.name + ", " + std::to_string(res.first) + " dpi";
                HeadPage f(res.second, res.first);
                test::TestPage glyph(f.page.Width(), f.page.Height());
                test::DrawMusicGlyph(glyph, head.glyph, 300, 200, f.spacing);
                CRect box(glyph.Width(), glyph.Height(), 0, 0);
                for (int y = 0; y < glyph.Height(); ++y)
                    for (int x = 0; x < glyph.Width(); ++x)
                        if (glyph.Ink(x, y)) {
                            f.page.Set(x, y);
                            box.left = std::min<int>(box.left, x);
                            box.top = std::min<int>(box.top, y);
                            box.right = std::max<int>(box.right, x + 1);
                            box.bottom = std::max<int>(box.bottom, y + 1);
                        }
                ASSERT_FALSE(box.IsRectEmpty()) << what;
                const int stemWidth = res.first / 100;
                // The stem's far edge sits on the head's edge, so the stem covers the head's
                // outermost columns as engraved.
                const int stemLeft = c.side ? box.right - stemWidth : box.left;
                const int mid = (box.top + box.bottom) / 2;
                if (c.up)
                    f.page.FillRect(stemLeft, mid - 7 * f.spacing / 2, stemLeft + stemWidth, mid);
                else
                    f.page.FillRect(stemLeft, mid, stemLeft + stemWidth, mid + 7 * f.spacing / 2);
                // The anchor: the expected head area on the head's side of the stem.
                const int side = c.side;
                const int hw = 26 * f.spacing / 20 - 2;
                const CRect anchor = side
                    ? CRect(stemLeft - hw, box.top, stemLeft, box.bottom)
                    : CRect(stemLeft + stemWidth, box.top, stemLeft + stemWidth + hw, box.bottom);
                f.Run();
                TLocNote note = f.Note();
                const int found = note.FindHeadBesideStem(side, 7, anchor, f.params);
                // The hollow head's hole is slanted by about 40 degrees inside a rim that is thick
                // along its long sides.
                EXPECT_EQ(found, 1) << what;
                EXPECT_EQ(note.nFilled, head.filled) << what;
                EXPECT_NEAR(note.head.CenterPoint().y, (box.top + box.bottom) / 2, f.spacing / 4) << what;
                if (!head.filled) {
                    EXPECT_EQ(note.nHollowFirstStage, 1) << what;
                }
            }
        }
    }
}

} // namespace
} // namespace qm
