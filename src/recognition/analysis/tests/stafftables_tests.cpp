// Staff geometry: line and position rows at any index, the nearest position, interpolation.
#include "recognition/analysis/stafftables.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TStaffLineSample Sample(int x, std::initializer_list<int> ys)
{
    TStaffLineSample s {};
    s.nX = x;
    for (int y : ys)
        s.anY[s.nLines++] = y;
    return s;
}

TEST(StaffGeometry, LinesAndPositionsRepeatTheStaffOutsideIt)
{
    const TStaffLineSample s = Sample(0, { 100, 110, 120, 130, 140 });
    struct Case
    {
        int index;
        int lineY;
    };
    for (const Case& c : { Case { 0, 100 }, Case { 4, 140 }, Case { -1, 90 }, Case { -4, 60 },
             Case { -5, 50 }, Case { 5, 150 }, Case { 8, 180 }, Case { 9, 190 } })
        EXPECT_EQ(s.GetLineY(c.index), c.lineY) << c.index;
    struct PositionCase
    {
        int p;
        int y;
    };
    for (const PositionCase& c : { PositionCase { 1, 105 }, PositionCase { -1, 95 }, PositionCase { -2, 90 },
             PositionCase { 8, 140 }, PositionCase { 9, 145 } })
        EXPECT_EQ(s.GetPositionY(c.p), c.y) << c.p;
    struct NearestCase
    {
        int y;
        int p;
    };
    for (const NearestCase& c : { NearestCase { 104, 1 }, NearestCase { 96, -1 }, NearestCase { 100, 0 },
             NearestCase { 141, 8 }, NearestCase { 60, -8 }, NearestCase { 300, 40 } })
        EXPECT_EQ(s.GetNearestPosition(c.y), c.p) << c.y;
}

TEST(StaffGeometry, DegenerateSamples)
{
    // One line answers its row for every index and position.
    const TStaffLineSample one = Sample(0, { 77 });
    for (int k : { -3, 0, 2, 9 }) {
        EXPECT_EQ(one.GetLineY(k), 77);
        EXPECT_EQ(one.GetPositionY(k), 77);
    }
    // Coinciding first lines: position 0 for every row.
    const TStaffLineSample flat = Sample(0, { 50, 50, 60 });
    EXPECT_EQ(flat.GetNearestPosition(10), 0);
    EXPECT_EQ(flat.GetNearestPosition(99), 0);
    // A tie goes to the lower position.
    EXPECT_EQ(Sample(0, { 100, 120 }).GetNearestPosition(105), 0);
    // Line counts outside 1 .. 12 do not read outside the sample.
    TStaffLineSample bad = Sample(0, { 10, 20, 30 });
    bad.nLines = 400;
    EXPECT_EQ(bad.GetLineY(2), 30);
    bad.nLines = -3;
    EXPECT_EQ(bad.GetLineY(5), 10);
}

TStaffTrace Trace(std::initializer_list<TStaffLineSample> samples)
{
    TStaffTrace t {};
    for (const TStaffLineSample& s : samples)
        t.aSample[t.nSamples++] = s;
    t.nFirstX = t.aSample[0].nX;
    t.nLastX = t.aSample[t.nSamples - 1].nX;
    return t;
}

TEST(StaffGeometry, InterpolationBetweenSamples)
{
    const TStaffTrace t = Trace({ Sample(100, { 10, 20 }), Sample(200, { 30, 40 }), Sample(200, { 90, 99 }),
        Sample(400, { 50, 60 }) });
    TStaffLineSample s {};
    s.nX = 50;
    EXPECT_EQ(InterpolateStaffLines(s, t), 0);
    EXPECT_EQ(s.nX, 100); // a copy of sample 0, its column included
    EXPECT_EQ(s.anY[1], 20);
    s.nX = 900;
    EXPECT_EQ(InterpolateStaffLines(s, t), 0);
    EXPECT_EQ(s.nX, 400);
    s.nX = 150;
    EXPECT_EQ(InterpolateStaffLines(s, t), 1);
    EXPECT_EQ(s.nX, 150);
    EXPECT_EQ(s.nLines, 2);
    EXPECT_EQ(s.anY[0], 20);
    EXPECT_EQ(s.anY[1], 30);
    // Samples 1 and 2 share a column: between them the earlier one's rows hold.
    s.nX = 300;
    EXPECT_EQ(InterpolateStaffLines(s, t), 1);
    EXPECT_EQ(s.anY[0], 70); // between (200, 90) and (400, 50)

    // Past the last sample but inside the staff, the last two samples share a column: the earlier
    // one's rows are used unchanged.
    TStaffTrace shared = Trace({ Sample(100, { 10, 20 }), Sample(200, { 30, 40 }), Sample(200, { 90, 99 }) });
    shared.nLastX = 400;
    s.nX = 300;
    EXPECT_EQ(InterpolateStaffLines(s, shared), 1);
    EXPECT_EQ(s.nX, 300);
    EXPECT_EQ(s.anY[0], 30);
    EXPECT_EQ(s.anY[1], 40);

    // The line count and the extra extent come from the earlier sample; a sample without lines
    // still interpolates, writing no row.
    TStaffTrace tagged = Trace({ Sample(100, { 10, 20, 30 }), Sample(200, { 30, 40 }) });
    tagged.aSample[0].nTag = 7;
    s = TStaffLineSample {};
    s.nX = 150;
    EXPECT_EQ(InterpolateStaffLines(s, tagged), 1);
    EXPECT_EQ(s.nLines, 3);
    EXPECT_EQ(s.nTag, 7);
    EXPECT_EQ(s.anY[1], 30);
    tagged.aSample[0].nLines = 0;
    s.anY[0] = -1;
    EXPECT_EQ(InterpolateStaffLines(s, tagged), 1);
    EXPECT_EQ(s.nLines, 0);
    EXPECT_EQ(s.anY[0], -1);

    // A single sample answers its rows everywhere inside the staff.
    TStaffTrace single = Trace({ Sample(100, { 5, 15 }) });
    single.nLastX = 500;
    s.nX = 300;
    EXPECT_EQ(InterpolateStaffLines(s, single), 1);
    EXPECT_EQ(s.anY[0], 5);
    EXPECT_EQ(s.anY[1], 15);

    // The current staff of a table reached through its pointer slot.
    auto table = std::make_unique<TStaffParamTable>();
    table->aStaff[3] = t;
    table->nStaves = 4;
    ASSERT_TRUE(table->SetCurrent(3));
    TStaffParamTable* slot = table.get();
    s.nX = 150;
    EXPECT_EQ(InterpolateCurrentStaff(&slot, s), 1);
    EXPECT_EQ(s.anY[0], 20);
    slot = nullptr;
    EXPECT_EQ(InterpolateCurrentStaff(&slot, s), 0);
    EXPECT_FALSE(table->SetCurrent(36));
}

} // namespace
} // namespace qm
