// The free-symbol locator: bands around the staves, candidate boxes cut by profiles and merged,
// the pair pass, the export and the dynamics run with the real mark recogniser.
#include "recognition/locate/freesymbollocator.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/resttracer.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locmgrrest.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/noteareacollector.h"

#include "imaging/imagelib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace qm {
namespace {

constexpr int kFreeSpacing = 20;

// A page of 800 x 600 with staves whose top lines lie at the given rows (spacing 20, columns 50
// to 750); the staves are drawn only when asked, so the bands hold just what a test draws.
struct FreePage
{
    FreePage(const test::TestPage& page, std::vector<int> tops)
        : encoded(page)
        , located(encoded.rle.get(), nullptr, nullptr)
    {
        table = std::make_unique<TStaffParamTable>();
        table->nStaves = int(tops.size());
        for (std::size_t s = 0; s < tops.size(); ++s)
            table->aStaff[s] = test::MakeStaffTrace(tops[s], kFreeSpacing, 50, 750);
        locator
            = std::make_unique<CFreeSymbolLocator>(encoded.rle.get(), &encoded.info, table.get(), &located);
    }
    std::vector<CRect> Boxes() const
    {
        std::vector<CRect> boxes;
        for (const TCandidateBox& c : locator->GetCandidates())
            boxes.emplace_back(c.Left(), c.top, c.right, c.bottom);
        return boxes;
    }
    test::EncodedPage encoded;
    CLocPage located;
    std::unique_ptr<TStaffParamTable> table;
    std::unique_ptr<CFreeSymbolLocator> locator;
};

TEST(FreeSymbolLocatorTest, BandsFollowTheFlagsAndTheStaffCount)
{
    const struct
    {
        int staves;
        int flags;
        int bands;
    } cases[] = {
        { 1, CFreeSymbolLocator::FREE_ALL, 3 }, // above, over, below
        { 1, CFreeSymbolLocator::FREE_DYNAMICS_RUN, 2 }, // above and below
        { 1, CFreeSymbolLocator::FREE_STAFF_BANDS, 1 },
        { 2, CFreeSymbolLocator::FREE_ALL, 5 },
        { 2, CFreeSymbolLocator::FREE_DYNAMICS_RUN, 3 }, // the gap between the staves too
        { 0, CFreeSymbolLocator::FREE_ALL, 0 },
    };
    for (const auto& c : cases) {
        test::TestPage page(800, 600);
        std::vector<int> tops;
        for (int s = 0; s < c.staves; ++s)
            tops.push_back(150 + 250 * s);
        FreePage f(page, tops);
        f.locator->SetFlags(c.flags);
        f.locator->CutBands();
        EXPECT_EQ(f.locator->GetBandCount(), c.bands) << c.staves << " staves, flags " << c.flags;
    }
}

// Blobs drawn below a staff (the band from row 230 down) become candidates by their ink boxes.
TEST(FreeSymbolLocatorTest, BlobsBecomeCandidatesByTheirInk)
{
    const struct
    {
        const char* what;
        std::vector<CRect> blobs;
        std::vector<CRect> expected;
    } cases[] = {
        { "one square", { CRect(200, 300, 210, 310) }, { CRect(200, 300, 210, 310) } },
        { "two apart", { CRect(200, 300, 210, 310), CRect(240, 300, 250, 310) },
            { CRect(200, 300, 210, 310), CRect(240, 300, 250, 310) } },
        // Diagonal neighbours touch at a corner: one candidate.
        { "corner to corner", { CRect(200, 300, 210, 310), CRect(210, 310, 220, 320) },
            { CRect(200, 300, 220, 320) } },
        // A column rise of 3 pixels starts no blob, one of 4 does.
        { "three rows high", { CRect(200, 300, 212, 303) }, {} },
        { "four rows high", { CRect(200, 300, 212, 304) }, { CRect(200, 300, 212, 304) } },
    };
    for (const auto& c : cases) {
        test::TestPage page(800, 600);
        for (const CRect& r : c.blobs)
            page.FillRect(r.left, r.top, r.right, r.bottom);
        FreePage f(page, { 150 });
        f.locator->SetFlags(CFreeSymbolLocator::FREE_GAP_BANDS);
        f.locator->CutBands();
        std::vector<CRect> boxes = f.Boxes();
        std::sort(boxes.begin(), boxes.end(), [](const CRect& a, const CRect& b) { return a.left < b.left; });
        EXPECT_EQ(boxes, c.expected) << c.what;
    }
}

// Over a staff the columns are cut at most half the staff's height wide, and a quarter further
// where the columns between hold the same ink, as a wide whole or half rest's do; a shape of
// that width whose columns change is left alone.
TEST(FreeSymbolLocatorTest, BlocksALittleWiderThanTheCutBecomeCandidates)
{
    const struct
    {
        const char* what;
        std::vector<CRect> blobs;
        std::vector<CRect> expected;
    } cases[] = {
        { "a block 1.8 spaces wide", { CRect(300, 190, 336, 202) }, { CRect(300, 190, 336, 202) } },
        { "a block 2.2 spaces wide", { CRect(300, 190, 344, 202) }, { CRect(300, 190, 344, 202) } },
        // Only the bump's columns, as before.
        { "a block 2.2 spaces wide with a bump", { CRect(300, 190, 344, 202), CRect(338, 180, 342, 190) },
            { CRect(338, 180, 342, 202) } },
        { "a block 2.75 spaces wide", { CRect(300, 190, 355, 202) }, {} },
    };
    for (const auto& c : cases) {
        test::TestPage page(800, 600);
        for (const CRect& r : c.blobs)
            page.FillRect(r.left, r.top, r.right, r.bottom);
        FreePage f(page, { 150 });
        f.locator->SetFlags(CFreeSymbolLocator::FREE_STAFF_BANDS);
        f.locator->CutBands();
        EXPECT_EQ(f.Boxes(), c.expected) << c.what;
    }
}

// Candidates lying mostly on symbols located already are dropped, as if those were erased.
TEST(FreeSymbolLocatorTest, CandidatesOnLocatedSymbolsAreDropped)
{
    const struct
    {
        CRect hidden;
        std::size_t left;
    } cases[] = { { CRect(200, 300, 206, 310), 1 }, { CRect(200, 300, 207, 310), 0 }, { CRect(), 1 } };
    for (const auto& c : cases) {
        test::TestPage page(800, 600);
        page.FillRect(200, 300, 212, 310);
        FreePage f(page, { 150 });
        f.locator->SetFlags(CFreeSymbolLocator::FREE_GAP_BANDS);
        f.locator->SetHiddenRects({ c.hidden });
        f.locator->Run();
        EXPECT_EQ(f.locator->GetCandidates().size(), c.left) << c.hidden.right;
    }
}

// On the masked page, a stub that hung from a hidden stem is no symbol of its own; a blob that
// stood free on the untouched page stays a candidate.
TEST(FreeSymbolLocatorTest, WhatTheMaskLeavesOfALocatedStemIsNoCandidate)
{
    test::TestPage page(800, 600);
    page.FillRect(300, 270, 303, 340); // a stem
    page.FillRect(303, 300, 318, 307); // a stub on it
    page.FillRect(500, 300, 512, 310); // free ink
    FreePage f(page, { 150 });
    BITMAPINFOHEADER header {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = page.Width();
    header.biHeight = page.Height();
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biSizeImage = f.encoded.info.nImageSize;
    RGBQUAD palette[2] = {};
    TImage* image = ImgFromDib(&header, palette, f.encoded.bits.data());
    CLocStave* pStave = f.located.GetOrCreateStave(0);
    pStave->Params().trace = &f.table->aStaff[0];
    pStave->Params().staffHeight = 4 * kFreeSpacing;
    CLocStem stem;
    test::SetStemRect(stem, 300, 270, 303, 340);
    stem.m_overall = stem.m_stem;
    pStave->InsertStemAt(0, stem);
    ASSERT_TRUE(f.located.BuildSymbolMask(image, *f.table));
    f.locator->SetFlags(CFreeSymbolLocator::FREE_GAP_BANDS);
    f.locator->Run();
    const std::vector<CRect> boxes = f.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].left, 500);
    EXPECT_EQ(boxes[0].top, 300);
    EXPECT_TRUE(f.located.IsMaskShown());
    f.located.Reset();
    ImgFree(image);
}

TEST(FreeSymbolLocatorTest, ThousandsOfMergesRunWithoutRecursion)
{
    test::TestPage page(800, 600);
    FreePage f(page, { 150 });
    // 2,000 separate small boxes, then one box over all their corners: one union is left.
    for (int k = 0; k < 2000; ++k)
        f.locator->AddMerged(TCandidateBox { std::int16_t(3 * k), 10, std::int16_t(3 * k + 1), 11 });
    ASSERT_EQ(f.locator->GetCandidates().size(), 2000u);
    f.locator->AddMerged(TCandidateBox { 0, 5, 6000, 20 });
    ASSERT_EQ(f.locator->GetCandidates().size(), 1u);
    const TCandidateBox& all = f.locator->GetCandidates()[0];
    EXPECT_EQ(CRect(all.Left(), all.top, all.right, all.bottom), CRect(0, 5, 6000, 20));
}

// Shapes of every width strewn over the band below a staff, many across the page's 64-column
// strips and chained through each other: the cut leaves candidates none of which meets another
// (a corner of one inside the other), every meeting pair merged however far apart its pieces
// were added.
TEST(FreeSymbolLocatorTest, CutCandidatesMeetNoOtherWhereverTheShapesLie)
{
    const auto holds = [](const TCandidateBox& b, int x, int y) {
        return x >= b.Left() && x <= b.right && y >= b.top && y <= b.bottom;
    };
    const auto cornersIn = [&holds](const TCandidateBox& p, const TCandidateBox& q) {
        return holds(q, p.Left(), p.top) || holds(q, p.right, p.top) || holds(q, p.Left(), p.bottom)
            || holds(q, p.right, p.bottom);
    };
    for (const unsigned seed : { 1u, 2u, 3u }) {
        test::TestPage page(800, 600);
        std::mt19937 rng(seed);
        for (int k = 0; k < 160; ++k) {
            const int w = std::uniform_int_distribution<int>(2, k % 10 == 0 ? 200 : 30)(rng);
            const int h = std::uniform_int_distribution<int>(4, 24)(rng);
            const int x = std::uniform_int_distribution<int>(50, 750 - w)(rng);
            const int y = std::uniform_int_distribution<int>(260, 580 - h)(rng);
            page.FillRect(x, y, x + w, y + h);
        }
        FreePage f(page, { 150 });
        f.locator->SetFlags(CFreeSymbolLocator::FREE_GAP_BANDS);
        f.locator->CutBands();
        const std::vector<TCandidateBox>& candidates = f.locator->GetCandidates();
        ASSERT_FALSE(candidates.empty());
        for (std::size_t a = 0; a < candidates.size(); ++a)
            for (std::size_t b = a + 1; b < candidates.size(); ++b)
                EXPECT_FALSE(
                    cornersIn(candidates[a], candidates[b]) || cornersIn(candidates[b], candidates[a]))
                    << "seed " << seed << ": candidates " << a << " and " << b << " meet";
    }
}

// Two halves of one mark cut apart: neither is recognised alone, their union is, when it is at
// most four spaces wide and high.
TEST(FreeSymbolLocatorTest, PairPassJoinsCloseHalves)
{
    const struct
    {
        int gap;
        std::size_t left;
    } cases[] = { { 10, 0 }, { 50, 0 }, { 60, 2 } };
    for (const auto& c : cases) {
        test::TestPage page(800, 600);
        page.FillRect(300, 320, 312, 340);
        page.FillRect(312 + c.gap, 320, 324 + c.gap, 340);
        FreePage f(page, { 150 });
        std::vector<CRect> asked;
        f.locator->SetRecognizer([&](CRect& box, int nStaff) {
            asked.push_back(box);
            EXPECT_EQ(nStaff, 0);
            return box.Width() > 20;
        });
        f.locator->SetFlags(CFreeSymbolLocator::FREE_GAP_BANDS | CFreeSymbolLocator::FREE_PAIRS);
        f.locator->Run();
        EXPECT_EQ(f.locator->GetCandidates().size(), c.left) << c.gap;
        // Each half alone first, then the union when it is small enough.
        ASSERT_GE(asked.size(), 2u) << c.gap;
        EXPECT_EQ(asked.size(), c.left ? 2u : 3u) << c.gap;
        if (!c.left) {
            EXPECT_EQ(asked.back(), CRect(300, 320, 324 + c.gap, 340)) << c.gap;
        }
    }
}

// Every pair whose union fits in four spaces is tried, wherever the two boxes lie against each
// other: side by side, above, diagonal, across any grid the pass may keep, and no farther pair.
TEST(FreeSymbolLocatorTest, PairPassTriesEveryCloseEnoughPairWhereverItLies)
{
    const struct
    {
        int dx;
        int dy;
        bool joined;
    } cases[] = { { 10, 0, true }, { -10, 0, true }, { 0, 12, true }, { 0, -12, true }, { 70, 0, true },
        { -70, 0, true }, { 0, 70, true }, { 50, -50, true }, { -50, 50, true }, { 74, 74, true },
        { 75, 0, false }, { 0, -75, false }, { 120, 3, false } };
    test::TestPage page(800, 600);
    FreePage f(page, { 150 });
    std::vector<std::pair<CRect, bool>> expected;
    int nPair = 0;
    for (const auto& c : cases) {
        // Pairs 400 pixels apart, their first boxes at shifting offsets so that pairs meet at
        // both edges of a grid of 80 pixels.
        for (int shift : { 15, 58, 60, 62 }) {
            const int x = 100 + 400 * (nPair % 20) + shift;
            const int y = 100 + 400 * (nPair / 20) + shift;
            ++nPair;
            const CRect a(x, y, x + 6, y + 6);
            const CRect b(x + c.dx, y + c.dy, x + c.dx + 6, y + c.dy + 6);
            f.locator->AddMerged(TCandidateBox {
                std::int16_t(a.left), std::int16_t(a.top), std::int16_t(a.right), std::int16_t(a.bottom) });
            f.locator->AddMerged(TCandidateBox {
                std::int16_t(b.left), std::int16_t(b.top), std::int16_t(b.right), std::int16_t(b.bottom) });
            CRect u;
            u.UnionRect(&a, &b);
            expected.emplace_back(u, c.joined);
        }
    }
    ASSERT_EQ(f.locator->GetCandidates().size(), 2 * expected.size());
    std::vector<CRect> asked;
    f.locator->SetRecognizer([&](CRect& box, int) {
        asked.push_back(box);
        return true;
    });
    f.locator->PairPass(kFreeSpacing);
    for (const auto& [u, bJoined] : expected)
        EXPECT_EQ(std::count(asked.begin(), asked.end(), u), bJoined ? 1 : 0)
            << u.left << "," << u.top << " " << u.Width() << "x" << u.Height();
    EXPECT_EQ(asked.size(),
        std::size_t(std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.second; })));
}

TEST(FreeSymbolLocatorTest, ExportLeavesClaimedCandidatesOutAndWidensByOne)
{
    test::TestPage page(800, 600);
    FreePage f(page, { 150 });
    f.locator->AddMerged(TCandidateBox { 100, 300, 110, 320 });
    f.locator->AddMerged(TCandidateBox { 200, 300, 230, 305 });
    f.locator->Candidates()[0].left = -100; // claimed
    std::vector<TRectXYWH> out { TRectXYWH { 1, 2, 3, 4 } };
    f.locator->ExportCandidates(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 200);
    EXPECT_EQ(out[0].y, 300);
    EXPECT_EQ(out[0].width, 31);
    EXPECT_EQ(out[0].height, 6);
}

// A rest the candidate chain finds carries its symbol code (the base 110 plus its kind), which the
// rest manager joins the pieces of one rest by.
TEST(FreeSymbolLocatorTest, RestsOfTheCandidatesCarryTheirSymbolCodes)
{
    const struct
    {
        const char* name;
        int glyph; // the music font's rest
        int line; // the staff line of its origin
        int kind;
    } cases[] = {
        { "whole", 0x61, 1, REST_WHOLE },
        { "quarter", 0x64, 2, REST_QUARTER },
        { "eighth", 0x65, 2, REST_EIGHTH },
    };
    for (const auto& c : cases) {
        test::TestPage page(800, 600);
        page.DrawStaff(50, 750, 200, kFreeSpacing, 2);
        test::DrawMusicGlyph(page, c.glyph, 300, 200 + c.line * kFreeSpacing, kFreeSpacing);
        FreePage f(page, { 200 });
        f.locator->SetFlags(CFreeSymbolLocator::FREE_STAFF_BANDS | CFreeSymbolLocator::FREE_RESTS);
        f.locator->Run();
        const CLocMgrRest& rests = f.located.m_mgrRest;
        ASSERT_EQ(rests.GetCount(), 1) << c.name;
        EXPECT_EQ(rests.GetRest(0).nValue, c.kind) << c.name;
        EXPECT_EQ(rests.GetRest(0).nSymbolCode, 110 + c.kind) << c.name;
    }
}

TEST(FreeSymbolLocatorTest, NearestStaffByMiddleLineAndEnds)
{
    test::TestPage page(800, 600);
    FreePage f(page, { 100, 300 }); // middle lines at rows 140 and 340
    const struct
    {
        CRect box;
        int staff;
    } cases[] = {
        { CRect(400, 230, 410, 240), 0 },
        { CRect(400, 242, 410, 250), 1 },
        { CRect(400, 236, 410, 244), 0 }, // centre 240: equal costs go to the first staff
        { CRect(0, 330, 10, 340), 1 }, // left of the staves, measured to their first samples
        { CRect(780, 100, 790, 110), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.locator->NearestStaff(c.box), c.staff) << c.box.left << "," << c.box.top;
    FreePage none(page, {});
    EXPECT_EQ(none.locator->NearestStaff(CRect(0, 0, 10, 10)), -1);
}

// The dynamics run over a drawn staff: a dynamics word below it, cut into letters by the profiles
// where the letters stand apart, reaches its manager as one mark of its kind.
TEST(FreeSymbolLocatorTest, DynamicsRunFindsDrawnMarks)
{
    const struct
    {
        const char* word;
        int kind;
    } cases[] = { { "p", LOCMGR_DYN_P }, { "f", LOCMGR_DYN_F }, { "pp", LOCMGR_DYN_PP },
        { "mp", LOCMGR_DYN_MP }, { "fp", LOCMGR_DYN_FP }, { "sf", LOCMGR_DYN_SF } };
    for (const auto& c : cases) {
        test::TestPage page(800, 600);
        page.DrawStaff(50, 750, 150, kFreeSpacing, 2);
        test::DrawWord(page, c.word, 300, 330, 56);
        FreePage f(page, { 150 });
        TStaffParamTable* pTable = f.table.get();
        CLocPage located(f.encoded.rle.get(), &pTable, nullptr);
        LocateDynamics(located, &f.encoded.info);
        for (int k = LOCMGR_DYN_PPPP; k <= LOCMGR_DYN_SFZ; ++k)
            EXPECT_EQ(located.Dynamic(k).GetCount(), k == c.kind ? 1 : 0) << c.word << " kind " << k;
    }
}

// An m and a p drawn apart, the m cut into two candidates. A p close enough is read as the right
// letter of an mp over its box widened to the left: the mark takes the m in, the p's candidate is
// claimed, and the m's candidates inside the widened box are not. A p farther off stays a p.
TEST(FreeSymbolLocatorTest, ALonePWidenedToAnMpLeavesTheCandidatesInsideUnclaimed)
{
    const struct
    {
        int pX; // where the p is drawn; the m at 300
        int kind;
        int markLeft;
    } cases[] = { { 346, LOCMGR_DYN_MP, 301 }, { 352, LOCMGR_DYN_P, 347 } };
    for (const auto& c : cases) {
        test::TestPage page(800, 600);
        page.DrawStaff(50, 750, 150, kFreeSpacing, 2);
        test::DrawWord(page, "m", 300, 330, 56);
        test::DrawWord(page, "p", c.pX, 330, 56);
        FreePage f(page, { 150 });
        TStaffParamTable* pTable = f.table.get();
        CLocPage located(f.encoded.rle.get(), &pTable, nullptr);
        CFreeSymbolLocator locator(f.encoded.rle.get(), &f.encoded.info, f.table.get(), &located);
        locator.SetFlags(CFreeSymbolLocator::FREE_GAP_BANDS | CFreeSymbolLocator::FREE_MARKS);
        locator.Run();
        for (int k = LOCMGR_DYN_PPPP; k <= LOCMGR_DYN_SFZ; ++k)
            EXPECT_EQ(located.Dynamic(k).GetCount(), k == c.kind ? 1 : 0) << c.pX << " kind " << k;
        if (located.Dynamic(c.kind).GetCount() == 1) {
            EXPECT_EQ(located.Dynamic(c.kind).GetAt(0).rect.left, c.markLeft) << c.pX;
        }
        ASSERT_EQ(locator.GetCandidates().size(), 3u) << c.pX;
        for (const TCandidateBox& box : locator.GetCandidates()) {
            const bool ofTheP = box.Left() >= c.pX - 2;
            EXPECT_EQ(box.IsClaimed(), ofTheP) << c.pX << ": the candidate at " << box.Left();
        }
    }
}

// The note areas are the heads of every stem of the created staves; a candidate goes when one of
// them covers more than 399 per mille of the smaller of the two. The full run drops the candidates
// no recogniser took that way.
TEST(FreeSymbolLocatorTest, NoteAreasExplainTheCandidatesTheyCover)
{
    test::TestPage page(800, 600);
    FreePage f(page, { 150 });
    CLocStave* pStave = f.located.GetOrCreateStave(0);
    CLocStem stem;
    test::SetStemRect(stem, 120, 100, 122, 160);
    stem.AddNote(0, CRect(100, 150, 120, 160)); // 20 x 10
    stem.AddNote(2, CRect(100, 130, 120, 140));
    pStave->InsertStemAt(0, stem);
    const CNoteAreaCollector areas(f.located);
    ASSERT_EQ(areas.GetAreas().size(), 2u);
    const struct
    {
        TRectXYWH box;
        bool explained;
    } cases[] = {
        { { 100, 150, 20, 10 }, true }, // the head itself
        { { 100, 150, 4, 10 }, true }, // inside: all of the smaller box, a fifth of the head
        { { 112, 150, 20, 10 }, true }, // 8 of 20 columns: 400 per mille
        { { 113, 150, 20, 10 }, false }, // 7 of 20: 350
        { { 100, 158, 20, 10 }, false }, // 2 of 10 rows: 200
        { { 100, 150, 0, 10 }, false }, // no extent
        { { 300, 150, 20, 10 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(areas.Explains(c.box), c.explained) << c.box.x << "," << c.box.y << " " << c.box.width;

    f.locator->SetFlags(CFreeSymbolLocator::FREE_NOTES);
    f.locator->SetRecognizer([](CRect&, int) { return false; });
    f.locator->Candidates() = { { 112, 150, 132, 160 }, { 113, 130, 133, 140 }, { 400, 150, 420, 160 } };
    f.locator->RecognizeCandidates();
    ASSERT_EQ(f.locator->GetCandidates().size(), 2u);
    for (const TCandidateBox& box : f.locator->GetCandidates())
        EXPECT_NE(box.left, 112);
}

} // namespace
} // namespace qm
