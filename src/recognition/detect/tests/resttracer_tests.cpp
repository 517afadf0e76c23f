// The rest tracer on drawn staves: rests of the music font at several resolutions, the clean-up of
// staff-line ink, the size gates and the rest net's mapping.
#include "recognition/detect/resttracer.h"

#include "loctestutil.h"
#include "pagetestutil.h"

#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

// A page with one five-line staff whose line tops lie at kTop + k × spacing, two pixels thick.
struct RestPage
{
    static constexpr int kTop = 200;

    explicit RestPage(int spacing, int width = 900, int height = 600)
        : spacing(spacing)
        , page(width, height)
    {
        page.DrawStaff(20, width - 20, kTop, spacing, 2);
    }

    // The glyph drawn with its origin at the column and row; its ink box.
    CRect Glyph(int code, int x, int baseline)
    {
        test::TestPage glyph(page.Width(), page.Height());
        test::DrawMusicGlyph(glyph, code, x, baseline, spacing);
        CRect box(page.Width(), page.Height(), 0, 0);
        for (int y = 0; y < glyph.Height(); ++y)
            for (int xx = 0; xx < glyph.Width(); ++xx)
                if (glyph.Ink(xx, y)) {
                    page.Set(xx, y);
                    box.left = std::min<int>(box.left, xx);
                    box.top = std::min<int>(box.top, y);
                    box.right = std::max<int>(box.right, xx + 1);
                    box.bottom = std::max<int>(box.bottom, y + 1);
                }
        return box;
    }
    int Line(int k) const { return kTop + k * spacing; }

    // Encodes the page and sets up the tracer over it.
    void Encode()
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        table = std::make_unique<TStaffParamTable>();
        table->nStaves = 1;
        table->aStaff[0] = test::MakeStaffTrace(kTop, spacing, 20, page.Width() - 20);
        table->aStaff[0].nLineThickness = 10;
        pTable = table.get();
        located = std::make_unique<CLocPage>(encoded->rle.get(), &pTable, nullptr);
        profile.assign(std::size_t(std::max(page.Width(), page.Height()) + 16), 0);
        tracer = std::make_unique<CRestTracer>(
            located.get(), encoded->rle.get(), nullptr, table.get(), nullptr, profile.data());
    }

    int spacing;
    test::TestPage page;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<TStaffParamTable> table;
    TStaffParamTable* pTable = nullptr;
    std::unique_ptr<CLocPage> located;
    std::vector<std::int16_t> profile;
    std::unique_ptr<CRestTracer> tracer;
};

// A net set whose rest entry answers one chosen class.
class RestClassNets : public prodigy::Prodigy
{
public:
    int code = 171;
    float confidence = 0.95f; // the margin of a plain answer, capped
    prodigy::SymbolData ClassifyRest(const prodigy::TRect& rect) override
    {
        prodigy::SymbolData result;
        result.x = rect.x;
        result.y = rect.y;
        result.width = rect.width;
        result.height = rect.height;
        result.code = code;
        result.confidence = confidence;
        return result;
    }
};

// The page's stave 0 set up from the table's trace, with work buffers.
struct RestStave
{
    explicit RestStave(RestPage& f)
    {
        stave = f.located->GetOrCreateStave(0);
        stave->Params().Setup(&f.table->aStaff[0], &f.encoded->info, 12, 13, 3);
        for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k) {
            storage[k].assign(TLocStaveParams::kTraceBufferLength, 0);
            buffers[k] = storage[k].data();
        }
        stave->Params().traceBuffers = buffers;
    }
    CLocStave* stave;
    std::vector<std::int16_t> storage[TLocStaveParams::kTraceBuffers];
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
};

const struct
{
    const char* name;
    int code; // the music font's glyph
    int line; // the staff line of its origin
    int kind;
} kDrawnRests[] = {
    { "whole", 0x61, 1, REST_WHOLE },
    { "half", 0x63, 2, REST_HALF },
    { "quarter", 0x64, 2, REST_QUARTER },
    { "eighth", 0x65, 2, REST_EIGHTH },
    { "16th", 0x66, 2, REST_SIXTEENTH },
    { "32nd", 0x67, 2, REST_THIRTY_SECOND },
};

TEST(RestTracer, RecognisesEveryDrawnRestKindFromItsInkBox)
{
    for (int spacing : { 14, 16, 18, 20, 22, 24, 28, 40 }) {
        for (const auto& rest : kDrawnRests) {
            const std::string what = std::string(rest.name) + ", S = " + std::to_string(spacing);
            RestPage f(spacing);
            const CRect box = f.Glyph(rest.code, 300, f.Line(rest.line));
            f.Encode();
            CRect candidate = box;
            int kind = 0;
            int score = 0;
            ASSERT_TRUE(f.tracer->RecognizeRest(candidate, 0, kind, score)) << what;
            EXPECT_EQ(kind, rest.kind) << what;
            EXPECT_GT(score, 0) << what;
            if (rest.kind == REST_WHOLE || rest.kind == REST_HALF) {
                EXPECT_EQ(candidate, box) << what << ": reported as given";
            } else {
                // The cleaned rectangle: still on the glyph, without the staff lines beside it.
                CRect common;
                EXPECT_TRUE(common.IntersectRect(&candidate, &box)) << what;
                EXPECT_GE(candidate.left, box.left - 1) << what;
                EXPECT_LE(candidate.right, box.right + 1) << what;
            }
        }
    }
}

// On small staves the 16th rest's lower hook, crossed by a line, is shorter than 10 pixels: its
// columns are the rest's, not line ink, and the cleaned candidate keeps them.
TEST(RestTracer, SixteenthRestsOnSmallStavesKeepTheHookOnTheLine)
{
    for (int spacing = 12; spacing < 20; ++spacing) {
        RestPage f(spacing);
        const CRect box = f.Glyph(0x66, 300, f.Line(2));
        f.Encode();
        CRect candidate = box;
        int kind = 0;
        int score = 0;
        EXPECT_TRUE(f.tracer->RecognizeRest(candidate, 0, kind, score)) << spacing;
        EXPECT_EQ(kind, REST_SIXTEENTH) << spacing;
        EXPECT_LE(candidate.left, box.left + 2) << spacing;
    }
}

// Rests cut from a page whose font draws the sixteenth rest's hooks taller and its stem shorter
// than the sixteenth test's windows take (staff lines filled in from the rows above): the quarter
// test took that rest; its two hooks over a stem read it as a sixteenth, and the same font's
// quarter rest stays a quarter.
const char* const kCutSixteenthRest[] = {
    ".........###.........###..",
    ".......######.......####..",
    "......#######.....######..",
    "......#######....#######..",
    ".....########..#########..",
    ".....########.#########...",
    ".....##################...",
    ".....#################....",
    ".....#################....",
    ".....#################....",
    ".....################.....",
    ".....################.....",
    "......##########.####.....",
    "......########...###......",
    ".......#####.....###......",
    "................####......",
    "................####......",
    "...######.......###.......",
    "...######......####.......",
    "..########.....####.......",
    "..########....####........",
    "..########..######........",
    "..################........",
    "..################........",
    "..################........",
    "...##############.........",
    "...##############.........",
    "...#########.####.........",
    "....#######..####.........",
    ".....###.....####.........",
    ".............####.........",
    "............####..........",
    "............####..........",
    "............####..........",
    "............###...........",
    "............###...........",
    "...........###............",
    "............#.............",
};
const char* const kCutQuarterRest[] = {
    "....##................",
    "...####...............",
    "....####..............",
    "....#####.............",
    ".....#####............",
    ".....#####............",
    "......#####...........",
    ".......####...........",
    ".......#####..........",
    "........####..........",
    "........#####.........",
    "........#####.........",
    "..........####........",
    "..........#####.......",
    "..........#####.......",
    "........########......",
    ".......#########......",
    ".....############.....",
    "....##############....",
    "...###############....",
    "....##############....",
    "....##############....",
    ".....#############....",
    ".....############.....",
    "......###########.....",
    ".......#########......",
    ".......########.......",
    ".......########.......",
    ".......########.......",
    ".........####.........",
    ".........####.........",
    "..........####........",
    "......########........",
    "....###########.......",
    "...############.......",
    "...#############......",
    "..##############......",
    "..###############.....",
    "..################....",
    "..################....",
    "..########....#####...",
    "..#######......####...",
    "..######........###...",
    "..######........###...",
    "..######........###...",
    "..######..............",
    "...####...............",
    "...#####..............",
    "....####..............",
    "....####..............",
    ".....###..............",
    ".....####.............",
    ".....####.............",
    "......###.............",
    ".......##.............",
};

TEST(RestTracer, CutRestsWithTallHooksReadByTheirHooks)
{
    const struct
    {
        const char* name;
        const char* const* rows;
        int count;
        int top; // below the staff's top line
        int kind;
    } cases[] = {
        { "sixteenth", kCutSixteenthRest, int(std::size(kCutSixteenthRest)), 18, REST_SIXTEENTH },
        { "quarter", kCutQuarterRest, int(std::size(kCutQuarterRest)), 23, REST_QUARTER },
    };
    for (const auto& cut : cases) {
        RestPage f(17);
        CRect box(f.page.Width(), RestPage::kTop + cut.top, 0, RestPage::kTop + cut.top + cut.count);
        for (int y = 0; y < cut.count; ++y) {
            const std::string row = cut.rows[y];
            for (int x = 0; x < int(row.size()); ++x) {
                if (row[std::size_t(x)] == '#') {
                    f.page.Set(300 + x, box.top + y);
                    box.left = std::min<LONG>(box.left, 300 + x);
                    box.right = std::max<LONG>(box.right, 300 + x + 1);
                }
            }
        }
        f.Encode();
        CRect candidate = box;
        int kind = 0;
        int score = 0;
        ASSERT_TRUE(f.tracer->RecognizeRest(candidate, 0, kind, score)) << cut.name;
        EXPECT_EQ(kind, cut.kind) << cut.name;
    }
}

TEST(RestTracer, FlaggedRestsOffTheStaff)
{
    // Wholly below the bottom line and wholly above the top line.
    for (int shift : { 6 * 20, -5 * 20 }) {
        for (const auto& rest : { kDrawnRests[3], kDrawnRests[4], kDrawnRests[2] }) {
            RestPage f(20);
            const CRect box = f.Glyph(rest.code, 300, f.Line(2) + shift);
            ASSERT_TRUE(box.top > f.Line(4) + 1 || box.bottom < f.Line(0)) << rest.name;
            f.Encode();
            CRect candidate = box;
            int kind = 0;
            int score = 0;
            EXPECT_TRUE(f.tracer->RecognizeRest(candidate, 0, kind, score)) << rest.name << " " << shift;
            EXPECT_EQ(kind, rest.kind) << rest.name << " " << shift;
        }
    }
}

// A quarter rest standing on a ledger line below the staff: the ledger rows at its foot go before its
// sides are fitted, and the whole recogniser's clean-up does not widen the rest over the line. Off the
// staff a quarter rest may hold no empty row away from its ends, which a cut
// through its middle makes; the same cut rest inside the staff is still read.
TEST(RestTracer, QuarterRestOnALedgerLineBelowTheStaff)
{
    const struct
    {
        const char* name;
        int shift; // of the origin from the middle line, in spacings
        bool ledger;
        bool cut;
        bool found;
    } cases[] = {
        { "on a ledger line", 6, true, false, true },
        { "cut, on a ledger line", 6, true, true, false },
        { "below", 7, false, false, true },
        { "cut, below", 7, false, true, false },
        { "cut, in the staff", 0, false, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestPage f(20);
        const CRect glyph = f.Glyph(kDrawnRests[2].code, 300, f.Line(2) + c.shift * f.spacing);
        ASSERT_EQ(c.shift > 0, glyph.top > f.Line(4) + 1);
        // The ledger line is wider than the rest; the candidate is the rest's columns down to the
        // line's last row.
        CRect candidate = glyph;
        const int ledger = glyph.bottom - 1;
        if (c.ledger) {
            f.page.FillRect(glyph.left - 8, ledger, glyph.right + 8, ledger + 2);
            candidate.bottom = ledger + 2;
        }
        if (c.cut) {
            int y = (glyph.top + glyph.bottom) / 2;
            while ((y - RestPage::kTop) % f.spacing < 3)
                ++y;
            f.page.FillRect(glyph.left - 1, y, glyph.right + 1, y + 1, false);
        }
        f.Encode();
        // The whole recogniser, from the same candidate, reads it as the quarter test does.
        CRect whole = candidate;
        int kind = 0;
        int wholeScore = 0;
        const bool recognised = f.tracer->RecognizeRest(whole, 0, kind, wholeScore);
        EXPECT_EQ(recognised && kind == REST_QUARTER, c.found) << kind;
        ASSERT_TRUE(f.tracer->LoadStave(candidate, 0));
        int score = 0;
        EXPECT_EQ(f.tracer->TestQuarterRest(candidate, score), c.found);
        if (c.found && c.ledger) {
            EXPECT_LE(candidate.bottom, ledger);
            EXPECT_LE(whole.bottom, ledger);
        }
    }
}

TEST(RestTracer, ThirtySecondRestNeedsItsStemUpToTheLowestHook)
{
    for (bool gap : { false, true }) {
        RestPage f(20);
        const CRect box = f.Glyph(0x67, 300, f.Line(2));
        // The stem between the lowest hook and the middle line.
        if (gap)
            f.page.FillRect(box.left + 8, f.Line(2) - 12, box.right, f.Line(2) - 5, false);
        f.Encode();
        CRect candidate = box;
        int kind = 0;
        int score = 0;
        const bool found = f.tracer->RecognizeRest(candidate, 0, kind, score);
        EXPECT_EQ(found && kind == REST_THIRTY_SECOND, !gap) << kind;
    }
}

TEST(RestTracer, OtherSymbolsAreNoRests)
{
    const struct
    {
        const char* name;
        int code;
    } others[] = { { "filled head", 0x4D }, { "sharp", 0x72 }, { "flat", 0x74 }, { "natural", 0x76 } };
    for (const auto& other : others) {
        RestPage f(20);
        const CRect box = f.Glyph(other.code, 300, f.Line(2));
        f.Encode();
        CRect candidate = box;
        int kind = 0;
        int score = 0;
        EXPECT_FALSE(f.tracer->RecognizeRest(candidate, 0, kind, score))
            << other.name << " taken as " << kind;
        EXPECT_EQ(kind, 0) << other.name;
    }
}

TEST(RestTracer, StavesWithoutATraceFailAtOnce)
{
    RestPage f(20);
    f.Encode();
    f.table->nStaves = kMaxStaves;
    for (int k = 0; k < kMaxStaves; ++k)
        f.table->aStaff[k] = f.table->aStaff[0];
    const CRect candidate(300, 200, 320, 260);
    EXPECT_TRUE(f.tracer->LoadStave(candidate, 35));
    for (int n : { 36, 63, -1 }) {
        CRect c = candidate;
        int kind = -1;
        int score = -1;
        EXPECT_FALSE(f.tracer->LoadStave(candidate, n)) << n;
        EXPECT_FALSE(f.tracer->RecognizeRest(c, n, kind, score)) << n;
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(score, 0);
    }
}

TEST(RestTracer, StaffLineRowsGoAtTheEdgesOnly)
{
    RestPage f(20);
    // A block between line 1 and line 3, crossed by line 2; the candidate reaches onto lines 1 and 3.
    f.page.FillRect(400, f.Line(1) + 2, 412, f.Line(3));
    f.Encode();
    f.tracer->LoadStave(CRect(396, f.Line(1), 416, f.Line(3) + 2), 0);
    CRect r(396, f.Line(1), 416, f.Line(3) + 2);
    f.tracer->FitRows(r, r.left, r.right - 1);
    EXPECT_EQ(r.top, f.Line(1) + 2);
    EXPECT_EQ(r.bottom, f.Line(3));
    // Line 2's rows inside the block are kept, and the row fill does not count them as full.
    r.left = 400;
    r.right = 412;
    int away = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        bool near = false;
        for (int k = 0; k < 5; ++k)
            near = near || std::abs(y - f.Line(k)) < 6;
        away += near ? 0 : 1;
    }
    EXPECT_DOUBLE_EQ(f.tracer->MeasureRowFill(r), 1.0 - double(away) / (r.bottom - r.top));
}

TEST(RestTracer, WholeHalfBlockGateAndLinePlaces)
{
    const int s = 20;
    RestPage f(s);
    f.Encode();
    const int h5 = s / 2;
    // Off the drawn staff (its trace still holds there): only the centre's place sets the flags.
    const struct
    {
        const char* name;
        int height;
        int centre;
        bool tested;
        bool hangs;
    } cases[] = {
        { "exactly 5 S tall", 5 * s, f.Line(1) + h5 - 1, true, true },
        { "5 S + 1 tall", 5 * s + 1, f.Line(1) + h5 - 1, false, false },
        { "centre h5 below line 1", 10, f.Line(1) + h5, true, false },
        { "centre one row higher", 10, f.Line(1) + h5 - 1, true, true },
    };
    for (const auto& c : cases) {
        const int top = c.centre - c.height / 2;
        CRect r(884, top, 896, top + c.height);
        ASSERT_EQ((r.top + r.bottom) / 2, c.centre) << c.name;
        f.tracer->LoadStave(r, 0);
        EXPECT_FALSE(f.tracer->TestWholeHalfRest(r)) << c.name; // no ink there
        EXPECT_EQ(f.tracer->HangsFromLine(), c.hangs) << c.name;
    }
}

TEST(RestTracer, SizeAndPlaceGates)
{
    const int s = 20;
    RestPage f(s);
    f.Encode();
    f.tracer->LoadStave(CRect(0, 0, 1, 1), 0);
    const int y4 = f.Line(4);
    const struct
    {
        const char* name;
        CRect r;
        bool passes;
    } cases[] = {
        { "height S", CRect(300, 210, 315, 210 + s), false },
        { "height S + 1", CRect(300, 210, 315, 211 + s), true },
        { "width S / 2", CRect(300, 210, 300 + s / 2, 250), false },
        { "exactly 4 S below the bottom line", CRect(300, y4 + 4 * s, 315, y4 + 5 * s + 5), true },
        { "one row more", CRect(300, y4 + 4 * s + 1, 315, y4 + 5 * s + 6), false },
        { "as tall as T + 4 S", CRect(300, 210, 315, 210 + 10 + 4 * s), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.tracer->PassesRestGates(c.r), c.passes) << c.name;
}

TEST(RestTracer, QuarterScoreSteps)
{
    const struct
    {
        double score;
        bool second;
        CRestTracer::EQuarterStep step;
    } cases[] = {
        { 0.8351, false, CRestTracer::QUARTER_ACCEPT },
        { 0.835, false, CRestTracer::QUARTER_RETRY },
        { 0.835, true, CRestTracer::QUARTER_FAIL },
        { 0.7, false, CRestTracer::QUARTER_RETRY },
        { 0.6999, false, CRestTracer::QUARTER_FAIL },
        { 0.9, true, CRestTracer::QUARTER_ACCEPT },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRestTracer::QuarterStep(c.score, c.second), c.step)
            << c.score << (c.second ? " second" : "");
}

struct EmptyRowsCase
{
    int empty;
    int rows;
    bool pass;
};

// An empty-row rule of a rest test over a table of (empty rows, rows, passes).
void ExpectEmptyRowRule(bool (*rule)(int, int), std::initializer_list<EmptyRowsCase> cases)
{
    for (const EmptyRowsCase& c : cases)
        EXPECT_EQ(rule(c.empty, c.rows), c.pass) << c.empty << " of " << c.rows;
}

TEST(RestTracer, QuarterEmptyRows)
{
    // Summing 1/H for each empty row would put exactly 5 % of 220 rows just above 0.05.
    double sum = 0.0;
    for (int k = 0; k < 11; ++k)
        sum += 1.0 / 220;
    EXPECT_GT(sum, 0.05);
    ExpectEmptyRowRule(CRestTracer::FewEmptyRows,
        { { 3, 60, true }, { 4, 60, false }, { 11, 220, true }, { 12, 220, false }, { 0, 10, true },
            { 1, 20, true }, { 1, 19, false } });
}

TEST(RestTracer, FlaggedEmptyRows)
{
    ExpectEmptyRowRule(CRestTracer::FewFlaggedEmptyRows,
        { { 0, 5, true }, { 1, 9, false }, { 1, 10, false }, { 1, 19, false }, { 1, 20, true },
            { 2, 29, false }, { 2, 30, true } });
}

TEST(RestTracer, JaggedColumns)
{
    RestPage f(20);
    // A saw of three teeth, and a single tall column.
    for (int k = 0; k < 3; ++k)
        f.page.FillRect(500 + 16 * k, 300, 508 + 16 * k, 330);
    f.page.FillRect(500, 330, 548, 334);
    f.page.FillRect(600, 300, 601, 360);
    f.Encode();
    f.tracer->LoadStave(CRect(0, 0, 1, 1), 0);
    EXPECT_TRUE(f.tracer->IsJagged(CRect(500, 300, 548, 334)));
    EXPECT_FALSE(f.tracer->IsJagged(CRect(600, 300, 601, 360)));
    EXPECT_FALSE(f.tracer->IsJagged(CRect(500, 330, 548, 334)));
}

TEST(RestTracer, ASixteenthsLowerHookFittedOntoTheUpperHooksTopIsMeasuredASpaceLower)
{
    // Two slanted strokes below the staff with white rows between them. The lower hook's band,
    // a space below the candidate's top, climbs the upper stroke to the upper hook's top row; it
    // is then fitted again a space lower, on the lower stroke.
    RestPage f(20);
    const auto stroke = [&](int from, int to) {
        for (int y = from; y <= to; ++y)
            f.page.FillRect(500 + (y - from) / 4, y, 506 + (y - from) / 4, y + 1);
    };
    stroke(300, 330);
    stroke(340, 370);
    f.Encode();
    f.tracer->LoadStave(CRect(0, 0, 1, 1), 0);
    const CRect r(500, 300, 530, 380);
    f.tracer->FindUpperHook(r, false);
    f.tracer->FindLowerHook(r, false);
    EXPECT_EQ(f.tracer->GetUpperHook().rect.top, 300);
    EXPECT_GE(f.tracer->GetLowerHook().rect.top, 340);
}

TEST(RestTracer, FeatureWindowsAreOpen)
{
    const TRestFeature feature[] = { { 0.5, 1.5, 1.0, true } };
    for (double v : { 0.5, 1.5 })
        EXPECT_EQ(RestFeatureScore(feature, &v, 1), 0.0) << v;
    const double inside = 0.75;
    EXPECT_DOUBLE_EQ(RestFeatureScore(feature, &inside, 1), 0.75);
}

TEST(RestTracer, RestNetBoxes)
{
    const int s = 20;
    const int b2 = (9 * s + 2) / 4;
    const struct
    {
        const char* name;
        int netClass;
        int height;
        int kind;
        int code;
        int resultHeight;
        int top = -1; // the box's top row, -1 for centred on the middle line
        float confidence = 0.95f;
    } cases[] = {
        { "eighth", 115, 40, REST_EIGHTH, 115, 40 },
        { "eighth variant", 200, 40, REST_EIGHTH, 200, 40 },
        { "16th", 116, 60, REST_SIXTEENTH, 116, 60 },
        { "32nd", 117, 78, REST_THIRTY_SECOND, 117, 78 },
        { "quarter", 114, 60, REST_QUARTER, 114, 60 },
        { "197 taller than b2", 197, b2 + 1, REST_QUARTER, 197, b2 + 1 },
        { "197 shorter", 197, b2 - 5, REST_QUARTER, 114, b2 },
        { "198 as tall as b2", 198, b2, REST_QUARTER, 198, b2 },
        { "198 shorter", 198, b2 - 5, REST_QUARTER, 114, b2 },
        // Grown to b2 the box would leave the page: it keeps its class and height.
        { "197 shorter at the page's foot", 197, b2 - 5, REST_QUARTER, 197, b2 - 5, 600 - (b2 - 5) },
        { "198 shorter at the page's head", 198, b2 - 5, REST_QUARTER, 198, b2 - 5, 0 },
        { "reject", 171, 40, REST_NONE, 0, 0 },
        { "eighth the net hesitates over", 115, 40, REST_NONE, 0, 0, -1, 0.6f },
        { "quarter the net hesitates over", 114, 60, REST_NONE, 0, 0, -1, 0.89f },
        { "eighth at the least sure margin", 115, 40, REST_EIGHTH, 115, 40, -1, 0.9f },
    };
    for (const auto& c : cases) {
        RestPage f(s);
        f.Encode();
        RestStave stave(f);
        RestClassNets nets;
        nets.code = c.netClass;
        nets.confidence = c.confidence;
        f.located->SetNets(&nets);
        const TRectXYWH box { 300, c.top >= 0 ? c.top : f.Line(2) - c.height / 2, 14, c.height };
        TRestBoxResult out;
        const TRectXYWH square { 290, 200, 82, 82 };
        EXPECT_EQ(f.tracer->ClassifyRestBox(box, square, out, *stave.stave), c.kind) << c.name;
        EXPECT_EQ(out.code, c.code) << c.name;
        EXPECT_EQ(out.height, c.resultHeight) << c.name;
        if (c.code == 197 || c.code == 198) {
            EXPECT_EQ(out.y, box.y) << c.name;
        }
        if (c.netClass == 198 && c.height < b2) {
            EXPECT_EQ(out.y + out.height, box.y + box.height) << c.name << ": bottom kept";
        }
        if (c.netClass == 197 && c.height < b2) {
            EXPECT_EQ(out.y, box.y) << c.name << ": top kept";
        }
    }
}

// Some fonts draw whole and half rests over two spaces wide, with rounded corners: the block is
// read by a wide block's width, hanging from the second line or sitting on the middle one. A
// block wider still is no rest, nor is one as wide beside a stem (beams left between two stems)
// or one less full (a slur's arc merged with a line).
TEST(RestTracer, WideWholeAndHalfRestsAreReadByTheirOwnWidth)
{
    const int s = 20;
    enum class Beside { Nothing, Stem, ArcTop };
    const struct
    {
        const char* name;
        int width;
        bool sits;
        Beside beside;
        bool rest;
        int kind;
    } cases[] = {
        { "half rest 2.1 spaces wide", 42, true, Beside::Nothing, true, REST_HALF },
        { "whole rest 2.1 spaces wide", 42, false, Beside::Nothing, true, REST_WHOLE },
        { "half rest 1.5 spaces wide", 30, true, Beside::Nothing, true, REST_HALF },
        { "a block 2.75 spaces wide", 55, true, Beside::Nothing, false, 0 },
        { "a block 2.1 spaces wide against a stem", 42, true, Beside::Stem, false, 0 },
        { "a block 2.1 spaces wide with an arc's rounded top", 42, true, Beside::ArcTop, false, 0 },
    };
    for (const auto& c : cases) {
        RestPage f(s);
        const int height = 13;
        const int top = c.sits ? f.Line(2) - height : f.Line(1);
        const CRect box(300, top, 300 + c.width, top + height);
        f.page.FillRect(box.left + 1, box.top, box.right - 1, box.bottom);
        f.page.FillRect(box.left, box.top + 1, box.right, box.bottom - 1);
        if (c.beside == Beside::Stem)
            f.page.FillRect(box.right, box.top - 2 * s, box.right + 3, box.bottom);
        if (c.beside == Beside::ArcTop) {
            // The top rows shorten toward the middle, a tenth of the block's ink gone.
            for (int row = 0; row < 3; ++row) {
                const int cut = 12 - 4 * row;
                f.page.FillRect(box.left, box.top + row, box.left + cut, box.top + row + 1, false);
                f.page.FillRect(box.right - cut, box.top + row, box.right, box.top + row + 1, false);
            }
        }
        f.Encode();
        CRect candidate = box;
        int kind = 0;
        int score = 0;
        const bool found = f.tracer->RecognizeRest(candidate, 0, kind, score);
        EXPECT_EQ(found && (kind == REST_WHOLE || kind == REST_HALF), c.rest) << c.name;
        if (c.rest) {
            EXPECT_EQ(kind, c.kind) << c.name;
        }
    }
}

// A box about a line thickness tall grows right over windows of three columns holding 80 to 120
// per cent of its mean ink, by at most one and a half line thicknesses; a box out of that height
// range, or a thinner window, stops it.
TEST(RestTracer, RestNetBoxesGrowRightAlongEvenInk)
{
    const struct
    {
        const char* name;
        int inkRight; // the block's ink ends before this column
        int height;
        int width;
    } cases[] = {
        { "ink runs on", 340, 10, 35 }, // windows up to 318 + 14, the right edge at 334
        { "ink ends", 326, 10, 26 },
        { "too tall to grow", 340, 16, 20 },
        { "too low to grow", 340, 2, 20 },
    };
    for (const auto& c : cases) {
        RestPage f(20);
        f.page.FillRect(300, 150, c.inkRight, 150 + c.height);
        f.Encode();
        RestStave stave(f);
        f.tracer->LoadStave(CRect(300, 150, 320, 150 + c.height), 0);
        TStaffLineSample sample {};
        sample.nX = 310;
        InterpolateStaffLines(sample, f.table->aStaff[0]);
        const TRectXYWH grown
            = f.tracer->ExtendBoxRight(TRectXYWH { 300, 150, 20, c.height }, *stave.stave, sample);
        EXPECT_EQ(grown.x, 300) << c.name;
        EXPECT_EQ(grown.width, c.width) << c.name;
        EXPECT_EQ(grown.height, c.height) << c.name;
    }
}

TEST(RestTracer, RestNetWholeOrHalfByTheLineItTouches)
{
    for (const auto& rest : { kDrawnRests[0], kDrawnRests[1] }) {
        RestPage f(20);
        const CRect box = f.Glyph(rest.code, 300, f.Line(rest.line));
        f.Encode();
        RestStave stave(f);
        RestClassNets nets;
        nets.code = 194;
        f.located->SetNets(&nets);
        f.tracer->LoadStave(box, 0);
        int kind = 0;
        const TRestBoxResult found = f.tracer->FindRestInBox(
            TRectXYWH { box.left - 2, box.top - 2, box.Width() + 4, box.Height() + 4 }, *stave.stave, kind);
        EXPECT_EQ(kind, rest.kind) << rest.name;
        EXPECT_EQ(found.code, rest.kind == REST_WHOLE ? 112 : 113) << rest.name;
    }
}

// The boxes left for the net include dots, staccatos, pieces of ties and brackets, strokes of
// clefs and tuplet numbers over the staff, which it may call flagged or quarter rests: such a rest
// is taller than a space and a quarter, at least three fifths of a space wide, and reaches into
// the staff. Digits and letters in the staff are told by the height of the kind named: a quarter
// is over two spaces tall, a 16th two, a 32nd nearly three.
TEST(RestTracer, RestNetSmallThinOrOverTheStaffBoxesAreNoFlaggedOrQuarterRests)
{
    const int s = 20;
    const struct
    {
        const char* name;
        int netClass;
        int height;
        int kind;
        int width = 14;
        int bottom = 0; // the box's bottom row (exclusive), 0 for centred on the middle line
    } cases[] = {
        { "dot in a space called an eighth", 115, 10, REST_NONE },
        { "tie piece called a 16th", 116, 8, REST_NONE },
        { "staccato called a quarter", 114, 12, REST_NONE },
        { "just under a space and a quarter", 115, 24, REST_NONE },
        { "a space and a quarter tall", 115, 25, REST_EIGHTH },
        { "two spaces tall", 116, 40, REST_SIXTEENTH },
        { "a clef's stroke called a quarter", 114, 60, REST_NONE, 11 },
        { "three fifths of a space wide", 114, 60, REST_QUARTER, 12 },
        { "a number over the staff called an eighth", 115, 40, REST_NONE, 14, RestPage::kTop },
        { "reaching into the staff", 115, 40, REST_EIGHTH, 14, RestPage::kTop + 3 },
        { "a digit two spaces tall called a quarter", 114, 40, REST_NONE, 24 },
        { "a quarter two spaces and a quarter tall", 114, 45, REST_QUARTER, 20 },
        { "a fingering digit called a 16th", 116, 38, REST_NONE, 20 },
        { "a 16th two spaces tall", 116, 40, REST_SIXTEENTH, 24 },
        { "a 32nd under two spaces and three quarters tall", 117, 54, REST_NONE, 30 },
        { "a 32nd three spaces tall", 117, 60, REST_THIRTY_SECOND, 30 },
        { "a letter called an eighth stays an eighth", 115, 36, REST_EIGHTH, 24 },
    };
    for (const auto& c : cases) {
        RestPage f(s);
        const int top = c.bottom ? c.bottom - c.height : f.Line(2) - c.height / 2;
        f.page.FillRect(300, top, 300 + c.width, top + c.height);
        f.Encode();
        RestStave stave(f);
        RestClassNets nets;
        nets.code = c.netClass;
        f.located->SetNets(&nets);
        int kind = 0;
        const TRestBoxResult found
            = f.tracer->FindRestInBox(TRectXYWH { 300, top, c.width, c.height }, *stave.stave, kind);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(found.height > 0, c.kind != REST_NONE) << c.name;
    }
}

// Thinning takes a quarter rest's hairlines and leaves its middle stroke, a diamond across a line,
// which the rest net calls a whole or half rest; a block keeps its rows' width, a diamond does not.
TEST(RestTracer, RestNetBlocksMustKeepTheirWidthRowByRow)
{
    const int s = 16;
    enum EShape { RECTANGLE, DIAMOND };
    const struct
    {
        const char* name;
        EShape shape;
        int line; // the staff line the shape hangs from, sits on or crosses
        int top; // the shape's top row against that line
        int kind;
    } cases[] = {
        { "block hanging from the second line", RECTANGLE, 1, 0, REST_WHOLE },
        { "block sitting on the middle line", RECTANGLE, 2, -s / 2, REST_HALF },
        { "diamond across the top line", DIAMOND, 0, -s + 4, REST_NONE },
        { "diamond across the second line", DIAMOND, 1, -s / 2, REST_NONE },
    };
    for (const auto& c : cases) {
        RestPage f(s);
        const int left = 300;
        const int top = f.Line(c.line) + c.top;
        const int width = c.shape == RECTANGLE ? 3 * s / 2 : 3 * s / 4;
        const int height = c.shape == RECTANGLE ? s / 2 : 5 * s / 4;
        for (int y = 0; y < height; ++y) {
            const int half = height / 2;
            const int reach
                = c.shape == RECTANGLE ? width : std::max(1, width * (half - std::abs(y - half)) / half);
            const int from = left + (width - reach) / 2;
            for (int x = from; x < from + reach; ++x)
                f.page.Set(x, top + y);
        }
        f.Encode();
        RestStave stave(f);
        RestClassNets nets;
        nets.code = 194;
        f.located->SetNets(&nets);
        f.tracer->LoadStave(CRect(left, top, left + width, top + height), 0);
        int kind = 0;
        const TRestBoxResult found = f.tracer->FindRestInBox(
            TRectXYWH { left - 2, top - 2, width + 4, height + 4 }, *stave.stave, kind);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(found.code, c.kind == REST_WHOLE ? 112 : c.kind == REST_HALF ? 113 : 0) << c.name;
    }
}

} // namespace
} // namespace qm
