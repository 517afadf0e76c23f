// Stem flags: the profile clean-up, flags drawn with the music font counted by the band road and
// handed to the flag net, and the edges of the peak and run-width searches.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/tests/loctestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(StemFlags, CleanFlagProfile)
{
    const struct
    {
        const char* name;
        std::vector<std::int16_t> in;
        int ceiling;
        bool outliers;
        std::vector<std::int16_t> out;
    } cases[] = {
        { "above the ceiling, then lone entries", { 2, 4, 30, 4, 2 }, 10, true, { 2, 2, 2, 2, 2 } },
        { "a jump of more than 5", { 2, 3, 12, 3, 2 }, 20, true, { 2, 3, 3, 3, 2 } },
        { "a lone entry between gaps", { -1, 6, -1, 4, 4 }, 20, false, { 0, 1, 2, 4, 4 } },
        { "a trailing gap heads for 0", { 6, 6, -1, -1 }, 20, false, { 6, 6, 3, 0 } },
    };
    for (const auto& c : cases) {
        std::vector<std::int16_t> v = c.in;
        CRecogPage::CleanFlagProfile(v.data(), int(v.size()), c.ceiling, c.outliers);
        EXPECT_EQ(v, c.out) << c.name;
    }
}

// Answers the flag question with one class and counts the questions.
class ScriptedFlagNet : public prodigy::Prodigy
{
public:
    prodigy::SymbolData ClassifyFlag(const prodigy::TRect& rect) override
    {
        ++calls;
        asked = rect;
        prodigy::SymbolData d;
        d.code = answer;
        return d;
    }
    int answer = 0;
    int calls = 0;
    prodigy::TRect asked {};
};

// A staff with a stem and what the test draws beside it; stave parameters from the drawn sizes.
struct FlagPage
{
    FlagPage(int dpi, int spacing, int rows = 16)
        : dpi(dpi)
        , sp(spacing)
        , page(900, rows * spacing)
        , trace(test::MakeStaffTrace(8 * spacing, spacing, 40, 860))
    {
        page.DrawStaff(40, 860, 8 * spacing, spacing, dpi == 300 ? 3 : 2);
        for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k) {
            storage[k].assign(4096, 0);
            buffers[k] = storage[k].data();
        }
    }
    // An up-stem's flag glyph whose stem joins a stem reaching down into the staff: the stem's
    // rectangle.
    CRect DrawUpFlag(int glyph, int x)
    {
        test::TestPage glyphPage(page.Width(), page.Height());
        test::DrawMusicGlyph(glyphPage, glyph, x, 6 * sp, sp);
        int left = page.Width();
        int top = page.Height();
        int bottom = 0;
        for (int y = 0; y < glyphPage.Height(); ++y)
            for (int xx = 0; xx < glyphPage.Width(); ++xx)
                if (glyphPage.Ink(xx, y)) {
                    page.Set(xx, y);
                    left = std::min(left, xx);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        int right = left;
        while (glyphPage.Ink(right, bottom))
            ++right;
        const CRect stem(left, top, right, 8 * sp + 3 * sp);
        page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
        return stem;
    }
    // A down-stem's flag glyph hanging from the end of a stem drawn into it: the stem's rectangle;
    // the glyph's ink rows go to glyphTop and glyphBottom.
    CRect DrawDownFlag(int glyph, int x)
    {
        test::TestPage glyphPage(page.Width(), page.Height());
        test::DrawMusicGlyph(glyphPage, glyph, x, 12 * sp, sp);
        int left = page.Width();
        glyphTop = page.Height();
        glyphBottom = 0;
        for (int y = 0; y < glyphPage.Height(); ++y)
            for (int xx = 0; xx < glyphPage.Width(); ++xx)
                if (glyphPage.Ink(xx, y)) {
                    page.Set(xx, y);
                    left = std::min(left, xx);
                    glyphTop = std::min(glyphTop, y);
                    glyphBottom = std::max(glyphBottom, y);
                }
        const CRect stem(left, glyphBottom - 4 * sp, left + std::max(2, sp / 7), glyphBottom);
        page.FillRect(stem.left, stem.top, stem.right, stem.bottom + 1);
        return stem;
    }
    // Flags hanging right of an up stem at x 400, step rows apart: each a wedge growing out of the
    // stem and a curve leaving it down to the right. The stem's rectangle.
    CRect DrawFlagCurves(int count, int step)
    {
        const CRect stem(400, 100, 403, 100 + count * step + 40);
        page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
        for (int k = 0; k < count; ++k) {
            const int top = stem.top + 2 + k * step;
            for (int r = 0; r < 14; ++r)
                page.FillRect(stem.right, top + r, stem.right + 2 + r, top + r + 1);
            for (int r = 0; r < 20; ++r)
                page.FillRect(stem.right + 4 + r / 2, top + 14 + r, stem.right + 18 + r / 2, top + 15 + r);
        }
        return stem;
    }
    void Run()
    {
        run = test::RunFirstPass(page, dpi);
        run->Page().m_locPage.SetNets(&nets);
        const int head = sp + sp / 3;
        params.Setup(&trace, &run->Page().m_bitmapInfo, head, head + 2, 3);
        params.traceBuffers = buffers;
    }
    CRecogPage& Recog() { return run->Page(); }

    int dpi;
    int sp;
    int glyphTop = 0;
    int glyphBottom = 0;
    test::TestPage page;
    TStaffTrace trace;
    TLocStaveParams params;
    ScriptedFlagNet nets;
    std::vector<std::int16_t> storage[TLocStaveParams::kTraceBuffers];
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    std::unique_ptr<test::FirstPassRun> run;
};

TEST(StemFlags, DrawnFlagsByBandsAndByTheNet)
{
    for (const auto& res : { std::pair<int, int> { 300, 21 }, std::pair<int, int> { 150, 11 } }) {
        for (int flags = 1; flags <= 3; ++flags) {
            const std::string what = std::to_string(flags) + " flags, " + std::to_string(res.first) + " dpi";
            // The band road: straight slanted bands of a hymnal font, each a sixth of the staff
            // height, a sixteenth apart.
            {
                FlagPage f(res.first, res.second);
                const int H = 4 * f.sp;
                const CRect stem(400, 3 * f.sp, 400 + res.first / 100, 11 * f.sp);
                f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
                const int hw = f.sp + f.sp / 3;
                for (int k = 0; k < flags; ++k) {
                    const int top = stem.top + k * (H / 6 + H / 16);
                    for (int r = 0; r < H / 6; ++r)
                        f.page.FillRect(
                            stem.right + r / 2, top + r, stem.right + r / 2 + 2 * hw / 3, top + r + 1);
                }
                f.Run();
                CRect band;
                EXPECT_EQ(f.Recog().CountFlagBands(stem, 1, band, f.params), flags) << what;
                EXPECT_EQ(band.top, stem.top) << what;
            }
            // The net road on the music font's flags: it finds the flag's ink and asks the net;
            // 203 is two flags, 171 none.
            FlagPage f(res.first, res.second);
            const CRect stem = f.DrawUpFlag(0x46 + flags - 1, 400);
            f.Run();
            for (const auto& answer : { std::pair<int, int> { 203, 2 }, std::pair<int, int> { 171, 0 } }) {
                f.nets.answer = answer.first;
                f.nets.calls = 0;
                CRect flag;
                EXPECT_EQ(f.Recog().ReadStemFlags(stem, 1, flag, f.params), answer.second) << what;
                EXPECT_EQ(f.nets.calls, 1) << what;
                EXPECT_LT(flag.top, stem.top + 3 * f.sp) << what;
            }
        }
    }
}

TEST(StemFlags, FlagNetSquareCentresOnTheWholeFlag)
{
    // The square handed to the net is centred on the flag from the stem's end to its tip, not on
    // the traced curves alone, which miss the flag's thick root.
    for (const auto& res : { std::pair<int, int> { 300, 21 }, std::pair<int, int> { 150, 11 } }) {
        FlagPage f(res.first, res.second);
        const CRect stem = f.DrawDownFlag(0x54, 400);
        f.Run();
        f.nets.answer = 202;
        CRect flag;
        ASSERT_EQ(f.Recog().ReadStemFlags(stem, 0, flag, f.params), 1) << res.first << " dpi";
        const int centre = f.nets.asked.y + f.nets.asked.height / 2;
        EXPECT_NEAR(centre, (f.glyphTop + f.glyphBottom) / 2, f.sp / 8 + 1) << res.first << " dpi";
    }
}

// A tuplet bracket's hook drawn in line with an eighth's stem lengthens the stem by bare rows
// above the flag: the net is asked about the same square as for the stem alone, not one centred
// half way up the hook, where the bracket reads as another flag.
TEST(StemFlags, FlagNetSquareStartsWhereTheFlagLeavesTheStem)
{
    for (const auto& res : { std::pair<int, int> { 300, 21 }, std::pair<int, int> { 150, 11 } }) {
        prodigy::TRect asked[2] {};
        for (int hooked = 0; hooked < 2; ++hooked) {
            FlagPage f(res.first, res.second);
            CRect stem = f.DrawUpFlag(0x46, 400);
            stem.right = stem.left + std::max(2, f.sp / 7);
            f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
            if (hooked) {
                const int top = stem.top - 2 * f.sp;
                f.page.FillRect(stem.left, top, stem.right, stem.top);
                f.page.FillRect(stem.left - 3 * f.sp, top, stem.right, top + std::max(2, f.sp / 8));
                stem.top = top;
            }
            f.Run();
            f.nets.answer = 202;
            CRect flag;
            ASSERT_EQ(f.Recog().ReadStemFlags(stem, 1, flag, f.params), 1) << res.first << " dpi";
            asked[hooked] = f.nets.asked;
        }
        EXPECT_NEAR(asked[1].y, asked[0].y, 1) << res.first << " dpi";
        EXPECT_EQ(asked[1].height, asked[0].height) << res.first << " dpi";
    }
}

// A down stem traced on past its end, over a break of a few rows, into a tuplet's number and
// bracket below: the net is asked about the same square as for the stem alone, not one reaching
// down to the number, where the digit reads as more flags.
TEST(StemFlags, FlagNetSquareEndsWhereTheStemBreaksOff)
{
    for (const auto& res : { std::pair<int, int> { 300, 21 }, std::pair<int, int> { 150, 11 } }) {
        prodigy::TRect asked[2] {};
        for (int overrun = 0; overrun < 2; ++overrun) {
            FlagPage f(res.first, res.second);
            CRect stem = f.DrawDownFlag(0x54, 400);
            if (overrun) {
                // Bare rows under the stem, then a digit across its column and a bracket line.
                const int top = stem.bottom + std::max(3, f.sp / 4);
                f.page.FillRect(stem.left - f.sp / 2, top, stem.right + f.sp / 2, top + f.sp);
                f.page.FillRect(stem.right, top + f.sp / 2, stem.right + 3 * f.sp, top + f.sp / 2 + 2);
                stem.bottom = top + f.sp;
            }
            f.Run();
            f.nets.answer = 202;
            CRect flag;
            ASSERT_EQ(f.Recog().ReadStemFlags(stem, 0, flag, f.params), 1) << res.first << " dpi";
            asked[overrun] = f.nets.asked;
        }
        EXPECT_NEAR(asked[1].y, asked[0].y, 1) << res.first << " dpi";
        EXPECT_EQ(asked[1].height, asked[0].height) << res.first << " dpi";
    }
}

// A barline a space right of a quarter's stem is no flag: the net is not asked about it.
TEST(StemFlags, AVerticalStrokeBesideTheStemIsNoFlag)
{
    for (const auto& res : { std::pair<int, int> { 300, 21 }, std::pair<int, int> { 150, 11 } }) {
        FlagPage f(res.first, res.second);
        const CRect stem(400, 7 * f.sp, 400 + res.first / 100, 8 * f.sp + 3 * f.sp + f.sp / 2);
        f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
        const int barline = stem.right + f.sp;
        f.page.FillRect(barline, 8 * f.sp, barline + res.first / 75, 12 * f.sp + 1);
        f.Run();
        f.nets.answer = 202;
        CRect flag;
        EXPECT_EQ(f.Recog().ReadStemFlags(stem, 1, flag, f.params), 0) << res.first << " dpi";
        EXPECT_EQ(f.nets.calls, 0) << res.first << " dpi";
    }
}

// The run-width search takes a window of two spaces (40 rows) when a third of its rows, counted in
// whole rows (13), hold short runs beside the stem. Where they hold fewer than a true third the
// runs must also move away from the stem down the window, as an up-stem's flag does; a stroke
// moving towards the stem is no flag there, while a true third of rows needs no such drift.
TEST(StemFlags, AFlagByRunWidthInAThirdOfTheRows)
{
    const struct
    {
        int rows;
        bool away;
        bool flag;
    } cases[] = {
        { 13, true, true },
        { 13, false, false },
        { 14, false, true },
        { 12, true, false },
    };
    for (const auto& c : cases) {
        FlagPage f(300, 20);
        const CRect stem(400, 20, 403, 120);
        f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
        for (int i = 0; i < c.rows; ++i) {
            const int x = c.away ? 405 + i : 418 - i;
            f.page.FillRect(x, stem.top + 2 * i, x + 6, stem.top + 2 * i + 1);
        }
        f.Run();
        CRect flag;
        EXPECT_EQ(f.Recog().FindFlagByRunWidth(stem, 1, flag, f.params), c.flag)
            << c.rows << (c.away ? " away" : " towards");
    }
}

// Ink the run-width search takes for a flag, no curve traced in it: a flag reaches two spaces and
// more from where it leaves the stem and the net reads it; ink leaving the stem more than a space
// down its bare end and reaching less than a space (a slur's end at a quarter's stem) is none,
// whatever the net reads in it.
TEST(StemFlags, InkReachingLessThanASpaceFromWhereItLeavesTheStemIsNoFlag)
{
    const struct
    {
        int bare; // rows of bare stem above the ink
        int rows; // rows of ink leaving the stem
        int flags;
    } cases[] = {
        { 0, 40, 1 },
        { 22, 38, 1 },
        { 22, 18, 0 },
    };
    for (const auto& c : cases) {
        FlagPage f(300, 20);
        const CRect stem(400, 20, 403, 120);
        f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
        // The ink leaves the stem in its first row, then runs apart from it, drifting away.
        const int top = stem.top + c.bare;
        f.page.FillRect(stem.right, top, stem.right + 8, top + 1);
        for (int i = 1; i < c.rows; ++i)
            f.page.FillRect(stem.right + 2 + i / 3, top + i, stem.right + 8 + i / 3, top + i + 1);
        f.Run();
        f.nets.answer = 202;
        CRect flag;
        EXPECT_EQ(f.Recog().ReadStemFlags(stem, 1, flag, f.params), c.flags) << c.bare << " bare rows";
    }
}

TEST(StemFlags, BandsAndSearchEdges)
{
    const int sp = 21;
    {
        // A band goes on while its rows hold a third of the head width in whole pixels: with heads
        // 28 wide, rows of 9 carry on the 15-pixel rows above them, and the 36 rows make two flags.
        FlagPage f(300, sp);
        const CRect stem(400, 4 * sp, 403, 11 * sp);
        f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
        f.page.FillRect(403, 5 * sp, 403 + 15, 5 * sp + 12);
        f.page.FillRect(403, 5 * sp + 12, 403 + 9, 5 * sp + 36);
        f.Run();
        ASSERT_EQ(f.params.nSolidHeadWidth.nMean, 28);
        CRect band;
        EXPECT_EQ(f.Recog().CountFlagBands(stem, 1, band, f.params), 2);
        EXPECT_EQ(band.top, 5 * sp);
        EXPECT_EQ(band.bottom, 5 * sp + 36);
    }
    {
        // A solid block (a beam) and a band of H/8 rows beside the stem are not flags.
        for (const int rows : { 3 * sp / 2, 84 / 8 }) {
            FlagPage f(300, sp);
            const CRect stem(400, 4 * sp, 403, 11 * sp);
            f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
            f.page.FillRect(403, 5 * sp, 403 + 28, 5 * sp + rows);
            f.Run();
            CRect band;
            EXPECT_EQ(f.Recog().CountFlagBands(stem, 1, band, f.params), 0) << rows << " rows";
        }
    }
    {
        // A stem shorter than two spaces is too short for the run-width search.
        FlagPage f(300, sp);
        const CRect stem(400, 200, 403, 200 + 2 * sp - 1);
        f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
        for (int y = stem.top; y < stem.bottom; y += 2)
            f.page.FillRect(410, y, 415, y + 1);
        f.Run();
        CRect flag;
        EXPECT_FALSE(f.Recog().FindFlagByRunWidth(stem, 1, flag, f.params));
    }
    {
        // A profile with a lone one-row spike traces nothing.
        FlagPage f(300, sp);
        const CRect stem(400, 200, 403, 300);
        f.page.FillRect(stem.left, stem.top, stem.right, stem.bottom);
        f.page.FillRect(403, 250, 420, 251);
        f.Run();
        std::vector<std::int16_t> v(100, 0);
        v[50] = 17;
        CRect flag;
        EXPECT_EQ(f.Recog().FindFlagPeaks(stem, 1, flag, f.params, v.data()), 0);
    }
}

// Three curves traced one by one are three flags whatever the net reads in their square; fewer
// curves leave the count to the net up to one flag more than them (the four read beside two short
// curves are three).
TEST(StemFlags, ThreeTracedCurvesAreThreeFlags)
{
    const int step = 40;
    for (const int curves : { 2, 3 }) {
        FlagPage f(300, 21, 40);
        const CRect stem = f.DrawFlagCurves(curves, step);
        f.Run();
        for (const int answer : { 171, 202, 203, 204, 205 }) {
            f.nets.answer = answer;
            CRect flag;
            const int byNet = answer == 171 ? 0 : answer - 201;
            EXPECT_EQ(f.Recog().ReadStemFlags(stem, 1, flag, f.params),
                curves == 3 ? 3 : std::min(byNet, curves + 1))
                << curves << " curves, net " << answer;
        }
    }
}

TEST(StemFlags, AtMostSixFlagCurvesAreTraced)
{
    // Flags 40 rows apart: the search stops after the sixth curve.
    const struct
    {
        int flags;
        int curves;
    } cases[] = { { 5, 5 }, { 6, 6 }, { 8, 6 } };
    const int step = 40;
    for (const auto& c : cases) {
        FlagPage f(300, 21, 40);
        const CRect stem = f.DrawFlagCurves(c.flags, step);
        f.Run();
        // The net road leaves the cleaned ink profile right of the stem in buffer 4.
        CRect flag;
        f.Recog().ReadStemFlags(stem, 1, flag, f.params);
        const std::vector<std::int16_t> profile(f.buffers[4], f.buffers[4] + stem.Height());
        EXPECT_EQ(f.Recog().FindFlagPeaks(stem, 1, flag, f.params, profile.data()), c.curves) << c.flags;
        EXPECT_LT(flag.bottom, stem.top + c.curves * step + 2) << c.flags;
        EXPECT_GT(flag.bottom, stem.top + (c.curves - 1) * step + 14) << c.flags;
    }
}

} // namespace
} // namespace qm
