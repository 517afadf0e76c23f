// The head finder beside a stem: filled heads on either side, a hollow head, a window off the
// page, a repeated key, overlapping heads of which the better stays, and a head cut from a
// neighbouring symbol at a thin white band.
#include "recognition/locate/stemheadfinder.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

// A stem at columns 200 .. 202, rows 60 .. 160, on a staff of spacing 12 (rows 100 .. 148).
struct HeadFinderPage
{
    HeadFinderPage()
        : page(400, 300)
    {
        page.FillRect(200, 60, 203, 161);
    }
    std::unique_ptr<CStemHeadFinder> Finder()
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        trace = test::MakeStaffTrace(100, 12, 0, 399);
        CLocStave* pStave = located->GetOrCreateStave(0);
        pStave->Params().Setup(&trace, &encoded->info, 12, 13, 3);
        return std::make_unique<CStemHeadFinder>(
            TRectXYWH { 200, 60, 3, 101 }, located.get(), pStave->Params());
    }
    test::TestPage page;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<CLocPage> located;
    TStaffTrace trace {};
};

TEST(StemHeadFinder, FilledHeadsBesideTheStem)
{
    HeadFinderPage f;
    f.page.FillEllipse(194, 154, 14, 11); // left of the stem at its foot
    f.page.FillEllipse(209, 70, 14, 11); // right of it at the top
    f.page.FillEllipse(194, 118, 14, 11, 2); // hollow
    auto finder = f.Finder();
    finder->AddPosition(130, 154);
    finder->AddPosition(140, 70);
    finder->AddPosition(135, 118);
    finder->AddPosition(130, 70); // the key again: not a second candidate
    finder->AddPosition(150, 296); // its window leaves the page
    EXPECT_EQ(finder->GetPositionCount(), 4);
    finder->FindHeads();
    ASSERT_EQ(finder->GetHeadCount(), 2);
    const TLocNote& low = finder->GetHead(0);
    EXPECT_EQ(low.nPosition, 130);
    EXPECT_EQ(low.nLeftOfStem, 1);
    EXPECT_EQ(low.head.Width(), 12);
    EXPECT_LT(low.head.left, 195); // the box may take the stem's columns in
    const TLocNote& high = finder->GetHead(1);
    EXPECT_EQ(high.nPosition, 140);
    EXPECT_EQ(high.nLeftOfStem, 0);
    EXPECT_GT(high.head.right, 208);
    EXPECT_GT(finder->GetDensity(0), 700);
}

TEST(StemHeadFinder, OfOverlappingHeadsTheDenserStays)
{
    HeadFinderPage f;
    f.page.FillEllipse(194, 130, 14, 11);
    auto finder = f.Finder();
    // Rows 4 apart find the same head twice: boxes overlapping by two thirds.
    finder->AddPosition(130, 130);
    finder->AddPosition(131, 134);
    finder->FindHeads();
    ASSERT_EQ(finder->GetHeadCount(), 1);
    EXPECT_EQ(finder->GetHead(0).nPosition, 130);

    // Subset choice on densities alone.
    EXPECT_TRUE(CStemHeadFinder::IsBetterSubset({}, { 500 }));
    EXPECT_FALSE(CStemHeadFinder::IsBetterSubset({ 900 }, { 700, 700 })); // max 200 lower
    EXPECT_TRUE(CStemHeadFinder::IsBetterSubset({ 800 }, { 850, 820 })); // more heads, even
    EXPECT_FALSE(CStemHeadFinder::IsBetterSubset({ 850, 820 }, { 850 })); // fewer, even best
    EXPECT_TRUE(CStemHeadFinder::IsBetterSubset({ 900, 700 }, { 900, 780 })); // higher average
}

TEST(StemHeadFinder, AHeadIsCutFromItsNeighbourAtAWhiteBand)
{
    HeadFinderPage f;
    f.page.FillRect(194, 124, 200, 136); // the head, touching the stem
    f.page.FillRect(187, 124, 192, 136); // a neighbour two columns to its left
    f.page.FillRect(187, 129, 194, 131); // joined by a band two rows high
    auto finder = f.Finder();
    finder->AddPosition(130, 130);
    finder->FindHeads();
    ASSERT_EQ(finder->GetHeadCount(), 1);
    // Uncut, the densest window would start at the neighbour's left edge (187).
    EXPECT_EQ(finder->GetHead(0).head.left, 192);
}

} // namespace
} // namespace qm
