// The image test of the one-bar repeat sign: the staff and box gates, the score's thresholds and
// a drawn sign against shapes that are none.
#include "recognition/locate/measurerepeattest.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/tests/loctestutil.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

constexpr int kRepTop = 100;
constexpr int kRepSpacing = 20;

// A five-line staff (lines 2 pixels thick, the top one at row 100) with shapes drawn between its
// lines 1 and 3.
struct RepeatPage
{
    RepeatPage()
        : page(800, 300)
    {
        page.DrawStaff(20, 780, kRepTop, kRepSpacing, 2);
    }
    // The sign: a slash rising from line 3 to line 1 with a dot on each side.
    void DrawSign(int x)
    {
        const int y1 = kRepTop + kRepSpacing;
        const int y3 = kRepTop + 3 * kRepSpacing;
        for (int y = y1; y <= y3; ++y) {
            const int from = x + (y3 - y) * 26 / (y3 - y1) + 6;
            page.FillRect(from, y, from + 9, y + 1);
        }
        page.FillEllipse(x + 6, y1 + 8, 8, 8);
        page.FillEllipse(x + 35, y3 - 7, 8, 8);
    }
    void Finish(int lines = 5)
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        table = std::make_unique<TStaffParamTable>();
        table->nStaves = 1;
        table->aStaff[0] = test::MakeStaffTrace(kRepTop, kRepSpacing, 20, 780);
        for (int s = 0; s < table->aStaff[0].nSamples; ++s) {
            table->aStaff[0].aSample[s].nLines = lines;
            for (int k = 5; k < lines; ++k)
                table->aStaff[0].aSample[s].anY[k] = kRepTop + k * kRepSpacing;
        }
        test.Setup(encoded->rle.get(), table.get(), &encoded->info);
    }

    test::TestPage page;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<TStaffParamTable> table;
    CMeasureRepeatTest test;
};

TEST(MeasureRepeatTest, ScoresPassAtTheirThresholds)
{
    const struct
    {
        double score;
        bool passes;
        bool uncertain;
    } cases[] = { { 0.6199, false, false }, { 0.62, true, true }, { 0.8099, true, true },
        { 0.81, true, false }, { 1.0, true, false } };
    for (const auto& c : cases) {
        bool uncertain = false;
        EXPECT_EQ(CMeasureRepeatTest::Accept(c.score, uncertain), c.passes) << c.score;
        if (c.passes) {
            EXPECT_EQ(uncertain, c.uncertain) << c.score;
        }
    }
}

TEST(MeasureRepeatTest, StaffAndBoxGates)
{
    const CRect box(395, 118, 445, 162);
    for (int lines : { 4, 6 }) {
        RepeatPage f;
        f.DrawSign(400);
        f.Finish(lines);
        EXPECT_FALSE(f.test.Test(0, box)) << lines;
    }
    RepeatPage f;
    f.DrawSign(400);
    f.Finish();
    // c = 0.15 × 40 = 6 rows above line 1 or below line 3 at most.
    EXPECT_FALSE(f.test.Test(0, CRect(395, 113, 445, 162)));
    EXPECT_FALSE(f.test.Test(0, CRect(395, 118, 445, 167)));
    EXPECT_FALSE(f.test.Test(1, box)); // no such staff
    CMeasureRepeatTest unset;
    EXPECT_FALSE(unset.Test(0, box));
}

TEST(MeasureRepeatTest, DrawnSignPassesAndOtherShapesFail)
{
    RepeatPage f;
    f.DrawSign(400);
    f.Finish();
    ASSERT_TRUE(f.test.Test(0, CRect(398, 118, 445, 162)));
    EXPECT_FALSE(f.test.IsUncertain());
    // The box is cut to the sign's rows between the lines.
    const CRect& refined = f.test.GetBox();
    EXPECT_GT(refined.top, 120);
    EXPECT_LT(refined.bottom, 160);
    EXPECT_LE(refined.left, 402);
    EXPECT_GE(refined.right, 440);

    struct Shape
    {
        const char* name;
        void (*draw)(test::TestPage&);
    };
    const Shape shapes[] = {
        { "solid block", [](test::TestPage& p) { p.FillRect(400, 120, 440, 160); } },
        { "vertical bar", [](test::TestPage& p) { p.FillRect(415, 110, 423, 170); } },
        { "two heads",
            [](test::TestPage& p) {
                p.FillEllipse(412, 130, 22, 16);
                p.FillEllipse(428, 150, 22, 16);
            } },
    };
    for (const Shape& s : shapes) {
        RepeatPage g;
        s.draw(g.page);
        g.Finish();
        EXPECT_FALSE(g.test.Test(0, CRect(398, 118, 445, 162))) << s.name;
    }
}

} // namespace
} // namespace qm
