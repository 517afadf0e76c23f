// Stave parameters: set-up from a trace, running means, work buffers and staff positions.
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/tests/loctestutil.h"

#include "recognition/analysis/rleimage.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qm {
namespace {

TEST(LocStaveParams, StaffPositionOfRowsAroundAFiveLineStaff)
{
    // Lines at 100 .. 140, spacing 10 (f = 5).
    const TStaffTrace trace = test::MakeStaffTrace(100, 10);
    TLocStaveParams params;
    params.Clear();
    params.Setup(&trace, nullptr, 12, 13, 3);
    struct Case
    {
        int y;
        int position;
    };
    const Case cases[] = { { 100, 136 }, { 104, 135 }, { 140, 128 }, { 147, 127 }, { 150, 126 }, { 155, 125 },
        { 90, 138 }, { 85, 139 }, { 120, 132 }, { 125, 131 }, { 95, 137 },
        // Above the staff a position reaches half a space each way, as below it: a pixel off its
        // own height keeps it.
        { 91, 138 }, { 89, 138 }, { 93, 137 }, { 92, 138 }, { 87, 139 }, { 153, 125 },
        // The middle of the space below the bottom line, and rows just above and below it.
        { 145, 127 }, { 143, 127 }, { 142, 128 }, { 146, 127 } };
    for (const Case& c : cases)
        EXPECT_EQ(params.GetStaffPosition(CRect(400, c.y, 402, c.y)), c.position) << "y " << c.y;
    // Lines 20.75 apart, whose trace spacing is the whole 20: heads engraved far above and below
    // the staff keep their positions (the trace's spacing alone read 112 for the last one).
    TStaffTrace wide = test::MakeStaffTrace(100, 20);
    for (TStaffLineSample& sample : wide.aSample)
        for (int k = 0; k < 5; ++k)
            sample.anY[k] = 100 + (k * 83 + 2) / 4;
    params.Setup(&wide, nullptr, 12, 13, 3);
    const Case wideCases[]
        = { { 7, 145 }, { 6, 145 }, { 80, 138 }, { 183, 128 }, { 338, 113 }, { 339, 113 } };
    for (const Case& c : wideCases)
        EXPECT_EQ(params.GetStaffPosition(CRect(400, c.y, 402, c.y)), c.position) << "y " << c.y;
    // A slanted staff: positions follow the lines at the rectangle's centre column.
    const TStaffTrace slanted = test::MakeStaffTrace(100, 10, 0, 1000, 2, 20);
    params.Setup(&slanted, nullptr, 12, 13, 3);
    EXPECT_EQ(params.GetStaffPosition(CRect(1000, 160, 1000, 160)), 128);
    EXPECT_EQ(params.GetStaffPosition(CRect(500, 150, 500, 150)), 128);
    EXPECT_NEAR(params.slope, 0.02, 1e-12);
}

TEST(LocStaveParams, SetupSeedsTheMeansAndRefusesUnusableTraces)
{
    TStaffTrace trace = test::MakeStaffTrace(100, 10);
    TBilevelBitmapInfo page;
    page.SetSize(800, 600);
    TLocStaveParams params;
    params.Clear();
    params.Setup(&trace, &page, 12, 13, 3);
    EXPECT_EQ(params.valid, 1);
    EXPECT_EQ(params.staffHeight, 40);
    // N = 5, h = 40: k = 45 / 10 = 4, f = (3 × 4 + 2) / 5 = 2, g = 44 / 8 = 5, seed (5 + 2 + 2) / 2 = 4.
    EXPECT_EQ(params.beamThickness.nMean, 4);
    EXPECT_EQ(params.nSolidHeadWidth.nMean, 12);
    EXPECT_EQ(params.nHollowHeadWidth.nMean, 13);
    EXPECT_EQ(params.lineProfile, 3);
    EXPECT_EQ(params.GetStartPoint(), CPoint(0, 100));

    // One sample: refused after the means are seeded, the slope left at 0.
    TStaffTrace one = test::MakeStaffTrace(100, 10, 0, 1000, 1);
    TLocStaveParams single;
    single.Clear();
    single.slope = 9.0;
    EXPECT_THROW(single.Setup(&one, &page, 12, 13, 3), CLocExc_BadStaveParamsCut);
    EXPECT_EQ(single.valid, 1);
    EXPECT_EQ(single.staffHeight, 40);
    EXPECT_EQ(single.nSolidHeadWidth.nMean, 12);
    EXPECT_EQ(single.nHollowHeadWidth.nMean, 13);
    EXPECT_EQ(single.beamThickness.nMean, 4);
    EXPECT_EQ(single.slope, 0.0);
    EXPECT_THROW(single.GetStartPoint(), CLocExc_BadStaveParamsCut);

    // A spacing below 2 or a zero staff height would divide by zero in every position query.
    struct Bad
    {
        int spacing;
        int top;
        int lineGap;
    };
    for (const Bad& bad : { Bad { 1, 100, 10 }, Bad { 0, 100, 10 }, Bad { 10, 100, 0 } }) {
        TStaffTrace t = test::MakeStaffTrace(bad.top, bad.lineGap);
        t.nSpacing = bad.spacing;
        TLocStaveParams p;
        p.Clear();
        EXPECT_THROW(p.Setup(&t, &page, 12, 13, 3), CLocExc_BadStaveParams);
        EXPECT_EQ(p.valid, 0);
    }
}

// Staves of three lines or fewer take the sample's margin at both ends of the staff height, and
// staves of fewer than three lines seed the beam thickness from the spacing; a trace without
// samples takes four filled heads as its height and is refused after seeding.
TEST(LocStaveParams, SetupOfFewLineStavesAndOfATraceWithoutSamples)
{
    struct Case
    {
        const char* name;
        int lines;
        int margin;
        int samples;
        int profile;
        int staffHeight;
        int beamSeed;
        bool refused;
    };
    const Case cases[] = {
        // h = 0 + 2 x 10; f = (3 x max(6, 4) + 2) / 5 = 4, g = 11 / 2 = 5: (5 + 4 + 2) / 2.
        { "one line", 1, 10, 2, 6, 20, 5, false },
        // h = 20 + 2 x 4; k = 31 / 6 = 5, f = 17 / 5 = 3, g = 30 / 4 = 7: (7 + 3 + 2) / 2.
        { "three lines", 3, 4, 2, 3, 28, 6, false },
        // h = 4 x 12; no sample lines: f = (3 x 4 + 2) / 5 = 2, g = 5: (5 + 2 + 2) / 2.
        { "no samples", 5, 0, 0, 3, 48, 4, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStaffTrace trace = test::MakeStaffTrace(100, 10, 0, 1000, c.samples);
        for (int k = 0; k < c.samples; ++k) {
            trace.aSample[k].nLines = c.lines;
            trace.aSample[k].nTag = c.margin;
        }
        TLocStaveParams params;
        params.Clear();
        if (c.refused)
            EXPECT_THROW(params.Setup(&trace, nullptr, 12, 13, c.profile), CLocExc_BadStaveParamsCut);
        else
            params.Setup(&trace, nullptr, 12, 13, c.profile);
        EXPECT_EQ(params.valid, 1);
        EXPECT_EQ(params.staffHeight, c.staffHeight);
        EXPECT_EQ(params.beamThickness.nMean, c.beamSeed);
        EXPECT_EQ(params.lineProfile, c.refused ? 0 : c.profile);
    }
}

TEST(LocStaveParams, RunningMeans)
{
    TLocStaveParams params;
    params.Clear();
    params.nSolidHeadWidth.Seed(12);
    params.AddFilledHeadWidth(10);
    params.AddFilledHeadWidth(13);
    EXPECT_EQ(params.nSolidHeadWidth.nMean, 12); // (3 / 2 + 35) / 3
    struct Case
    {
        int t, n;
        int mean, weight;
    };
    // Seed 6 (weight 1); then one sample each.
    const Case cases[]
        = { { 10, 4, 6, 1 }, { 10, 5, 6, 1 }, { 10, 1, 9, 4 }, { 10, 3, 8, 2 }, { 10, -1, 9, 6 } };
    for (const Case& c : cases) {
        params.SetBeamThickness(6);
        params.AddBeamThickness(c.t, c.n);
        EXPECT_EQ(params.beamThickness.nMean, c.mean) << c.n;
        EXPECT_EQ(params.beamThickness.nCount, c.weight) << c.n;
    }
}

TEST(LocStaveParams, TraceBuffersProfileAndHeadBox)
{
    TLocStaveParams params;
    params.Clear();
    EXPECT_THROW(GetStaveTraceBuffer(params, 0), CLocExc_BadStaveParamsTrBuf);
    EXPECT_THROW(GetStaveTraceBuffer(params, 11), CLocExc_BadStaveParamsTrBuf);
    std::int16_t storage[11][4] = {};
    std::int16_t* buffers[11];
    for (int k = 0; k < 11; ++k)
        buffers[k] = storage[k];
    params.traceBuffers = buffers;
    EXPECT_EQ(GetStaveTraceBuffer(params, 10), storage[10]);
    EXPECT_THROW(GetStaveTraceBuffer(params, 11), CLocExc_BadStaveParamsTrBufNum);
    EXPECT_THROW(GetStaveTraceBuffer(params, -1), CLocExc_BadStaveParamsTrBufNum);
    try {
        GetStaveTraceBuffer(params, 11);
    } catch (const CLocExc_BadStaveParamsTrBufNum& e) {
        EXPECT_EQ(e.m_nIndex, 11);
    }

    const TStaffTrace trace = test::MakeStaffTrace(100, 10);
    params.Setup(&trace, nullptr, 16, 17, 12);
    EXPECT_EQ(params.ProfileRatio(), 240); // 12 × 1000 / 50
    EXPECT_TRUE(params.IsProfileDense());
    params.lineProfile = 5;
    EXPECT_TRUE(params.IsProfileSparse());
    const CSize box = params.GetHeadBox(trace.aSample[0]);
    EXPECT_EQ(box.cx, 18); // 16 × 9 / 8
    EXPECT_EQ(box.cy, 8); // 42 / 4 - 2
    // The ratio's limits belong to neither side: 230 is not dense, 110 not sparse.
    const TStaffTrace wide = test::MakeStaffTrace(100, 20);
    TLocStaveParams ratio;
    ratio.Clear();
    ratio.Setup(&wide, nullptr, 16, 17, 0);
    for (const auto& [profile, dense, sparse] :
        { std::tuple { 23, false, false }, std::tuple { 24, true, false }, std::tuple { 11, false, false },
            std::tuple { 10, false, true } }) {
        ratio.lineProfile = profile; // p = profile × 1000 / (5 × 20)
        EXPECT_EQ(ratio.IsProfileDense(), dense) << profile;
        EXPECT_EQ(ratio.IsProfileSparse(), sparse) << profile;
    }
    // A sample of fewer than two lines takes its margin less 2 as the head height.
    TStaffLineSample single = trace.aSample[0];
    single.nLines = 1;
    single.nTag = 14;
    EXPECT_EQ(params.GetHeadBox(single).cy, 12);

    int filled = 0;
    int hollow = 0;
    HeadWidthSeeds(trace, filled, hollow); // d = 40
    EXPECT_EQ(filled, 10 + 1);
    EXPECT_EQ(hollow, 10 + 3);
    TStaffTrace twoLines = trace;
    twoLines.aSample[0].nLines = 2;
    HeadWidthSeeds(twoLines, filled, hollow); // S = 10
    EXPECT_EQ(filled, 10 + 5);
    EXPECT_EQ(hollow, 10 + 3);

    TBilevelBitmapInfo page;
    page.SetSize(100, 50);
    params.pageSize = &page;
    CRect r(-5, -1, 200, 70);
    params.ClampRect(r);
    EXPECT_EQ(r, CRect(0, 0, 99, 49));
}

} // namespace
} // namespace qm
