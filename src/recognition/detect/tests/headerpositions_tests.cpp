// The header positions of a staff on drawn pages: accidental scores, the key signature after the
// clef, cancelling naturals, the candidate check, the sorted rectangle list and the time
// signatures with their vote.
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/accidentaltests.h"
#include "recognition/detect/headerprofiles.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/detect/keysearch.h"
#include "recognition/run/recogpage.h"

#include "loctestutil.h"
#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

constexpr int kHdrSpacing = 21;
constexpr int kHdrThickness = 3;
constexpr int kHdrTop = 210;
constexpr int kHdrClefRight = 200;
constexpr int kGlyphSharp = 0x72;
constexpr int kGlyphFlat = 0x74;
constexpr int kGlyphNatural = 0x76;

// A 300 dpi page with one staff (or more, each 12 spaces below the last) on which accidentals
// and signs are drawn at staff position codes.
struct HeaderStaff
{
    explicit HeaderStaff(int staves = 1, int width = 1600)
        : page(width, kHdrTop + 12 * kHdrSpacing * staves + 200)
        , count(staves)
    {
        for (int k = 0; k < staves; ++k)
            page.DrawStaff(60, width - 60, Top(k), kHdrSpacing, kHdrThickness);
    }
    static int Top(int staff) { return kHdrTop + 12 * kHdrSpacing * staff; }
    // Row of position code g (136 top line, 128 bottom line) on a staff.
    static int Row(int g, int staff = 0) { return Top(staff) + 1 + (136 - g) * kHdrSpacing / 2; }
    void Glyph(int code, int x, int g, int staff = 0)
    {
        test::DrawMusicGlyph(page, code, x, Row(g, staff), kHdrSpacing);
    }
    CRecogPage& Run()
    {
        run = test::RunFirstPass(page, 300);
        // The line thickness the bar pass measures.
        for (int k = 0; k < run->Page().m_pStaffParams->StaffCount(); ++k)
            run->Page().m_pStaffParams->aStaff[k].nLineThickness = 5 * kHdrThickness;
        run->Page().m_pStaffParams->SetCurrentWithNeighbours(0);
        return run->Page();
    }
    const TStaffTrace& Trace(int staff = 0) { return run->Page().m_pStaffParams->aStaff[staff]; }
    TShortRect ClefBox(int staff = 0) const
    {
        TShortRect r;
        r.Set(90, Top(staff) - kHdrSpacing, kHdrClefRight, Top(staff) + 5 * kHdrSpacing);
        return r;
    }

    test::TestPage page;
    int count;
    std::unique_ptr<test::FirstPassRun> run;
};

// Draws the glyph with its ink centred on the row (or its bottom, or its top, on the row);
// answers the ink box.
enum class Anchor { Centre, Bottom, Top };
TShortRect DrawCentred(test::TestPage& page, int code, int x, int row, Anchor anchor = Anchor::Centre,
    int glyphSpacing = kHdrSpacing)
{
    test::TestPage glyph(20 * kHdrSpacing, 20 * kHdrSpacing);
    test::DrawMusicGlyph(glyph, code, 5 * kHdrSpacing, 10 * kHdrSpacing, glyphSpacing);
    int x0 = glyph.Width(), y0 = glyph.Height(), x1 = -1, y1 = -1;
    for (int y = 0; y < glyph.Height(); ++y)
        for (int xx = 0; xx < glyph.Width(); ++xx)
            if (glyph.Ink(xx, y)) {
                x0 = std::min(x0, xx);
                y0 = std::min(y0, y);
                x1 = std::max(x1, xx);
                y1 = std::max(y1, y);
            }
    const int dx = x - x0;
    const int dy = row - (anchor == Anchor::Centre ? (y0 + y1) / 2 : (anchor == Anchor::Bottom ? y1 : y0));
    for (int y = y0; y <= y1; ++y)
        for (int xx = x0; xx <= x1; ++xx)
            if (glyph.Ink(xx, y))
                page.Set(xx + dx, y + dy);
    TShortRect r;
    r.Set(x0 + dx, y0 + dy, x1 + dx + 1, y1 + dy + 1);
    return r;
}

// A time signature after the key end at x: digits meeting at the middle line, or one sign. Digits
// drawn for a larger glyph spacing stand out of the staff, as some fonts draw them.
TShortRect DrawTime(
    HeaderStaff& f, int x, int upper, int lower, int staff = 0, int glyphSpacing = kHdrSpacing)
{
    if (lower == 0)
        return DrawCentred(f.page, upper, x, HeaderStaff::Row(132, staff));
    TShortRect a
        = DrawCentred(f.page, 0x30 + upper, x, HeaderStaff::Row(132, staff), Anchor::Bottom, glyphSpacing);
    TShortRect b
        = DrawCentred(f.page, 0x30 + lower, x, HeaderStaff::Row(132, staff), Anchor::Top, glyphSpacing);
    a.Set(std::min(a.left, b.left), a.top, std::max(a.right, b.right), b.bottom);
    return a;
}

// The vertical strokes of the ink in a rectangle of the page: runs of columns whose longest
// vertical run is at least minRun, each with the extent of its ink.
std::vector<TShortRect> StrokesIn(const test::TestPage& page, int l, int t, int r, int b, int minRun)
{
    std::vector<TShortRect> out;
    bool open = false;
    for (int x = l; x <= r; ++x) {
        int best = 0, bestTop = 0, run = 0;
        for (int y = t; x < r && y < b; ++y) {
            run = page.Ink(x, y) ? run + 1 : 0;
            if (run > best) {
                best = run;
                bestTop = y - run + 1;
            }
        }
        if (x < r && best >= minRun) {
            if (!open) {
                TShortRect s;
                s.Set(x, bestTop, x + 1, bestTop + best);
                out.push_back(s);
                open = true;
            } else {
                TShortRect& s = out.back();
                s.Set(s.left, std::min<int>(s.top, bestTop), x + 1, std::max<int>(s.bottom, bestTop + best));
            }
        } else {
            open = false;
        }
    }
    return out;
}

constexpr int kGSharps[7] = { 136, 133, 137, 134, 131, 135, 132 };
constexpr int kGFlats[7] = { 132, 135, 131, 134, 130, 133, 129 };

// ---- Accidental scores ----

TEST(AccidentalScores, PointsAtAndAboveTheThresholds)
{
    struct Case
    {
        int kind;
        int points;
        int score;
    };
    const Case cases[] = {
        { KEYACC_FLAT, 18, 0 }, { KEYACC_FLAT, 19, 111 }, { KEYACC_FLAT, 27, 1000 }, { KEYACC_SHARP, 33, 0 },
        { KEYACC_SHARP, 34, 37 }, { KEYACC_SHARP, 50, 629 }, // the most a sharp's rules give
        { KEYACC_NATURAL, 28, 0 }, { KEYACC_NATURAL, 29, 41 },
        { KEYACC_NATURAL, 42, 583 }, // the most a natural's rules give
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccidentalPointsScore(c.kind, c.points), c.score) << c.kind << " " << c.points;
}

// Run lengths through a row, plain and bridged over a break a few rows beyond a run's end, and the
// profile operations the accidental tests share.
TEST(AccidentalScores, RunLengthsAtARowAndProfileOperations)
{
    HeaderStaff f;
    // Column 300: a run of rows 500 .. 509 and, after a white row, another of rows 511 .. 519.
    // Column 301: one run of rows 500 .. 519. Column 302 is white at the row.
    f.page.FillRect(300, 500, 301, 510);
    f.page.FillRect(300, 511, 301, 520);
    f.page.FillRect(301, 500, 302, 520);
    CRecogPage& page = f.Run();
    std::int16_t runs[3] = {};
    int largest = 0;
    int smallest = 0;
    page.RunLengthsAtRow(300, 303, 505, runs, largest, smallest);
    EXPECT_EQ(runs[0], 10);
    EXPECT_EQ(runs[1], 20);
    EXPECT_EQ(runs[2], 0);
    EXPECT_EQ(largest, 20);
    EXPECT_EQ(smallest, 0);
    // The first column's run ends 4 rows below the row: within a tolerance of 5 the run 2 rows
    // beyond its end is added; within a tolerance of 4 it is not.
    page.BridgedRunLengthsAtRow(300, 301, 505, runs, largest, smallest, 2, 5);
    EXPECT_EQ(runs[0], 19);
    page.BridgedRunLengthsAtRow(300, 301, 505, runs, largest, smallest, 2, 4);
    EXPECT_EQ(runs[0], 10);
    // An empty column range: nothing largest or smallest.
    page.RunLengthsAtRow(300, 300, 505, runs, largest, smallest);
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(smallest, 0);

    TShortRect box;
    box.Set(300, 495, 302, 525);
    const THeaderProfile columns = HeaderProfile(page.m_rle, box, true);
    EXPECT_EQ(ProfileMinimum(columns, 0, 2), 19);
    EXPECT_EQ(ProfileMinimum(columns, 1, 1), 20); // empty: the first entry
    // Rows 495 .. 499 and 520 .. 524 hold no ink; row 510 is white in one column only.
    EXPECT_EQ(CountEmptyRows(page.m_rle, box), 10);
}

TEST(AccidentalScores, FlatColumnsAndDrawnShapes)
{
    HeaderStaff f;
    // A solid block: every column alike, so no flat.
    f.page.FillRect(400, HeaderStaff::Row(134) - 20, 416, HeaderStaff::Row(134) + 20);
    f.Glyph(kGlyphFlat, 600, 134);
    f.Glyph(kGlyphSharp, 800, 134);
    CRecogPage& page = f.Run();
    const int D = 4 * kHdrSpacing;
    const int c = HeaderStaff::Row(134);
    TShortRect record {};
    TShortRect block;
    block.Set(400, c - D / 4, 416, c + D / 4);
    EXPECT_EQ(ScoreFlat(page, block, record, c, D), 0);
    EXPECT_EQ(record, TShortRect {});
    // The drawn flat and sharp are each found by their own test only.
    TShortRect window;
    window.Set(580, 1, 660, 0);
    TShortRect flat = window;
    EXPECT_GT(TestFlatAt(page, flat, 134), 0);
    EXPECT_LE(std::abs(flat.left - 600), 4);
    TShortRect notSharp = window;
    EXPECT_EQ(TestSharpAt(page, notSharp, 134), 0);
    window.Set(790, 16, 860, 0);
    TShortRect sharp = window;
    EXPECT_GT(TestSharpAt(page, sharp, 134), 0);
    EXPECT_LE(std::abs(sharp.left - 800), 4);
    TShortRect notFlat = window;
    EXPECT_EQ(TestFlatAt(page, notFlat, 134), 0);
}

// A drawn natural scores as a natural over its box; a sharp's score needs ink in every row of the
// middle half of its box, so a white row there refuses it.
TEST(AccidentalScores, NaturalsScoreAndSharpsNeedTheirMiddleRows)
{
    for (const bool bWhiteRow : { false, true }) {
        HeaderStaff f;
        const int row = HeaderStaff::Row(134);
        const TShortRect natural = DrawCentred(f.page, kGlyphNatural, 400, row);
        const TShortRect sharp = DrawCentred(f.page, kGlyphSharp, 600, row);
        if (bWhiteRow)
            f.page.FillRect(sharp.left, row + 2, sharp.right, row + 3, false);
        CRecogPage& page = f.Run();
        const int D = 4 * kHdrSpacing;
        const int u = 2 * (D / 5);
        TShortRect box;
        box.Set(natural.left, row - u, natural.right, row + u);
        TShortRect record = box;
        EXPECT_GT(ScoreNatural(page, box, record, row, natural.Width() / 2, u, D), 0) << bWhiteRow;
        box.Set(sharp.left, row - u, sharp.right, row + u);
        record = TShortRect {};
        const int score = ScoreSharp(page, box, record, row, sharp.Width() / 2, u, D);
        if (bWhiteRow) {
            EXPECT_EQ(score, 0);
            EXPECT_EQ(record, TShortRect {}); // left as it was
        } else {
            EXPECT_GT(score, 0);
            EXPECT_EQ(record, box);
        }
    }
}

// A sharp of heavy slanted beams and hairline strokes, as some fonts engrave it. Where no staff
// line runs beside it (above the staff) its box holds no background column, so the beam lifts the
// floor of each half's profile to its mean while the strokes stand out above it: still a sharp,
// as it is on the top line and in a space.
TEST(AccidentalScores, HeavyBeamedSharpsWithHairlineStrokes)
{
    const int s = kHdrSpacing;
    const int width = 4 * s / 5;
    const auto drawSharp = [&](test::TestPage& page, int x, int row) {
        page.FillRect(x + width / 4, row - 6 * s / 5 + 2, x + width / 4 + 1, row + 6 * s / 5 + 2);
        page.FillRect(x + 3 * width / 4, row - 6 * s / 5, x + 3 * width / 4 + 1, row + 6 * s / 5);
        for (const int centre : { row - s / 2, row + s / 2 })
            for (int k = 0; k < width; ++k) {
                const int rise = 4 * k / width;
                page.FillRect(x + k, centre - s / 4 - rise + 2, x + k + 1, centre + s / 4 - rise + 2);
            }
    };
    for (const int g : { 138, 136, 133 }) {
        HeaderStaff f;
        const int x = 400;
        drawSharp(f.page, x, HeaderStaff::Row(g));
        drawSharp(f.page, x + width + 2, HeaderStaff::Row(g - 3));
        CRecogPage& page = f.Run();
        TShortRect sharp;
        sharp.Set(x, 16, x + 3 * s, 0);
        EXPECT_GT(TestSharpAt(page, sharp, g), 0) << g;
        EXPECT_LE(std::abs(sharp.left - x), 2) << g;
        EXPECT_LT(sharp.right, x + width + 3 + width / 4) << g; // short of the next sharp's stroke
    }
}

// A sharp above the staff whose upper beam is a hairline, as a light font draws it: its columns
// only reach the level the upper half is measured against, so the box from the columns standing
// out of it is a stroke wide and fails; the box from the columns reaching it is the sharp.
TEST(AccidentalScores, SharpWithAHairlineUpperBeam)
{
    const int s = kHdrSpacing;
    const int width = 4 * s / 5;
    for (const int g : { 138, 140 }) {
        HeaderStaff f;
        const int x = 400;
        const int row = HeaderStaff::Row(g);
        f.page.FillRect(x + width / 4, row - 6 * s / 5 + 2, x + width / 4 + 2, row + 6 * s / 5 + 2);
        f.page.FillRect(x + 3 * width / 4, row - 6 * s / 5, x + 3 * width / 4 + 2, row + 6 * s / 5);
        for (int k = 0; k < width; ++k) {
            const int rise = 4 * k / width;
            f.page.FillRect(x + k, row - s / 2 - rise, x + k + 1, row - s / 2 - rise + 1);
            f.page.FillRect(x + k, row + s / 2 - rise - 2, x + k + 1, row + s / 2 - rise + 2);
        }
        CRecogPage& page = f.Run();
        TShortRect sharp;
        sharp.Set(x - 4, 16, x + 3 * s, 0);
        EXPECT_GT(TestSharpAt(page, sharp, g), 0) << g;
        EXPECT_GE(sharp.left, x) << g;
        EXPECT_LE(sharp.left, x + width / 4) << g; // from the beams' start to the left stroke
        EXPECT_GE(sharp.right, x + 3 * width / 4 + 2) << g; // past the right stroke
    }
}

// ---- Key signature after the clef ----

TEST(KeySignatureSearch, SharpAndFlatKeysOfTheTrebleClef)
{
    for (int n = 0; n <= 7; ++n) {
        for (const bool flats : { false, true }) {
            HeaderStaff f;
            std::vector<int> xs;
            for (int k = 0; k < n; ++k) {
                xs.push_back(kHdrClefRight + 20 + 26 * k);
                f.Glyph(flats ? kGlyphFlat : kGlyphSharp, xs.back(), flats ? kGFlats[k] : kGSharps[k]);
            }
            CRecogPage& page = f.Run();
            TShortRect rec[8] {};
            rec[0] = f.ClefBox();
            const int key = page.FindKeySignature(1, 1, rec, f.Trace());
            const int expected = n == 0 ? 0 : n + (flats ? KEY_FLATS : KEY_SHARPS);
            EXPECT_EQ(key, expected) << n << (flats ? " flats" : " sharps");
            if (n == 0) {
                EXPECT_EQ(rec[0], f.ClefBox()); // the clef box is kept
            }
            for (int k = 0; k < std::min(n, key & 0xFF); ++k) {
                EXPECT_LE(std::abs(rec[k].left - xs[std::size_t(k)]), 4) << n << " accidental " << k;
                EXPECT_GT(rec[k].bottom, rec[k].top);
            }
        }
    }
}

// Flats engraved touching: each box ends where the next flat begins.
TEST(KeySignatureSearch, TouchingFlatsKeepTheirOwnBoxes)
{
    HeaderStaff f;
    for (int k = 0; k < 7; ++k)
        f.Glyph(kGlyphFlat, kHdrClefRight + 20 + 18 * k, kGFlats[k]);
    CRecogPage& page = f.Run();
    TShortRect rec[8] {};
    rec[0] = f.ClefBox();
    ASSERT_EQ(page.FindKeySignature(1, 1, rec, f.Trace()), KEY_FLATS + 7);
    for (int k = 0; k + 1 < 7; ++k) {
        EXPECT_LE(rec[k].right, rec[k + 1].left) << k;
        EXPECT_GT(rec[k].right, rec[k].left) << k;
    }
}

TEST(KeySignatureSearch, ClefsWithoutPatternsAndOctaveAlternatives)
{
    // Clef codes without a pattern read nothing.
    {
        HeaderStaff f;
        for (int k = 0; k < 3; ++k)
            f.Glyph(kGlyphSharp, kHdrClefRight + 20 + 26 * k, kGSharps[k]);
        CRecogPage& page = f.Run();
        for (const int clef : { 0, 6, 10 }) {
            TShortRect rec[8] {};
            rec[0] = f.ClefBox();
            EXPECT_EQ(page.FindKeySignature(1, clef, rec, f.Trace()), 0) << clef;
            EXPECT_EQ(rec[0], f.ClefBox());
        }
    }
    // A first sharp written an octave below its place: the alto clef's F (135) at 128. The C clefs
    // allow the octave; the treble clef's F (136) written at 129 is not taken.
    struct Case
    {
        int clef;
        int drawn;
        int expected;
    };
    for (const Case c : { Case { 4, 128, KEY_SHARPS + 1 }, Case { 1, 129, 0 } }) {
        HeaderStaff f;
        f.Glyph(kGlyphSharp, kHdrClefRight + 20, c.drawn);
        CRecogPage& page = f.Run();
        TShortRect rec[8] {};
        rec[0] = f.ClefBox();
        EXPECT_EQ(page.FindKeySignature(1, c.clef, rec, f.Trace()), c.expected) << c.clef;
    }
}

TEST(KeySignatureSearch, TimeSignatureAfterTheKey)
{
    // Two sharps and then the digits: the digits are no third sharp.
    HeaderStaff f;
    f.Glyph(kGlyphSharp, kHdrClefRight + 20, 136);
    f.Glyph(kGlyphSharp, kHdrClefRight + 46, 133);
    DrawTime(f, kHdrClefRight + 90, 3, 4);
    CRecogPage& page = f.Run();
    TShortRect rec[8] {};
    rec[0] = f.ClefBox();
    EXPECT_EQ(page.FindKeySignature(1, 1, rec, f.Trace()), KEY_SHARPS + 2);
    // Digits whose middle band is full where the first sharp would stand are read as digits by
    // the candidate check.
    HeaderStaff g;
    const TShortRect digits = DrawTime(g, kHdrClefRight + 20, 6, 8);
    CRecogPage& page2 = g.Run();
    TShortRect candidate = digits;
    EXPECT_EQ(page2.CheckKeyCandidate(candidate, g.Trace()), 0x608);
    // Digits of the same shape that make no time signature are no key candidate either.
    for (const auto& [upper, lower] : { std::pair { 7, 4 }, std::pair { 4, 7 } }) {
        HeaderStaff h;
        TShortRect unreadable = DrawTime(h, kHdrClefRight + 20, upper, lower);
        CRecogPage& page3 = h.Run();
        EXPECT_EQ(page3.CheckKeyCandidate(unreadable, h.Trace()), 0) << upper << "/" << lower;
    }
}

TEST(KeySignatureSearch, CandidateCheckOfSharpsAndBarlines)
{
    HeaderStaff f;
    f.Glyph(kGlyphSharp, 400, 134);
    // A thick stroke followed by a thin one.
    const int top = HeaderStaff::Top(0);
    f.page.FillRect(700, top, 712, top + 4 * kHdrSpacing + kHdrThickness);
    f.page.FillRect(720, top, 723, top + 4 * kHdrSpacing + kHdrThickness);
    CRecogPage& page = f.Run();
    TShortRect sharp;
    sharp.Set(398, 0, 440, 0);
    EXPECT_EQ(page.CheckKeyCandidate(sharp, f.Trace()), 0);
    EXPECT_EQ(sharp.top, top + 2); // the candidate is set to the staff
    TShortRect bar;
    bar.Set(684, 0, 740, 0);
    EXPECT_EQ(page.CheckKeyCandidate(bar, f.Trace()), 2);
}

// A full middle band whose ink is one wide block, not the two thin strokes of an accidental, is
// refused with 4.
TEST(KeySignatureSearch, CandidateCheckOfAMiddleBandWithoutTwoStrokes)
{
    const int top = HeaderStaff::Top(0);
    const int H = 4 * kHdrSpacing;
    HeaderStaff f;
    f.page.FillRect(400, top + H / 2 - H / 4 - 2, 416, top + H / 2 + H / 4 + 3);
    CRecogPage& page = f.Run();
    TShortRect block;
    block.Set(398, 0, 440, 0);
    EXPECT_EQ(page.CheckKeyCandidate(block, f.Trace()), 4);
    EXPECT_EQ(block.top, top + 2); // set to the staff, as for every candidate
}

TEST(KeySignatureSearch, TallSharpsOnTheMiddleLineAreNoBarline)
{
    // Some fonts draw sharps three spaces tall: on the middle line one stem fills the band the
    // barline test looks at, yet it does not cross the staff, and the key goes on past it.
    constexpr int kFSharps[7] = { 134, 131, 135, 132, 129, 133, 130 };
    constexpr int kTallSpacing = 23;
    HeaderStaff f;
    int x = kHdrClefRight + 20;
    TShortRect onMiddle {};
    for (int i = 0; i < 6; ++i) {
        const TShortRect r = DrawCentred(
            f.page, kGlyphSharp, x, HeaderStaff::Row(kFSharps[i]), Anchor::Centre, kTallSpacing);
        if (kFSharps[i] == 132)
            onMiddle = r;
        x = r.right + 2;
    }
    CRecogPage& page = f.Run();
    ASSERT_GT(onMiddle.Height(), 3 * kHdrSpacing);
    TShortRect rec[8] {};
    rec[0] = f.ClefBox();
    EXPECT_EQ(page.FindKeySignature(1, 2, rec, f.Trace()), KEY_SHARPS + 6);
}

TEST(KeySignatureSearch, CancellingNaturalsAfterThreeSharps)
{
    struct Case
    {
        std::vector<int> naturals; // pattern indices of the drawn naturals
        int expected;
    };
    const Case cases[] = {
        { { 2 }, 1 }, // at the third sharp's place: one cancelled
        { { 0, 1 }, 3 }, // expected at all three, the first two found: 3 < 2 × 2
        { { 0 }, 0 }, // one of three: 3 is not below 2
        { { 0, 2 }, 3 }, // the second missing, the third found beyond it: 3 < 2 × 2
    };
    for (const Case& c : cases) {
        HeaderStaff f;
        int x = 400;
        for (const int k : c.naturals) {
            f.Glyph(kGlyphNatural, x, kGSharps[k]);
            x += 24;
        }
        CRecogPage& page = f.Run();
        const std::vector<TShortRect> strokes = StrokesIn(f.page, 380, HeaderStaff::Top(0) - 3 * kHdrSpacing,
            600, HeaderStaff::Top(0) + 7 * kHdrSpacing, 2 * kHdrSpacing);
        TShortRect B;
        B.Set(385, HeaderStaff::Top(0), 390, HeaderStaff::Top(0) + 4 * kHdrSpacing);
        EXPECT_EQ(FindCancellingNaturals(page, 1, KEY_SHARPS + 3, B, f.Trace(), strokes), c.expected)
            << c.naturals.size() << " naturals";
    }
}

// A natural far below the staff stands a spacing or more from the lowest position taken (the line
// below the staff): nothing is cancelled, and the box collapses midway between where it started
// and the natural.
TEST(KeySignatureSearch, ANaturalOffEveryPositionCancelsNothing)
{
    HeaderStaff f;
    const TShortRect natural = DrawCentred(f.page, kGlyphNatural, 400, HeaderStaff::Row(122));
    CRecogPage& page = f.Run();
    const std::vector<TShortRect> strokes = StrokesIn(f.page, 380, HeaderStaff::Top(0) - 3 * kHdrSpacing, 600,
        HeaderStaff::Top(0) + 9 * kHdrSpacing, 2 * kHdrSpacing);
    ASSERT_GE(strokes.size(), 2u);
    TShortRect B;
    B.Set(385, HeaderStaff::Top(0), 390, HeaderStaff::Top(0) + 4 * kHdrSpacing);
    EXPECT_EQ(FindCancellingNaturals(page, 1, KEY_SHARPS + 3, B, f.Trace(), strokes), 0);
    EXPECT_EQ(B.left, B.right);
    EXPECT_EQ(B.left, (385 + strokes[0].left) / 2);
    EXPECT_LE(std::abs(strokes[0].left - natural.left), 2);
}

// ---- Sorted rectangle list ----

TEST(SortedRectangleList, OrderAndCapacity)
{
    std::vector<std::int16_t> list(3000, 0);
    list[0] = 4;
    const auto rect = [](int l, int t) {
        TShortRect r;
        r.Set(l, t, l + 5, t + 5);
        return r;
    };
    for (const auto& r : { rect(50, 10), rect(20, 30), rect(50, 5), rect(20, 30) })
        ASSERT_EQ(CRecogPage::InsertCandidateSorted(r, list.data()), 1);
    // Sorted by left, then top; an equal entry goes before the one it equals.
    const int expected[4][2] = { { 20, 30 }, { 20, 30 }, { 50, 5 }, { 50, 10 } };
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(list[std::size_t(4 + 4 * k)], expected[k][0]);
        EXPECT_EQ(list[std::size_t(5 + 4 * k)], expected[k][1]);
    }
    EXPECT_EQ(list[1], 4); // the last insertion's index
    list[0] = 2996;
    EXPECT_EQ(CRecogPage::InsertCandidateSorted(rect(1, 1), list.data()), 1);
    EXPECT_EQ(list[0], 3000);
    EXPECT_EQ(CRecogPage::InsertCandidateSorted(rect(1, 1), list.data()), 0);
    EXPECT_EQ(list[0], 3000);
    // An end index the last entry would not fit behind is full too: nothing is written past the
    // list's 3000 values.
    list[0] = 2997;
    EXPECT_EQ(CRecogPage::InsertCandidateSorted(rect(1, 1), list.data()), 0);
    EXPECT_EQ(list[0], 2997);
}

// ---- Time signatures ----

TEST(TimeSignatureDetection, SignsRightOfTheHeader)
{
    struct Case
    {
        int upper;
        int lower;
        int code;
    };
    const Case cases[] = {
        { 3, 4, 0x304 },
        { 4, 4, 0x404 },
        { 6, 8, 0x608 },
        { 2, 2, 0x202 },
        { 0x6A, 0, TIME_COMMON },
        { 0x6B, 0, TIME_ALLA_BREVE },
    };
    for (const Case& c : cases) {
        HeaderStaff f;
        const TShortRect drawn = DrawTime(f, 260, c.upper, c.lower);
        CRecogPage& page = f.Run();
        TShortRect r = f.ClefBox();
        EXPECT_EQ(page.FindTimeSignature(r, f.Trace()), c.code) << c.upper << "/" << c.lower;
        EXPECT_LE(std::abs(r.left - drawn.left), 6) << c.upper << "/" << c.lower;
    }
    // A barline right after the header is no C: the search goes on to the digits after it.
    HeaderStaff f;
    const int top = HeaderStaff::Top(0);
    f.page.FillRect(230, top, 233, top + 4 * kHdrSpacing + kHdrThickness);
    DrawTime(f, 280, 3, 4);
    CRecogPage& page = f.Run();
    TShortRect r = f.ClefBox();
    EXPECT_EQ(page.FindTimeSignature(r, f.Trace()), 0x304);
}

// The sign checks of a system's single-sign vote: a C passes the common-time check and not the
// alla-breve one, a crossed C the alla-breve check, and digits no common-time check (the
// alla-breve check sees the 4's stem as a stroke, but it only follows a vote for a crossed C).
TEST(TimeSignatureDetection, CommonTimeAndAllaBreveChecks)
{
    const struct
    {
        const char* name;
        int upper;
        int lower;
        int common;
        int allaBreve;
    } cases[] = {
        { "C", 0x6A, 0, 1, 0 },
        { "crossed C", 0x6B, 0, 0, 1 },
        { "digits", 3, 4, 0, -1 },
    };
    for (const auto& c : cases) {
        HeaderStaff f;
        const TShortRect drawn = DrawTime(f, 260, c.upper, c.lower);
        CRecogPage& page = f.Run();
        TShortRect r;
        r.Set(drawn.left - 8, HeaderStaff::Top(0) - 8, drawn.right + 8,
            HeaderStaff::Top(0) + 4 * kHdrSpacing + 8);
        TStaffLineSample lines {};
        lines.nX = r.left;
        InterpolateStaffLines(lines, f.Trace());
        EXPECT_EQ(page.VerifyCommonTime(r, lines), c.common) << c.name;
        if (c.allaBreve >= 0) {
            EXPECT_EQ(page.VerifyAllaBreve(r, lines), c.allaBreve) << c.name;
        }
    }
}

TEST(TimeSignatureDetection, FiguresStandingOutOfTheStaff)
{
    struct Case
    {
        int glyphSpacing;
        int code;
    };
    // Figures reaching a quarter and nearly a whole space past the outer lines are read; ink
    // reaching about two spaces out is no signature.
    const Case cases[] = {
        { 25, 0x304 },
        { 31, 0x304 },
        { 42, 0 },
    };
    for (const Case& c : cases) {
        HeaderStaff f;
        const TShortRect drawn = DrawTime(f, 260, 3, 4, 0, c.glyphSpacing);
        CRecogPage& page = f.Run();
        TShortRect r = f.ClefBox();
        EXPECT_EQ(page.FindTimeSignature(r, f.Trace()), c.code)
            << "glyphs for spacing " << c.glyphSpacing << ", ink " << drawn.top << ".." << drawn.bottom
            << " against lines " << HeaderStaff::Top(0) << ".." << HeaderStaff::Top(0) + 4 * kHdrSpacing;
    }
}

TEST(TimeSignatureDetection, VoteOfASystem)
{
    struct Case
    {
        std::vector<int> codes;
        bool accepted;
        int numerator;
        int single;
    };
    const Case cases[] = {
        { { 0x304, 0 }, true, 3, 0 }, // a pair on one staff of two
        { { 0x808, 0 }, false, 8, 0 }, // numerator 8 needs a further vote
        { { 0x808, 0x808 }, true, 8, 0 },
        { { 0x304, 0x804 }, true, 3, 0 }, // 3 and 8 tied: 3
        { { 4, 0, 0, 0 }, false, 0, 4 }, // a C on one staff of four
        { { 4, 4, 0 }, true, 0, 4 },
        { { 2, 0, 0 }, false, 0, 2 },
        { { 0, 0 }, false, 0, 0 },
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> codes(c.codes.begin(), c.codes.end());
        TTimeVote vote;
        const bool accepted = VoteTimeSignature(codes.data(), int(codes.size()), vote);
        EXPECT_EQ(accepted, c.accepted) << codes.size() << " " << c.codes[0];
        if (c.numerator) {
            EXPECT_EQ(vote.nNumerator, c.numerator);
        }
        if (c.single) {
            EXPECT_TRUE(vote.bSingle);
            EXPECT_EQ(vote.nSingle, c.single);
        }
    }
}

// A staff without a header at the column (one with fewer barlines, or the barline at its start)
// is not searched: from the page's left edge the search would read the staff's clef, here a sign
// standing there, as a time signature.
TEST(TimeSignatureDetection, StavesWithoutAHeaderAtTheColumnAreNotSearched)
{
    HeaderStaff f(2);
    DrawTime(f, 100, 3, 4, 0);
    DrawTime(f, 260, 3, 4, 1);
    CRecogPage& page = f.Run();
    ASSERT_EQ(page.m_pStaffParams->StaffCount(), 2);
    for (int g = 0; g < 2; ++g)
        page.m_pStaffParams->aStaff[g].nLeftFlags &= ~STAFF_JOINED_NEXT;
    THeaderColumn column(2);
    column.rects[1].a[0] = f.ClefBox(1);
    EXPECT_EQ(
        page.DetectTimeSignatures(0, column.rects.data(), column.keys.data(), column.times.data(), 2), 1);
    EXPECT_EQ(column.times[0], 0);
    EXPECT_EQ(column.times[1], 0x304);
    ASSERT_EQ(page.m_locPage.m_mgrTimeSign.GetCount(), 1);
    EXPECT_EQ(page.m_locPage.m_mgrTimeSign.GetItem(0).nStaff, 1);
}

TEST(TimeSignatureDetection, SystemsReportedOrMarkedAtTheKeyEnd)
{
    // Two staves of one system with 3/4 on the first only; two single staves without a sign, the
    // last with naturals alone at the column.
    HeaderStaff f(4);
    DrawTime(f, 260, 3, 4, 0);
    CRecogPage& page = f.Run();
    ASSERT_EQ(page.m_pStaffParams->StaffCount(), 4);
    page.m_pStaffParams->aStaff[0].nLeftFlags |= STAFF_JOINED_NEXT;
    for (int g = 1; g < 4; ++g)
        page.m_pStaffParams->aStaff[g].nLeftFlags &= ~STAFF_JOINED_NEXT;
    THeaderColumn column(4);
    for (int g = 0; g < 4; ++g)
        column.rects[std::size_t(g)].a[0] = f.ClefBox(g);
    column.keys[2] = 0;
    column.keys[3] = -3;
    EXPECT_EQ(
        page.DetectTimeSignatures(0, column.rects.data(), column.keys.data(), column.times.data(), 4), 1);
    EXPECT_EQ(column.times[0], 0x304);
    EXPECT_EQ(column.times[1], 0);
    // The staff without a sign takes the sign's columns; both are reported, as two parts of the
    // system's one signature.
    EXPECT_EQ(column.rects[1].a[8].left, column.rects[0].a[8].left);
    ASSERT_EQ(page.m_locPage.m_mgrTimeSign.GetCount(), 1);
    EXPECT_EQ(page.m_locPage.m_mgrTimeSign.GetItem(0).parts.size(), 2u);
    EXPECT_EQ(page.m_locPage.m_mgrTimeSign.GetItem(0).nValue, 3);
    EXPECT_EQ(page.m_locPage.m_mgrTimeSign.GetItem(0).nDenominator, 4);
    // The lone staff ends its header after the clef (negative: no key signature).
    EXPECT_EQ(column.times[2], 0);
    EXPECT_EQ(column.rects[2].a[8].left, -kHdrClefRight);
    EXPECT_EQ(column.rects[2].a[8].right, -kHdrClefRight);
    // After naturals alone the header ends where they stand, at its start slot.
    EXPECT_EQ(column.times[3], 0);
    EXPECT_EQ(column.rects[3].a[8].left, kHdrClefRight);
    EXPECT_EQ(column.rects[3].a[8].right, kHdrClefRight);
}

// Inside a staff the digit search reaches far past the barline, over the notes after it: figures
// read there are a signature only when they stand close after the header's end. The opening
// header keeps the search's full reach.
TEST(TimeSignatureDetection, FiguresAfterABarlineStandCloseToIt)
{
    struct Case
    {
        int spacesAfterHeader;
        bool afterBarline;
        int code;
    };
    const Case cases[] = {
        { 1, true, 0x304 },
        { 1, false, 0x304 },
        { 5, true, 0 },
        { 5, false, 0x304 },
    };
    for (const Case& c : cases) {
        HeaderStaff f;
        DrawTime(f, kHdrClefRight + c.spacesAfterHeader * kHdrSpacing, 3, 4);
        CRecogPage& page = f.Run();
        ASSERT_EQ(page.m_pStaffParams->StaffCount(), 1);
        page.m_pStaffParams->aStaff[0].nLeftFlags &= ~STAFF_JOINED_NEXT;
        THeaderColumn column(1);
        column.rects[0].a[0] = f.ClefBox();
        EXPECT_EQ(page.DetectTimeSignatures(
                      0, column.rects.data(), column.keys.data(), column.times.data(), 1, c.afterBarline),
            1);
        EXPECT_EQ(column.times[0], c.code)
            << c.spacesAfterHeader << " spaces, after a barline: " << c.afterBarline;
        EXPECT_EQ(page.m_locPage.m_mgrTimeSign.GetCount(), c.code != 0 ? 1 : 0);
    }
}

// A figure is at most about two and a half spaces wide: a pair of one-figure numbers read over a
// wider box (a beamed group) is refused, a two-figure number may take twice the width. C signs
// are not figures and always pass.
TEST(TimeSignatureDetection, WidthOfFiguresAfterABarline)
{
    constexpr int space = 16;
    constexpr int headerEnd = 1000;
    struct Case
    {
        int code;
        int left;
        int width;
        bool fits;
    };
    const Case cases[] = {
        { 0x604, headerEnd + space / 2, 5 * space / 2, true },
        { 0x604, headerEnd + 2 * space, 16 * space / 3, false },
        { 0xC08, headerEnd + 2 * space, 16 * space / 3, true },
        { 0x604, headerEnd + 5 * space, 2 * space, false },
        { TIME_COMMON, headerEnd + 5 * space, 6 * space, true },
    };
    for (const Case& c : cases) {
        TShortRect sign;
        sign.Set(c.left, 200, c.left + c.width, 264);
        EXPECT_EQ(FitsAfterBarline(c.code, sign, headerEnd, space), c.fits)
            << std::hex << c.code << std::dec << " at " << c.left - headerEnd << ", " << c.width << " wide";
    }
}

// ---- Header change at a barline ----

TEST(HeaderChange, NaturalsAndNewKeysAfterThreeSharps)
{
    struct Case
    {
        const char* name;
        int naturals; // naturals drawn for the first sharps of the old key
        int flats; // then flats
        int sharps; // or sharps
        int key; // key code after the change
        int result;
        int after = 0; // naturals drawn after the sharps, for the old key's next ones
        bool held = false; // the old key in force from an earlier column, none in the one before
    };
    const Case cases[] = {
        { "three naturals then two flats", 3, 2, 0, KEY_FLATS + 2, 1 },
        { "naturals alone", 3, 0, 0, -3, 1 },
        { "more sharps", 0, 0, 4, KEY_SHARPS + 4, 1 },
        // An engraver that leaves the cancelling naturals out.
        { "fewer sharps without naturals", 0, 0, 2, KEY_SHARPS + 2, 1 },
        { "nothing", 0, 0, 0, 0, 0 },
        // The key in force drawn again changes nothing.
        { "the same three sharps", 0, 0, 3, 0, 0 },
        { "the same three sharps, key held", 0, 0, 3, 0, 0, 0, true },
        // An engraver that sets the kept sharps first and the cancelling naturals after them.
        { "one sharp then two naturals", 0, 0, 1, KEY_SHARPS + 1, 1, 2 },
        { "two sharps then a natural, key held", 0, 0, 2, KEY_SHARPS + 2, 1, 1, true },
        // Naturals alone stay whole, each read as a sharp, for the key manager to find them
        // naturals: none of them is taken for a kept sharp.
        { "three naturals alone, key held", 3, 0, 0, KEY_SHARPS + 3, 1, 0, true },
    };
    for (const Case& c : cases) {
        HeaderStaff f;
        const int top = HeaderStaff::Top(0);
        const int barX = 500;
        f.page.FillRect(barX - 3, top, barX, top + 4 * kHdrSpacing + kHdrThickness);
        int x = barX + 20;
        for (int k = 0; k < c.naturals; ++k, x += 24)
            f.Glyph(kGlyphNatural, x, kGSharps[k]);
        x += 10;
        for (int k = 0; k < c.flats; ++k, x += 26)
            f.Glyph(kGlyphFlat, x, kGFlats[k]);
        for (int k = 0; k < c.sharps; ++k, x += 26)
            f.Glyph(kGlyphSharp, x, kGSharps[k]);
        for (int k = c.sharps; k < c.sharps + c.after; ++k, x += 24)
            f.Glyph(kGlyphNatural, x, kGSharps[k]);
        CRecogPage& page = f.Run();
        const std::vector<TShortRect> strokes = StrokesIn(
            f.page, barX + 5, top - 3 * kHdrSpacing, barX + 300, top + 7 * kHdrSpacing, 2 * kHdrSpacing);
        THeaderColumn column(1);
        column.clefs[0] = 1;
        column.keys[0] = std::int16_t(c.held ? 0 : KEY_SHARPS + 3);
        const int r = page.DetectHeaderChange(0, barX, column.clefs.data(), column.keys.data(),
            column.times.data(), column.rects.data(), f.Trace(), strokes, c.held ? KEY_SHARPS + 3 : 0);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(column.keys[0], c.key) << c.name;
        if (c.key == -3) {
            // Slot 8 at the naturals, and a report with no accidentals.
            EXPECT_GT(column.rects[0].a[8].right, barX + 40) << c.name;
            ASSERT_EQ(page.m_locPage.m_naturalGroups.size(), 1u) << c.name;
            ASSERT_EQ(page.m_locPage.m_mgrKeySign.GetCount(), 1) << c.name;
            EXPECT_EQ(page.m_locPage.m_mgrKeySign.GetAt(0).nValue & 0xFF, 0) << c.name;
        }
    }
}

// The naturals' rule on its own: the search never reports more naturals than the old key had,
// but a count beyond it is no cancellation whatever follows.
TEST(HeaderChange, NaturalsCancelTheOldKeyByKind)
{
    struct Case
    {
        int newKey, naturals, oldKey;
        bool cancels;
    };
    const Case cases[] = {
        { KEY_FLATS + 2, 3, KEY_SHARPS + 3, true }, // the other kind: every sharp cancelled
        { KEY_FLATS + 2, 2, KEY_SHARPS + 3, false },
        { 0, 3, KEY_SHARPS + 3, true }, // naturals alone cancel the whole key
        { 0, 2, KEY_SHARPS + 3, false },
        { KEY_SHARPS + 1, 2, KEY_SHARPS + 3, true }, // the same kind: the dropped ones
        { KEY_SHARPS + 1, 3, KEY_SHARPS + 3, true },
        { KEY_SHARPS + 1, 4, KEY_SHARPS + 3, false }, // more naturals than sharps
        { KEY_FLATS + 2, 5, KEY_FLATS + 4, false },
        { KEY_SHARPS + 1, 0, KEY_SHARPS + 3, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NaturalsCancelKey(c.newKey, c.naturals, c.oldKey), c.cancels)
            << std::hex << c.newKey << " " << c.naturals << " " << c.oldKey;
}

// New keys right after a barline: a flat close to the barline (its window, moved left, takes in
// the barline) and bass-clef sharps, whose second sharp stands under the first one's beams. A
// column after one without a change holds no key, but the key of an earlier header is still in
// force: a lone flat where sharps are is a note's accidental, a new key of flats has two or more.
TEST(HeaderChange, KeysRightAfterTheBarline)
{
    constexpr int kBassSharps[7] = { 134, 131, 135, 132, 129, 133, 130 };
    constexpr int kBassFlats[7] = { 130, 133, 129, 132, 128, 131, 127 };
    struct Case
    {
        const char* name;
        int clef;
        int previous;
        int flats;
        int sharps;
        int key;
        int inForce = 0;
        int result = 1;
        bool head = false; // a note head right after the accidentals
    };
    const Case cases[] = {
        { "treble flat", 1, 0, 1, 0, KEY_FLATS + 1 },
        { "bass flat", 2, 0, 1, 0, KEY_FLATS + 1 },
        { "bass two flats", 2, 0, 2, 0, KEY_FLATS + 2 },
        { "bass two sharps after one", 2, KEY_SHARPS + 1, 0, 2, KEY_SHARPS + 2 },
        { "bass four sharps after three", 2, KEY_SHARPS + 3, 0, 4, KEY_SHARPS + 4 },
        { "treble flat with five sharps in force", 1, 0, 1, 0, 0, KEY_SHARPS + 5, 0 },
        { "bass sharp with two flats in force", 2, 0, 0, 1, 0, KEY_FLATS + 2, 0 },
        { "treble flat with three flats in force", 1, 0, 1, 0, KEY_FLATS + 1, KEY_FLATS + 3 },
        { "treble two flats with five sharps in force", 1, 0, 2, 0, KEY_FLATS + 2, KEY_SHARPS + 5 },
        { "treble sharp with three sharps in force", 1, 0, 0, 1, KEY_SHARPS + 1, KEY_SHARPS + 3 },
        { "treble courtesy sharp before its head with three sharps in force", 1, 0, 0, 1, 0, KEY_SHARPS + 3,
            0, true },
    };
    for (const Case& c : cases) {
        HeaderStaff f;
        const int top = HeaderStaff::Top(0);
        const int barX = 500;
        f.page.FillRect(barX - 4, top, barX, top + 4 * kHdrSpacing + kHdrThickness);
        int x = barX + 20;
        for (int k = 0; k < c.flats; ++k, x += 20)
            f.Glyph(kGlyphFlat, x, c.clef == 1 ? kGFlats[k] : kBassFlats[k]);
        for (int k = 0; k < c.sharps; ++k, x += 21)
            f.Glyph(kGlyphSharp, x, c.clef == 1 ? kGSharps[k] : kBassSharps[k]);
        if (c.head)
            f.page.FillEllipse(
                x + kHdrSpacing / 2, HeaderStaff::Row(kGSharps[0]), 5 * kHdrSpacing / 4, kHdrSpacing);
        CRecogPage& page = f.Run();
        const std::vector<TShortRect> strokes = StrokesIn(
            f.page, barX + 5, top - 3 * kHdrSpacing, barX + 300, top + 7 * kHdrSpacing, 2 * kHdrSpacing);
        THeaderColumn column(1);
        column.clefs[0] = std::int16_t(c.clef);
        column.keys[0] = std::int16_t(c.previous);
        const int r = page.DetectHeaderChange(0, barX, column.clefs.data(), column.keys.data(),
            column.times.data(), column.rects.data(), f.Trace(), strokes, c.inForce);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(column.keys[0], c.key) << c.name;
    }
}

} // namespace
} // namespace qm
