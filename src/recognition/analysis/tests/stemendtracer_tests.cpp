// The blob tracer at a stem end: blobs too wide or too narrow, a box found twice, and a blob that
// thins into a staff line.
#include "recognition/analysis/stemendtracer.h"

#include "recognition/analysis/markprobe.h"
#include "recognition/detect/locstaveparams.h"

#include "pagetestutil.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/tests/loctestutil.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

constexpr int kSpace = 20;

// A stem at columns 300 .. 302, rows 150 .. 250, and a solid ellipse above it (3 rows of white
// between them) of the given width and a space's height.
test::TestPage StemWithBlob(int width)
{
    test::TestPage page(800, 400);
    page.FillRect(300, 150, 303, 250);
    const double a = width / 2.0;
    const double b = kSpace / 2.0;
    const double cy = 147 - b;
    for (int y = 100; y < 147; ++y)
        for (int x = 301 - width; x < 302 + width; ++x) {
            const double dx = (x + 0.5 - 301.5) / a;
            const double dy = (y + 0.5 - cy) / b;
            if (dx * dx + dy * dy <= 1.0)
                page.Set(x, y);
        }
    return page;
}

TEST(StemEndTracer, BlobSizesAndRepeatedBoxes)
{
    const TStaffTrace staff = test::MakeStaffTrace(300, kSpace, 0, 800);
    const struct
    {
        const char* name;
        int width;
        bool scored;
    } cases[] = {
        { "2.6 spaces wide: open", 52, false },
        { "0.8 spaces wide: dropped", 16, false },
        { "1.5 spaces wide: scored", 30, true },
    };
    for (const auto& c : cases) {
        test::EncodedPage encoded(StemWithBlob(c.width));
        CStemEndTracer tracer(encoded.rle.get(), &staff);
        tracer.TraceBothEnds(CRect(300, 150, 303, 250), 0, 1);
        EXPECT_EQ(tracer.tried.size(), c.scored ? 1u : 0u) << c.name;
        if (c.scored) {
            EXPECT_EQ(tracer.tried[0].bottom, 147) << c.name;
            EXPECT_NEAR(tracer.tried[0].Width(), c.width + 1, 2) << c.name;
            // The same box again is not scored again.
            tracer.TraceBothEnds(CRect(300, 150, 303, 250), 0, 1);
            EXPECT_EQ(tracer.tried.size(), 1u) << c.name;
        }
        // Without the keep flag the list is cleared.
        tracer.TraceBothEnds(CRect(300, 150, 303, 250), 0, 0);
        EXPECT_TRUE(tracer.tried.empty()) << c.name;
    }
}

TEST(StemEndTracer, ClosedWhereItThinsIntoAStaffLine)
{
    // A staff line through the blob's middle row continues to the right of it: with the staff
    // passing there the blob closes at the line; with the staff elsewhere the line keeps it open.
    test::TestPage page = StemWithBlob(30);
    page.FillRect(290, 136, 700, 138);
    test::EncodedPage encoded(page);
    const struct
    {
        const char* name;
        int staffTop;
        bool scored;
    } cases[] = {
        { "the staff's top line at the blob", 137, true },
        { "no staff line there", 300, false },
    };
    for (const auto& c : cases) {
        const TStaffTrace staff = test::MakeStaffTrace(c.staffTop, kSpace, 0, 800);
        CStemEndTracer tracer(encoded.rle.get(), &staff);
        tracer.TraceBothEnds(CRect(300, 150, 303, 250), -1, 1);
        EXPECT_EQ(tracer.tried.size(), c.scored ? 1u : 0u) << c.name;
    }
}

TEST(StemEndTracer, PlainOvalOutlinesScoreNothing)
{
    // An oval has one plateau at the middle of each outline and one at each end: not three in every
    // list.
    std::vector<std::pair<std::int16_t, std::int16_t>> ellipse;
    const int rows[] = { 8, 4, 2, 1, 0, 0, 1, 2, 4, 8 };
    for (int r : rows)
        ellipse.emplace_back(std::int16_t(r), std::int16_t(20 - r));
    EXPECT_EQ(CStemEndTracer::ShapeScore(ellipse, 20), 0.0);
}

// A stem as above and, 3 rows above it (or the given rows higher), a zigzag band 36 columns wide
// that steps up and down three times.
test::TestPage StemWithWavyBlob(int nHigher = 0)
{
    test::TestPage page(800, 400);
    page.FillRect(300, 150, 303, 250);
    for (int i = 0; i < 36; ++i) {
        const int top = (i / 6) % 2 ? 8 : 2;
        const int bottom = top + 28;
        page.FillRect(285 + i, 111 - nHigher + top, 286 + i, 111 - nHigher + bottom);
    }
    return page;
}

TEST(StemEndTracer, ABlobReachingPastTheWalksLimitsIsNoAnswer)
{
    // The walk goes 2.7 spaces (54 rows) up from the stem's top at row 150, to row 96. The band's
    // near edge lies inside that reach in every case; its far edge, 34 rows further, only when
    // the band starts close enough to the stem.
    const TStaffTrace staff = test::MakeStaffTrace(300, kSpace, 0, 800);
    const struct
    {
        int nHigher;
        bool found;
    } cases[] = { { 0, true }, { 17, true }, { 18, false }, { 40, false } };
    for (const auto& c : cases) {
        test::EncodedPage encoded(StemWithWavyBlob(c.nHigher));
        CStemEndTracer tracer(encoded.rle.get(), &staff);
        EXPECT_EQ(tracer.TraceBothEnds(CRect(300, 150, 303, 250), -1, 0), c.found) << c.nHigher;
        // The shape was scored either way.
        EXPECT_EQ(tracer.nState, 0) << c.nHigher;
    }
}

TEST(StemEndTracer, AStemLongerThanItsRectangleIsFollowedToItsInkEnd)
{
    // The stem's rectangle covers only its foot (rows 230 .. 250) while its ink reaches up to row
    // 150, more than the walk's reach of 2.7 spaces from the rectangle's top: from the rectangle's
    // ends nothing is found; from the ink's end through the middle of the stem's box the band is.
    const TStaffTrace staff = test::MakeStaffTrace(300, kSpace, 0, 800);
    test::EncodedPage encoded(StemWithWavyBlob());
    const CRect foot(300, 230, 303, 250);
    CStemEndTracer ends(encoded.rle.get(), &staff);
    EXPECT_FALSE(ends.TraceBothEnds(foot, 0, 0));
    for (const int nDirection : { -1, 1 }) {
        CStemEndTracer tracer(encoded.rle.get(), &staff);
        const bool found = tracer.TraceFromStem(foot, foot, nDirection);
        EXPECT_EQ(found, nDirection == -1) << nDirection;
        if (!found)
            continue;
        EXPECT_EQ(tracer.bUpward, 1);
        EXPECT_NEAR(tracer.rect.left, 285, 1);
        EXPECT_NEAR(tracer.rect.top, 113, 1);
        EXPECT_TRUE(tracer.tried.empty());
    }
}

TEST(StemEndTracer, TheMarkProbeReportsAZigzagBandAboveTheStem)
{
    const TStaffTrace staff = test::MakeStaffTrace(300, kSpace, 0, 800);
    TLocStaveParams params;
    params.trace = &staff;
    const struct
    {
        const char* name;
        test::TestPage page;
        bool found;
    } cases[] = {
        { "zigzag band", StemWithWavyBlob(), true },
        { "plain oval", StemWithBlob(30), false },
    };
    const CRect stem(300, 150, 303, 250);
    TShortRect box;
    box.Set(stem.left, stem.top, stem.right, stem.bottom);
    for (const auto& c : cases) {
        test::EncodedPage encoded(c.page);
        TMarkProbe probe(encoded.rle.get(), &params);
        for (const bool atStem : { true, false }) {
            int kind = -1;
            int side = -1;
            CRect found;
            const bool hit = atStem ? probe.ProbeAtStem(box, stem, -1, kind, side, found)
                                    : probe.ProbeBox(box, kind, side, found);
            ASSERT_EQ(hit, c.found) << c.name << (atStem ? " at the stem" : " in the box");
            if (!hit)
                continue;
            EXPECT_EQ(kind, 0) << c.name;
            EXPECT_EQ(side, 1) << c.name;
            EXPECT_NEAR(found.left, 285, 1) << c.name;
            EXPECT_NEAR(found.top, 113, 1) << c.name;
            EXPECT_NEAR(found.bottom, 147, 1) << c.name;
        }
    }
}

} // namespace
} // namespace qm
