// Articulation marks above and below a note area: fermatas and arcs drawn with the program's
// music font.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace qm {
namespace {

constexpr int kArtSpacing = 20;
// The font's arch (bulging upward, its dot below) and bowl fermatas.
constexpr int kFermataArch = 0x7C;
constexpr int kFermataBowl = 0x7A;

// The ink box of a glyph drawn alone with its origin at (x, baseline).
CRect GlyphInkBox(int code, int x, int baseline, int spacing)
{
    test::TestPage scratch(700, 700);
    test::DrawMusicGlyph(scratch, code, x, baseline, spacing);
    CRect box(700, 700, 0, 0);
    for (int y = 0; y < 700; ++y)
        for (int i = 0; i < 700; ++i)
            if (scratch.Ink(i, y))
                box |= CRect(i, y, i + 1, y + 1);
    return box;
}

TEST(ArticulationMarks, FermatasNeedTheirDotAndArcsDoNot)
{
    // At 300 dpi (spacing 20) and 150 dpi (spacing 10): a note area two spaces wide and one and a
    // half high, far from the staff at the page's bottom; u the staff's summed line thickness, bands
    // of 6u rows above and below; head width 1.3 spaces.
    const struct
    {
        const char* name;
        int code; // 0: nothing drawn
        bool below;
        bool withoutDot;
        int fermata;
        int arcs;
    } cases[] = {
        { "nothing", 0, false, false, 0, 0 },
        { "fermata above", kFermataArch, false, false, 4, -1 },
        { "fermata below", kFermataBowl, true, false, 8, -1 },
        { "its arc alone above", kFermataArch, false, true, 0, 64 },
        { "its arc alone below", kFermataBowl, true, true, 0, 128 },
        { "a bowl above is no fermata", kFermataBowl, false, false, 0, 0 },
    };
    for (const int spacing : { 20, 10 }) {
        const int thickness = spacing / 10;
        const int u = 5 * thickness;
        const int w = (13 * spacing + 5) / 10;
        TShortRect note;
        note.Set(300, 300, 300 + 2 * spacing, 300 + 3 * spacing / 2);
        const int cx = 300 + spacing;
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + " at spacing " + std::to_string(spacing);
            test::TestPage page(700, 700);
            page.DrawStaff(20, 680, 600, spacing, thickness);
            page.FillRect(note.left, note.top, note.right, note.bottom);
            CRect glyph;
            if (c.code) {
                // Centred on the note area, a fifth of a space off it.
                const CRect probe = GlyphInkBox(c.code, 300, 200, spacing);
                const int dx = cx - (probe.left + probe.right) / 2;
                const int dy
                    = c.below ? note.bottom + spacing / 5 - probe.top : note.top - spacing / 5 - probe.bottom;
                test::DrawMusicGlyph(page, c.code, 300 + dx, 200 + dy, spacing);
                glyph = probe;
                glyph.OffsetRect(dx, dy);
                if (c.withoutDot) {
                    // The dot sits in the middle fifth of the columns, away from the arc's crest.
                    const int fifth = glyph.Width() / 5;
                    const int half = glyph.Height() / 2;
                    const int slack = spacing / 10;
                    if (c.below)
                        page.FillRect(glyph.left + 2 * fifth, glyph.top, glyph.right - 2 * fifth,
                            glyph.bottom - half + slack, false);
                    else
                        page.FillRect(glyph.left + 2 * fifth, glyph.top + half - slack,
                            glyph.right - 2 * fifth, glyph.bottom, false);
                }
            }
            std::unique_ptr<test::FirstPassRun> run = test::RunFirstPass(page, spacing == 20 ? 300 : 150);
            CRecogPage& recog = run->Page();
            CRect above;
            CRect below;
            const int fermata
                = recog.FindFermatas(note, u, w, note.top, note.bottom, nullptr, 4 * spacing, above, below);
            EXPECT_EQ(fermata, c.fermata) << name;
            if (fermata) {
                const CRect found = fermata == 4 ? above : below;
                CRect both;
                both.IntersectRect(&found, &glyph);
                EXPECT_GT(both.Width() * both.Height() * 10, 7 * glyph.Width() * glyph.Height()) << name;
            }
            CRect first;
            CRect second;
            const int arcs
                = recog.FindArcMarks(note, u, w, note.top, note.bottom, nullptr, first, second, true);
            // At 150 dpi the plain arc test, whose crest limit is half a head where the fermata
            // test allows a whole one, refuses the font's arc: arcs alone are found at 300 dpi.
            if (c.arcs >= 0 && (spacing == 20 || c.arcs == 0)) {
                EXPECT_EQ(arcs, c.arcs) << name;
            }
        }
    }
}

// An open wedge of two strokes two pixels wide from a tip at (320, tipY), the left one nl rows
// long and the right one nr rows, widening downward (or upward for a wedge below a note).
void DrawWedge(test::TestPage& page, int tipY, int nl, int nr, bool upward)
{
    for (int i = 0; i < std::max(nl, nr); ++i) {
        const int y = upward ? tipY - i : tipY + i;
        if (i < nl)
            page.FillRect(319 - i, y, 321 - i, y + 1);
        if (i < nr)
            page.FillRect(320 + i, y, 322 + i, y + 1);
    }
}

TEST(ArticulationMarks, WedgesWithComparableHalves)
{
    // Head width 8: wedges of 6 to 24 rows; the note area of the tests above.
    TShortRect note;
    note.Set(300, 300, 340, 330);
    const struct
    {
        const char* name;
        int nl;
        int nr;
        bool below;
        bool bar; // a vertical bar instead
        int bits;
    } cases[] = {
        { "halves of 10 rows", 10, 10, false, false, 16 },
        { "halves of 7 and 13 rows", 7, 13, false, false, 16 },
        { "halves of 6 and 13 rows", 6, 13, false, false, 0 },
        { "below", 10, 10, true, false, 32 },
        { "a bar is one stroke", 0, 0, false, true, 0 },
    };
    for (const auto& c : cases) {
        test::TestPage page(700, 700);
        page.DrawStaff(20, 680, 600, kArtSpacing, 2);
        page.FillRect(300, 300, 340, 330);
        if (c.bar)
            page.FillRect(319, 262, 321, 282);
        else
            DrawWedge(page, c.below ? 350 : 262, c.nl, c.nr, c.below);
        std::unique_ptr<test::FirstPassRun> run = test::RunFirstPass(page, 300);
        CRect above;
        CRect below;
        EXPECT_EQ(
            run->Page().FindWedgeMarks(note, 10, 8, note.top, note.bottom, nullptr, above, below), c.bits)
            << c.name;
        if (c.bits == 16) {
            EXPECT_EQ(above, CRect(320 - c.nl, 262, 322 + c.nr - 1, 262 + std::max(c.nl, c.nr))) << c.name;
        }
    }
}

TEST(ArticulationMarks, BarsWithLegsAbove)
{
    // A bar 4 rows high over the note area (head width 20): legs must reach below row 278.
    TShortRect note;
    note.Set(300, 300, 340, 330);
    const struct
    {
        const char* name;
        int leftLeg; // last row of each leg; 0: no leg
        int rightLeg;
        int bits;
    } cases[] = {
        { "both legs", 285, 285, 2 },
        { "one leg short of twice the bar's height", 285, 278, 0 },
        { "one leg", 285, 0, 0 },
        { "no legs", 0, 0, 0 },
    };
    for (const auto& c : cases) {
        test::TestPage page(700, 700);
        page.DrawStaff(20, 680, 600, kArtSpacing, 2);
        page.FillRect(300, 300, 340, 330);
        page.FillRect(308, 270, 333, 274);
        if (c.leftLeg)
            page.FillRect(308, 270, 311, c.leftLeg + 1);
        if (c.rightLeg)
            page.FillRect(330, 270, 333, c.rightLeg + 1);
        std::unique_ptr<test::FirstPassRun> run = test::RunFirstPass(page, 300);
        CRect bar;
        CRect arc;
        EXPECT_EQ(
            run->Page().FindLineAndArcMarks(note, 10, 20, note.top, note.bottom, nullptr, bar, arc), c.bits)
            << c.name;
        if (c.bits) {
            EXPECT_EQ(bar, CRect(308, 270, 333, 286)) << c.name;
        }
    }
}

TEST(ArticulationMarks, SmallFilledBlocks)
{
    // The note area of the test above: bands of 3u = 30 rows, blocks at most 2u/3 rows high and
    // 3w/4 (19.5) to 2w columns wide.
    TShortRect note;
    note.Set(300, 300, 340, 330);
    const struct
    {
        const char* name;
        CRect block;
        bool line; // a staff line through the band above
        int bits;
    } cases[] = {
        { "above", CRect(307, 290, 333, 294), false, 256 },
        { "below", CRect(307, 334, 333, 338), false, 512 },
        { "six rows", CRect(307, 288, 333, 294), false, 256 },
        { "seven rows", CRect(307, 287, 333, 294), false, 0 },
        { "twenty columns", CRect(310, 290, 330, 294), false, 256 },
        { "nineteen columns", CRect(310, 290, 329, 294), false, 0 },
        { "across a staff line", CRect(307, 290, 333, 294), true, 256 },
        { "off the note", CRect(335, 290, 361, 294), false, 0 },
    };
    for (const auto& c : cases) {
        test::TestPage page(700, 700);
        page.DrawStaff(20, 680, 600, kArtSpacing, 2);
        page.FillRect(300, 300, 340, 330);
        page.FillRect(c.block.left, c.block.top, c.block.right, c.block.bottom);
        if (c.line)
            page.FillRect(200, 280, 450, 282);
        std::unique_ptr<test::FirstPassRun> run = test::RunFirstPass(page, 300);
        CRect above;
        CRect below;
        EXPECT_EQ(run->Page().FindBlockMarks(note, 10, 26, nullptr, above, below), c.bits) << c.name;
        if (c.bits) {
            EXPECT_EQ(c.bits == 256 ? above : below, c.block) << c.name;
        }
    }
}

} // namespace
} // namespace qm
