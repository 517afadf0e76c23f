// The page context: resolution and units, refused pages, skew estimate, staff pairing, clipping.
#include "recognition/run/recogpage.h"

#include "framework/core/globals.h"
#include "pagetestutil.h"
#include "testappservices.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Every field not set here stays zero, the image size and the palette count included, so whatever
// the page needs beyond these it has to work out itself.
BITMAPINFOHEADER Header(int width, int height, int xppm, int yppm)
{
    BITMAPINFOHEADER h {};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biXPelsPerMeter = xppm;
    h.biYPelsPerMeter = yppm;
    return h;
}

TEST(PageContext, ResolutionAndUnitsFromTheBitmapHeader)
{
    struct Case
    {
        int xppm;
        int yppm;
        int dpi;
        int unit;
        int unit6;
    };
    // The dpi is pixels per metre times 0.0254, rounded to nearest: 11811 gives 299.9994, which
    // must become 300 and not 299. The last row averages 11811 and 0 first, which gives 150. unit6
    // is the dpi divided by 6 and rounded down, so 297 gives 49.
    const Case cases[] = {
        { 0, 0, 300, 4, 50 }, // no resolution: 300 dpi
        { 11811, 11811, 300, 4, 50 },
        { 11700, 11700, 297, 4, 49 }, // a 300-dpi TIFF read by the image library
        { 3937, 3937, 100, 1, 16 }, { 2481, 2481, 63, 1, 10 }, // unit at least 1
        { 23622, 23622, 600, 9, 100 }, { 11811, 0, 150, 2, 25 }, // the mean of both directions
    };
    for (const Case& c : cases) {
        CRecogPage page;
        const BITMAPINFOHEADER h = Header(2480, 3508, c.xppm, c.yppm);
        ASSERT_EQ(page.SetPageBitmap(&h), 1);
        EXPECT_EQ(page.m_nDpi, c.dpi) << c.xppm;
        EXPECT_EQ(page.m_nUnit, c.unit) << c.xppm;
        EXPECT_EQ(page.m_nUnit6, c.unit6) << c.xppm;
        EXPECT_EQ(page.m_bitmapInfo.nWidth, 2480);
        // 2480 one-bit pixels fill 310 bytes, and DIB rows are padded to a multiple of four, hence
        // 312.
        EXPECT_EQ(page.m_bitmapInfo.nBytesPerRow, 312);
        EXPECT_EQ(page.m_bitmapInfo.nImageSize, 312u * 3508u);
        EXPECT_EQ(page.m_bitmapInfo.bZeroIsInk, 1);
        // The page must point at its own description, since h is gone after each turn of the loop.
        EXPECT_EQ(page.m_pBitmapInfo, &page.m_bitmapInfo);
    }
}

TEST(PageContext, PagesTooLargeForTheRunRecordsAreRefusedWithAnError)
{
    struct Case
    {
        int width;
        int height;
        bool accepted;
    };
    // Both limits come down to 32767, the largest signed 16-bit value. Widths behave as if rounded
    // up to whole 32-pixel words: 32736 is a multiple of 32 and fits, while 32737 would round up
    // to 32768. Heights are taken as they are.
    const Case cases[] = { { 32736, 100, true }, { 32737, 100, false }, { 40000, 100, false },
        { 100, 32767, true }, { 100, 32768, false }, { 70000, 70000, false } };
    for (const Case& c : cases) {
        // A fresh page for each case lets the message count start from zero.
        test::RecordingPage context;
        const BITMAPINFOHEADER h = Header(c.width, c.height, 11811, 11811);
        EXPECT_EQ(context.page->SetPageBitmap(&h), c.accepted ? 1 : 0) << c.width << "x" << c.height;
        if (c.accepted) {
            EXPECT_TRUE(context.messages->empty());
        } else {
            // Stops the test here when there is no message, as front() on an empty list is
            // undefined. A page too large in both directions still gives one message.
            ASSERT_EQ(context.messages->size(), 1u);
            EXPECT_EQ(context.messages->front().caption, "ERROR");
            EXPECT_EQ(context.messages->front().style, 16u);
            EXPECT_NE(context.messages->front().text.find("too large"), std::string::npos);
        }
    }
    // Nothing to recognise: no message.
    test::RecordingPage context;
    const BITMAPINFOHEADER empty = Header(0, 10, 0, 0);
    EXPECT_EQ(context.page->SetPageBitmap(&empty), 0);
    EXPECT_EQ(context.page->SetPageBitmap(nullptr), 0);
    EXPECT_TRUE(context.messages->empty());
    // A description that was set by hand and does not fit is refused by the first pass too.
    context.page->m_bitmapInfo.SetSize(40000, 8);
    // A page of 40000 x 8 would need 40000 bytes, and only 64 are supplied, so the refusal has to
    // come before the pixels are read.
    std::vector<BYTE> bits(64, 0xFF);
    EXPECT_EQ(context.page->PreparePage(bits.data()), 0);
    EXPECT_EQ(context.messages->size(), 1u);
}

// Counts the message boxes instead of showing them.
class PageContextBoxCounter : public test::CTestAppServices
{
public:
    PageContextBoxCounter()
        : test::CTestAppServices("RecogPageTests")
    {
    }
    int DoMessageBox(const char* /*lpszPrompt*/, UINT /*nType*/, UINT /*nIDPrompt*/) override
    {
        ++boxes;
        return IDOK;
    }
    int boxes = 0;
};

// Recognition opens no window: without the function its owner installs, a refusal goes to the log.
TEST(PageContext, WithoutAMessageFunctionARefusalOpensNoMessageBox)
{
    PageContextBoxCounter app;
    CRecogPage page;
    const BITMAPINFOHEADER h = Header(40000, 100, 11811, 11811);
    EXPECT_EQ(page.SetPageBitmap(&h), 0);
    // IDOK is also what the counter's box answers, so only the count below tells whether a box was
    // opened.
    EXPECT_EQ(page.ShowMessage(IDS_PA_GET_SYSTEMS_NO_MEMORY, IDS_PA_ERROR, 16), IDOK);
    EXPECT_EQ(app.boxes, 0);
}

// A staff reduced to its width and the rows it drops from left to right, in pixels; a negative
// rise climbs.
struct SkewStaff
{
    int width;
    int rise;
};

// Builds a staff table with two samples per staff, one at each end, and returns the page's
// estimate. Of the five lines only the top one gets a row.
int SkewOf(std::initializer_list<SkewStaff> staves, int unit6 = 50)
{
    auto table = std::make_unique<TStaffParamTable>();
    for (const SkewStaff& s : staves) {
        TStaffTrace& t = table->aStaff[table->nStaves++];
        t.nFirstX = 100;
        t.nLastX = 100 + s.width;
        t.nSamples = 2;
        t.aSample[0].nX = 100;
        t.aSample[0].nLines = 5;
        t.aSample[0].anY[0] = 500;
        t.aSample[1].nX = t.nLastX;
        t.aSample[1].nLines = 5;
        t.aSample[1].anY[0] = 500 + s.rise;
        // Staves too narrow to be measured keep this value. If the 700-wide staff with a rise of
        // 30 were measured, it would give (15 + 700) / 30 = 23 instead of level.
        t.nRise = 0;
    }
    CRecogPage page;
    // The resolution is chosen so that the page derives unit6 again: 50 * 6 = 300 dpi. The width
    // limit of 16 unit6 is then 800 pixels.
    page.SetResolution(unit6 * 6);
    page.m_pStaffParams = table.get();
    const int skew = page.EstimateSkew();
    EXPECT_EQ(skew, table->nSkew);
    // The table belongs to the unique_ptr, so the page lets go of it before either is destroyed.
    page.m_pStaffParams = nullptr;
    return skew;
}

TEST(PageContext, SkewEstimate)
{
    // The skew is the number of columns per row of rise, with the sign of the rise, so a larger
    // value means a flatter page and 0 means level. Here (15 + 3000) / 30 = 100.
    EXPECT_EQ(SkewOf({ { 3000, 30 }, { 3000, 30 }, { 3000, 30 } }), 100);
    EXPECT_EQ(SkewOf({ { 3000, -30 }, { 3000, -30 }, { 3000, -30 } }), -100);
    EXPECT_EQ(SkewOf({ { 2000, 20 }, { 2000, 25 } }), 90); // (10 + 2000) / 20 = 100, (12 + 2000) / 25 = 80
    EXPECT_EQ(SkewOf({ { 2000, 3 }, { 2000, 30 }, { 2000, -20 } }), 0); // mixed directions
    // The first staff alone gives 200 and the others 100. A plain mean would be 120, so the odd
    // staff must not pull the estimate.
    EXPECT_EQ(SkewOf({ { 2000, 10 }, { 2000, 20 }, { 2000, 20 }, { 2000, 20 }, { 2000, 20 } }), 100);
    // Staves no wider than 16 unit6 keep their rise, here 0: level.
    EXPECT_EQ(SkewOf({ { 700, 30 }, { 800, 30 } }), 0);
    EXPECT_EQ(SkewOf({}), 0);
}

TEST(PageContext, PairingMarksLeftJoinedPairsAtTheirRightEnds)
{
    // Builds a table from left and right flags, staves from top to bottom. 4 joins a staff to the
    // one below, 8 to the one above, and 12 to both.
    auto make = [](std::initializer_list<std::pair<int, int>> flags) {
        auto table = std::make_unique<TStaffParamTable>();
        for (const auto& [left, right] : flags) {
            TStaffTrace& t = table->aStaff[table->nStaves++];
            t.nLeftFlags = left;
            t.nRightFlags = right;
        }
        return table;
    };
    CRecogPage page;
    // Most pairs already joined at the right: the rest follow.
    auto pianos = make({ { 4, 4 }, { 8, 8 }, { 4, 4 }, { 8, 8 }, { 4, 0 }, { 8, 0 } });
    page.m_pStaffParams = pianos.get();
    // Two of the three pairs are joined at the right, more than half, so the third pair takes over
    // its left flags there.
    page.PairStaves();
    EXPECT_EQ(pianos->aStaff[4].nRightFlags, 4);
    EXPECT_EQ(pianos->aStaff[5].nRightFlags, 8);
    EXPECT_EQ(pianos->nCurrent, 5);
    // Half of them or fewer: nothing changes.
    auto few = make({ { 4, 4 }, { 8, 8 }, { 4, 0 }, { 8, 0 } });
    page.m_pStaffParams = few.get();
    page.PairStaves();
    // One pair of two is exactly half, which is not enough.
    EXPECT_EQ(few->aStaff[2].nRightFlags, 0);
    // A pair not joined at the left ends the walk: nothing is marked.
    auto broken = make({ { 4, 0 }, { 8, 0 }, { 0, 0 }, { 0, 0 } });
    page.m_pStaffParams = broken.get();
    page.PairStaves();
    EXPECT_EQ(broken->aStaff[0].nRightFlags, 0);
    // Staves joined to both neighbours are not pairs.
    auto quartet = make({ { 4, 0 }, { 12, 0 }, { 12, 0 }, { 8, 0 } });
    page.m_pStaffParams = quartet.get();
    page.PairStaves();
    EXPECT_EQ(quartet->aStaff[0].nRightFlags, 0);
    page.m_pStaffParams = nullptr;
}

TEST(PageContext, ClippingToThePage)
{
    CRecogPage page;
    page.m_bitmapInfo.SetSize(100, 80);
    // Recognisable values, to show below whether a failed clip writes to its output.
    CRect out(1, 2, 3, 4);
    EXPECT_EQ(page.ClipRectToPage(CRect(-10, 5, 50, 200), out), 1);
    EXPECT_EQ(out, CRect(0, 5, 50, 80));
    out = CRect(1, 2, 3, 4);
    // A rectangle without width leaves the output untouched.
    EXPECT_EQ(page.ClipRectToPage(CRect(10, 10, 10, 20), out), 0);
    EXPECT_EQ(out, CRect(1, 2, 3, 4));
    EXPECT_EQ(page.ClipRectToPage(CRect(120, 10, 130, 20), out), 0);

    CRect r(10, 10, 20, 20);
    // The result means something else than in ClipRectToPage: 1 says that the grown rectangle
    // fitted without being cut.
    EXPECT_EQ(page.InflateAndClipRect(r, 5, 5), 1);
    EXPECT_EQ(r, CRect(5, 5, 25, 25));
    r = CRect(2, 70, 20, 78);
    // Growing gives left -3 and bottom 83, which are cut to 0 and 80. The 0 reports the cut, and
    // the rectangle is still usable.
    EXPECT_EQ(page.InflateAndClipRect(r, 5, 5), 0);
    EXPECT_EQ(r, CRect(0, 65, 25, 80));
    r = CRect(10, 10, 20, 20);
    EXPECT_EQ(page.InflateAndClipRect(r, -8, 0), 1); // empty after growing: nothing clipped
}

TEST(PageContext, ReleaseOcrPassesItsValueThrough)
{
    CRecogPage page;
    // Holds without an engine too: the value comes back and the pointer stays null.
    EXPECT_EQ(page.ReleaseOcr(42), 42);
    EXPECT_EQ(page.m_pOcr, nullptr);
    EXPECT_EQ(page.m_locPage.GetOwner(), &page);
    EXPECT_EQ(page.m_locPage.GetStaffParams(), nullptr);
}

} // namespace
} // namespace qm
