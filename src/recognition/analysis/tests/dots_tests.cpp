// Dots and round blobs: the size, aspect and coverage edges of a grown dot, when the dot net is
// asked, and round blobs traced by their outline.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/tests/loctestutil.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

// A dot net that answers every question with one class and counts the questions.
class ScriptedDotNet : public prodigy::Prodigy
{
public:
    prodigy::SymbolData ClassifyDot(const prodigy::TRect& rect) override
    {
        ++calls;
        last = rect;
        prodigy::SymbolData result;
        result.code = answer;
        return result;
    }
    int answer = 15;
    int calls = 0;
    prodigy::TRect last;
};

// A 700 x 700 page with a staff along its bottom (for the first pass) and the shapes the test
// draws; stave parameters of the given spacing with line thickness 10 (smallest dot 4).
struct DotPage
{
    explicit DotPage(int spacing)
        : page(700, 700)
        , trace(test::MakeStaffTrace(600, spacing, 20, 680))
    {
        page.DrawStaff(20, 680, 600, 12, 2);
    }
    void Run()
    {
        run = test::RunFirstPass(page, 300);
        run->Page().m_locPage.SetNets(&nets);
        params.Setup(&trace, &run->Page().m_bitmapInfo, 12, 13, 3);
    }
    CRecogPage& Recog() { return run->Page(); }
    TRectXYWH Grow(int left, int top, int width, const TRectXYWH& search)
    {
        return Recog().GrowDot(left, left + width - 1, top, search, nullptr, 0, params);
    }

    test::TestPage page;
    TStaffTrace trace;
    TLocStaveParams params;
    ScriptedDotNet nets;
    std::unique_ptr<test::FirstPassRun> run;
};

const TRectXYWH kWholePage { 0, 0, 700, 700 };

TEST(Dots, AspectSizeAndCoverageEdges)
{
    const struct
    {
        const char* name;
        int spacing;
        int width;
        int height;
        int holes; // pixels cleared inside a 25 x 40 blob
        bool accepted;
        int netCalls;
    } cases[] = {
        { "square", 12, 8, 8, 0, true, 0 },
        { "aspect 600", 310, 120, 200, 0, true, 0 },
        { "aspect 599", 310, 121, 202, 0, false, 0 },
        { "smaller than the smallest", 12, 3, 3, 0, false, 0 },
        { "larger than two thirds of a space", 12, 9, 9, 0, false, 0 },
        { "coverage 750", 60, 25, 40, 250, true, 0 },
        { "coverage 749", 60, 25, 40, 251, false, 1 },
    };
    for (const auto& c : cases) {
        DotPage f(c.spacing);
        const int left = 300;
        const int top = 300;
        f.page.FillRect(left, top, left + c.width, top + c.height);
        if (c.holes) {
            f.page.FillRect(left + 5, top + 5, left + 15, top + 30, false); // 250 pixels
            if (c.holes > 250)
                f.page.Set(left + 15, top + 5, false);
        }
        f.Run();
        f.nets.answer = 0;
        const TRectXYWH dot = f.Grow(left, top, c.width, kWholePage);
        EXPECT_EQ(dot.width > 0, c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(dot.x, left) << c.name;
            EXPECT_EQ(dot.y, top) << c.name;
            EXPECT_EQ(dot.width, c.width) << c.name;
            EXPECT_EQ(dot.height, c.height) << c.name;
        }
        EXPECT_EQ(f.nets.calls, c.netCalls) << c.name;
    }
}

TEST(Dots, OpenBlobsAndTheDotNet)
{
    DotPage f(12);
    f.page.FillRect(100, 100, 107, 107); // a round dot
    f.page.FillRect(200, 100, 207, 107);
    f.page.FillRect(200, 107, 201, 140); // with a tail down: open below
    f.page.FillRect(300, 20, 310, 21); // a seed run wider than two thirds of a space
    f.page.FillRect(303, 21, 307, 25);
    f.Run();

    // Open in both directions (the search rectangle is the blob's own rows): rejected, no net.
    EXPECT_EQ(f.Grow(100, 100, 7, TRectXYWH { 90, 100, 30, 7 }).width, 0);
    EXPECT_EQ(f.nets.calls, 0);
    // Open one way: the net decides on a square of the staff height centred on the blob.
    f.nets.answer = 15;
    const TRectXYWH open = f.Grow(100, 100, 7, TRectXYWH { 90, 100, 30, 20 });
    EXPECT_EQ(open.width, 7);
    EXPECT_EQ(f.nets.calls, 1);
    EXPECT_EQ(f.nets.last.width, 48);
    EXPECT_EQ(f.nets.last.x, 100 + 3 - 24);
    f.nets.answer = 0;
    EXPECT_EQ(f.Grow(100, 100, 7, TRectXYWH { 90, 100, 30, 20 }).width, 0);
    // Grown past the space limit by its tail: too high, rejected without the net.
    f.nets.calls = 0;
    f.nets.answer = 15;
    EXPECT_EQ(f.Grow(200, 100, 7, kWholePage).width, 0);
    EXPECT_EQ(f.nets.calls, 0);
    // The wide seed is never grown.
    EXPECT_EQ(f.Grow(300, 20, 10, kWholePage).width, 0);

    const struct
    {
        TRectXYWH rect;
        int side;
        bool dot;
    } at[] = { { { 100, 100, 7, 7 }, 0, false }, { { 100, 100, 7, 7 }, -3, false },
        { { 100, 100, 7, 7 }, 9, true }, { { 2, 100, 7, 7 }, 12, false }, { { 695, 695, 5, 5 }, 12, false } };
    for (const auto& c : at)
        EXPECT_EQ(f.Recog().IsDotAt(c.rect, c.side), c.dot) << c.rect.x << " side " << c.side;
}

TEST(Dots, FindDotInRectSkipsTakenRectangles)
{
    DotPage f(12);
    f.page.FillRect(100, 100, 112, 110); // a note head
    f.page.FillRect(120, 103, 126, 109); // its dot
    f.Run();
    const TRectXYWH head { 100, 100, 12, 10 };
    // The search starts on the middle row and walks the runs from the left: the head is too wide.
    TRectXYWH dot = f.Recog().FindDotInRect(TRectXYWH { 95, 95, 40, 20 }, &head, 1, f.params);
    EXPECT_EQ(dot.x, 120);
    EXPECT_EQ(dot.y, 103);
    EXPECT_EQ(dot.width, 6);
    EXPECT_EQ(dot.height, 6);
    const TRectXYWH taken[] = { head, { 118, 100, 10, 10 } };
    dot = f.Recog().FindDotInRect(TRectXYWH { 95, 95, 40, 20 }, taken, 2, f.params);
    EXPECT_EQ(dot.width, 0);
    // Clipped to the page first.
    dot = f.Recog().FindDotInRect(TRectXYWH { -50, 95, 200, 20 }, &head, 1, f.params);
    EXPECT_EQ(dot.x, 120);
}

TEST(Dots, FindDotInRectVisitsTheRowBelowTheMiddleFirst)
{
    // Rows from the middle (105) a smallest dot (4) apart: 105, 109, 101, ... A dot on row 101
    // further left and one on row 109: the lower one is met first.
    DotPage f(12);
    f.page.FillRect(100, 98, 106, 104);
    f.page.FillRect(120, 107, 126, 113);
    f.Run();
    const TRectXYWH dot = f.Recog().FindDotInRect(TRectXYWH { 95, 95, 40, 21 }, nullptr, 0, f.params);
    EXPECT_EQ(dot.x, 120);
    EXPECT_EQ(dot.y, 107);
}

TEST(Dots, DotColumnBesideARest)
{
    // Staff lines at 600, 612, ... (2 thick); dots of 4 to 8. A rest's block left of each box.
    const struct
    {
        const char* name;
        CRect shape; // drawn right of the rest at 300 .. 310
        int netAnswer;
        bool found;
    } cases[] = {
        { "a dot in a space", CRect(313, 615, 319, 621), 15, true },
        { "a dot on a line", CRect(313, 609, 319, 615), 15, true },
        { "a dot the net rejects", CRect(313, 615, 319, 621), 0, false },
        { "a blob joined to the rest", CRect(310, 615, 316, 621), 15, false },
        { "a stem", CRect(313, 590, 315, 640), 15, false },
        { "a head wider than a dot", CRect(313, 614, 324, 622), 15, false },
        { "staff lines alone", CRect(), 15, false },
    };
    for (const auto& c : cases) {
        DotPage f(12);
        f.page.FillRect(300, 604, 310, 640);
        if (!c.shape.IsRectEmpty())
            f.page.FillRect(c.shape.left, c.shape.top, c.shape.right, c.shape.bottom);
        f.Run();
        f.nets.answer = c.netAnswer;
        const TRectXYWH dot = f.Recog().FindDotColumn(TRectXYWH { 310, 600, 18, 40 }, f.params);
        EXPECT_EQ(dot.width > 0 && dot.height > 0, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(dot.x, c.shape.left) << c.name;
            EXPECT_EQ(dot.y, c.shape.top) << c.name;
            EXPECT_EQ(dot.width, c.shape.Width()) << c.name;
            EXPECT_EQ(dot.height, c.shape.Height()) << c.name;
        }
    }
}

TEST(Dots, RoundBlobsByTheirOutline)
{
    DotPage f(12);
    // A disc of radius 5, a square, a square notched from the top, a long bar and a stem's piece.
    for (int y = -5; y <= 5; ++y)
        for (int x = -5; x <= 5; ++x)
            if (x * x + y * y <= 27)
                f.page.Set(100 + x, 100 + y);
    f.page.FillRect(200, 95, 210, 105);
    f.page.FillRect(300, 95, 310, 105);
    f.page.FillRect(303, 95, 307, 99, false);
    f.page.FillRect(400, 98, 440, 102);
    // A stem's piece between a staff line above and a head below: 4 wide, 9 high.
    f.page.FillRect(480, 92, 520, 95);
    f.page.FillRect(500, 95, 504, 104);
    f.page.FillRect(490, 104, 520, 113);
    f.Run();
    std::vector<std::int16_t> profile(100);
    std::vector<std::int16_t> outline(200);
    const struct
    {
        int left;
        bool found;
    } cases[] = { { 90, true }, { 190, true }, { 290, false }, { 390, false }, { 490, false } };
    for (const auto& c : cases) {
        TShortRect out {};
        const TShortRect box { std::int16_t(c.left), 85, std::int16_t(c.left + 30), 115 };
        EXPECT_EQ(f.Recog().FindRoundBlob(box, profile.data(), outline.data(), 3, 14, 0, out) != 0, c.found)
            << c.left;
        if (c.found) {
            EXPECT_GE(out.right - out.left, 9) << c.left;
            EXPECT_LE(out.right - out.left, 11) << c.left;
            EXPECT_GE(out.bottom - out.top, 9) << c.left;
        }
    }
    // A bottom margin the blob reaches into.
    TShortRect out {};
    EXPECT_EQ(f.Recog().FindRoundBlob(
                  TShortRect { 90, 85, 120, 110 }, profile.data(), outline.data(), 3, 14, 6, out),
        0);
}

TEST(Dots, ARoundDotEndingInSinglePixelRowsIsRound)
{
    // A dot 9 pixels across and 9 high whose top and bottom rows are a pixel wide, as a small dot
    // falls on the pixel grid: with a smallest run of 4 those rows are not followed, yet the dot is
    // as high as wide. The same rows cut to 5 pixels across make a blob wider than high.
    const char* const rows[] = {
        "....#....",
        "..#####..",
        ".#######.",
        ".#######.",
        "#########",
        ".#######.",
        ".#######.",
        "..#####..",
        "....#....",
    };
    DotPage f(12);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            if (rows[y][x] == '#') {
                f.page.Set(100 + x, 96 + y);
                if (y >= 2 && y <= 6)
                    f.page.Set(200 + x, 96 + y);
            }
    f.Run();
    std::vector<std::int16_t> profile(100);
    std::vector<std::int16_t> outline(200);
    for (const auto& [left, found] : { std::pair { 90, true }, std::pair { 190, false } }) {
        TShortRect out {};
        const TShortRect box { std::int16_t(left), 85, std::int16_t(left + 30), 115 };
        EXPECT_EQ(f.Recog().FindRoundBlob(box, profile.data(), outline.data(), 4, 14, 0, out) != 0, found)
            << left;
        if (found) {
            EXPECT_EQ(out.left, 100);
        }
    }
}

TEST(Dots, StaccatoDotsAboveAndBelowANote)
{
    // A note area (head and stem) at 300 dpi with line thickness 15: bands of 23 rows, dots of 4 to 11.
    const struct
    {
        int dotTop; // -1: none
        int dotSize;
        int bits;
    } cases[] = { { 205, 8, 2048 }, { 82, 8, 1024 }, { -1, 0, 0 }, { 205, 13, 0 }, { 205, 3, 0 } };
    for (const auto& c : cases) {
        DotPage f(21);
        f.page.FillRect(100, 180, 124, 198); // the head
        f.page.FillRect(122, 100, 125, 190); // the stem
        if (c.dotTop >= 0)
            f.page.FillRect(108, c.dotTop, 108 + c.dotSize, c.dotTop + c.dotSize);
        f.Run();
        TShortRect box;
        box.Set(100, 100, 125, 198);
        CRect above;
        CRect below;
        EXPECT_EQ(f.Recog().FindDotMarks(box, 15, nullptr, above, below), c.bits)
            << c.dotTop << " " << c.dotSize;
        if (c.bits == 2048) {
            EXPECT_EQ(below, CRect(108, c.dotTop, 108 + c.dotSize, c.dotTop + c.dotSize));
        }
        if (c.bits == 1024) {
            EXPECT_EQ(above, CRect(108, c.dotTop, 108 + c.dotSize, c.dotTop + c.dotSize));
        }
    }
}

} // namespace
} // namespace qm
