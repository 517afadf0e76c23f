// The runs of the staff lines: a clean line, a break bridged by a thin run nearby (the upper one
// on a tie), a line under a thick symbol, and samples beyond the page.
#include "recognition/locate/stafflineruns.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

// One staff (lines 2 rows thick from row 100, spacing 20) on a 400-pixel-wide page; t = 10.
struct LineRunsPage
{
    LineRunsPage()
        : page(400, 300)
    {
        page.DrawStaff(0, 399, 100, 20, 2);
    }
    const CStaffLineRuns& Build(int lastX = 399)
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        trace = test::MakeStaffTrace(100, 20, 0, lastX);
        located->GetOrCreateStave(0)->Params().trace = &trace;
        runs = std::make_unique<CStaffLineRuns>(located.get());
        runs->BuildRuns(*encoded->rle);
        return *runs;
    }
    // The run of line j at column x, or a zero box.
    TRectXYWH At(int j, int x) const
    {
        for (const TRectXYWH& r : runs->GetRuns(0, j))
            if (r.x == x)
                return r;
        return TRectXYWH { 0, 0, 0, 0 };
    }

    test::TestPage page;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<CLocPage> located;
    TStaffTrace trace {};
    std::unique_ptr<CStaffLineRuns> runs;
};

bool SameRun(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(StaffLineRuns, LinesBreaksAndThickSymbols)
{
    LineRunsPage f;
    // A break at column 50 with a thin run 3 rows below; at column 60 thin runs 3 rows above and
    // below; at column 80 the nearest run 7 rows away (d = max(2, 20 / 3) = 6).
    f.page.FillRect(50, 100, 51, 102, false);
    f.page.Set(50, 104);
    f.page.FillRect(60, 100, 61, 102, false);
    f.page.Set(60, 97);
    f.page.Set(60, 104);
    f.page.FillRect(80, 100, 81, 102, false);
    f.page.Set(80, 108);
    // A symbol 31 rows tall over line 1 at column 70.
    f.page.FillRect(70, 105, 71, 136);
    const CStaffLineRuns& runs = f.Build();
    ASSERT_EQ(runs.GetStaveCount(), 1);
    ASSERT_EQ(runs.GetLineCount(0), 5);
    EXPECT_TRUE(SameRun(f.At(0, 10), TRectXYWH { 10, 100, 1, 2 }));
    EXPECT_TRUE(SameRun(f.At(4, 398), TRectXYWH { 398, 180, 1, 2 }));
    EXPECT_TRUE(SameRun(f.At(0, 50), TRectXYWH { 50, 104, 1, 1 }));
    EXPECT_TRUE(SameRun(f.At(0, 60), TRectXYWH { 60, 97, 1, 1 }));
    EXPECT_EQ(f.At(0, 80).height, 0);
    EXPECT_EQ(f.At(1, 70).height, 0);
    EXPECT_EQ(runs.GetRuns(0, 1).size(), 398u);
    EXPECT_EQ(runs.GetRuns(0, 0).size(), 398u);
}

TEST(StaffLineRuns, SamplesBeyondThePageAndSlopes)
{
    // A trace running past the page's width: the runs stop at the page's last inked column.
    LineRunsPage f;
    const CStaffLineRuns& runs = f.Build(1000);
    EXPECT_EQ(runs.GetRuns(0, 2).size(), 399u);
    EXPECT_EQ(runs.GetRuns(0, 2).back().x, 398);
    // A level segment keeps its row; a rising one follows
    // e = y0 + (k - x0) × (dy + 1) / (x1 - x0 + 1).
    test::TestPage page(200, 200);
    page.FillRect(0, 50, 99, 52);
    for (int k = 99; k < 199; ++k) {
        const int y = 50 + (k - 99) * 11 / 101;
        page.FillRect(k, y, k + 1, y + 2);
    }
    test::EncodedPage encoded(page);
    std::vector<TRectXYWH> out;
    CStaffLineRuns::TraceLine(*encoded.rle, { CPoint(0, 50), CPoint(99, 50), CPoint(199, 60) }, 10, out);
    ASSERT_EQ(out.size(), 199u);
    EXPECT_EQ(out[98].y, 50);
    EXPECT_EQ(out[150].y, 55);
    EXPECT_EQ(out[198].y, 60);
}

} // namespace
} // namespace qm
