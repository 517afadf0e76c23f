// The pedal line test over drawn lines below a staff: hooks, plain ends, a notch joining two
// pieces, and lines that are none.
#include "recognition/locate/pedallinetest.h"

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

constexpr int kPedTop = 100;
constexpr int kPedSpacing = 20;
constexpr int kPedRow = 250; // the line's top row, below the staff's bottom line at 180

// A five-line staff with lines drawn below it; the tolerance is 10 × 2.5 / 5 = 5.
struct PedalPage
{
    PedalPage()
        : page(800, 400)
    {
        page.DrawStaff(20, 780, kPedTop, kPedSpacing, 2);
    }
    // A line two rows thick over [x0, x1).
    void Line(int x0, int x1) { page.FillRect(x0, kPedRow, x1, kPedRow + 2); }
    // A tick two columns wide rising 12 rows from the line at x.
    void Hook(int x) { page.FillRect(x, kPedRow - 12, x + 2, kPedRow + 2); }
    CPedalLineTest& Finish()
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        trace = test::MakeStaffTrace(kPedTop, kPedSpacing, 20, 780);
        located->GetOrCreateStave(0)->Params().trace = &trace;
        test = std::make_unique<CPedalLineTest>(encoded->rle.get(), located->GetStave(0));
        return *test;
    }

    test::TestPage page;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<CLocPage> located;
    TStaffTrace trace {};
    std::unique_ptr<CPedalLineTest> test;
};

const CRect kPedBox(200, kPedRow - 3, 280, kPedRow + 3);

TEST(PedalLineTest, HookedLinesPassAndPlainOnesFail)
{
    // 4 spacings long with hooks at both ends.
    PedalPage hooked;
    hooked.Line(200, 280);
    hooked.Hook(200);
    hooked.Hook(278);
    CPedalLineTest& a = hooked.Finish();
    ASSERT_TRUE(a.Test(kPedBox));
    EXPECT_EQ(a.GetLeftKind(), CPedalLineTest::END_HOOK);
    EXPECT_EQ(a.GetRightKind(), CPedalLineTest::END_HOOK);
    EXPECT_TRUE(a.GetNotches().empty());
    EXPECT_EQ(a.GetLine(), CRect(200, kPedRow - 12, 280, kPedRow + 2));

    // Without hooks the ends score nothing: 0.5.
    PedalPage bare;
    bare.Line(200, 280);
    CPedalLineTest& b = bare.Finish();
    EXPECT_FALSE(b.Test(kPedBox));
    EXPECT_DOUBLE_EQ(b.Score(true), 0.5);

    // Ends that fall away below the line's top row are plain: the score passes, but a line with
    // two plain ends and no notch is no pedal line.
    PedalPage plain;
    plain.Line(200, 280);
    plain.page.FillRect(197, kPedRow + 1, 200, kPedRow + 2);
    plain.page.FillRect(280, kPedRow + 1, 283, kPedRow + 2);
    CPedalLineTest& c = plain.Finish();
    EXPECT_FALSE(c.Test(CRect(197, kPedRow - 3, 283, kPedRow + 3)));
    EXPECT_DOUBLE_EQ(c.Score(true), 1.0);
    EXPECT_EQ(c.GetLeftKind(), CPedalLineTest::END_PLAIN);
    EXPECT_EQ(c.GetRightKind(), CPedalLineTest::END_PLAIN);

    // A hooked line reaching up into the staff is no pedal line.
    PedalPage inside;
    inside.Line(200, 280);
    inside.Hook(200);
    inside.Hook(278);
    EXPECT_FALSE(inside.Finish().Test(CRect(200, 170, 280, kPedRow + 3)));

    // A tick hanging below the line is no hook.
    PedalPage hanging;
    hanging.Line(200, 280);
    hanging.page.FillRect(200, kPedRow, 202, kPedRow + 14);
    hanging.Hook(278);
    EXPECT_FALSE(hanging.Finish().Test(kPedBox));
}

TEST(PedalLineTest, ANotchJoinsTheNextPiece)
{
    PedalPage f;
    f.Line(200, 280);
    f.Hook(200);
    // A stroke rising from the end of the first piece and coming down onto the second.
    for (int k = 0; k <= 6; ++k) {
        f.page.FillRect(280 + k, kPedRow - 2 * k - 1, 281 + k, kPedRow - 2 * k + 2);
        f.page.FillRect(292 - k, kPedRow - 2 * k - 1, 293 - k, kPedRow - 2 * k + 2);
    }
    f.Line(292, 372);
    f.Hook(370);
    CPedalLineTest& test = f.Finish();
    ASSERT_TRUE(test.Test(kPedBox));
    ASSERT_EQ(test.GetNotches().size(), 1u);
    EXPECT_GE(test.GetNotches()[0], 280);
    EXPECT_LE(test.GetNotches()[0], 292);
    EXPECT_LE(test.GetLine().left, 200);
    EXPECT_GE(test.GetLine().right, 372);
}

} // namespace
} // namespace qm
