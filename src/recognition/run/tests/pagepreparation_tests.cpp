// Page preparation on drawn pages: staves of known line thickness and staff space, turned by known
// angles, bent, sprinkled with specks, with rhythm dots and noteheads that must survive.
#include "imaging/imagelib.h"
#include "recognition/run/pagepreparation.h"

#include "testdata.h"

#include <QDir>

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

struct TPixFree
{
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using TPix = std::unique_ptr<Pix, TPixFree>;

struct TImageFree
{
    void operator()(TImage* p) const { ImgFree(p); }
};
using TPage = std::unique_ptr<TImage, TImageFree>;

struct TDrawnPage
{
    int width = 1800;
    int height = 1400;
    int thickness = 2;
    int space = 20;
    double degrees = 0; // clockwise
    double bendPixels = 0; // a sine across the width, as a page that did not lie flat
    double speckDensity = 0; // the share of pixels flipped
    int dpi = 300;
};

// The centres of the dots and heads drawn on every page, relative to a staff's top line.
constexpr int kDotColumns[] = { 400, 800, 1200 };
constexpr int kFirstStaffTop = 150;
constexpr int kStaffDistance = 250;
constexpr int kStaves = 5;

// A page with ink as 1: five-line staves, a notehead and a rhythm dot beside it in the second
// space of every staff, turned and bent as asked, with specks.
TPix DrawInk(const TDrawnPage& d)
{
    TPix pix(pixCreate(d.width, d.height, 1));
    const auto put = [&](double x, double y) {
        // Turned about the page's centre, clockwise for a positive angle (y grows downwards).
        const double cx = x - d.width / 2.0;
        const double cy = y - d.height / 2.0;
        const double c = std::cos(d.degrees * M_PI / 180.0);
        const double s = std::sin(d.degrees * M_PI / 180.0);
        const int px = int(std::lround(cx * c - cy * s + d.width / 2.0));
        const int py = int(
            std::lround(cx * s + cy * c + d.height / 2.0 + d.bendPixels * std::sin(2 * M_PI * x / d.width)));
        if (px >= 0 && py >= 0 && px < d.width && py < d.height)
            pixSetPixel(pix.get(), px, py, 1);
    };
    for (int staff = 0; staff < kStaves; ++staff) {
        const int top = kFirstStaffTop + staff * kStaffDistance;
        for (int line = 0; line < 5; ++line)
            for (double x = 100; x < d.width - 100; x += 0.5)
                for (int t = 0; t < d.thickness; ++t)
                    put(x, top + line * d.space + t);
        for (int column : kDotColumns) {
            const double cy = top + 1.5 * d.space + d.thickness / 2.0;
            // A head a space high and 1.3 spaces wide, and a dot 0.4 of a space across.
            const double a = 0.65 * d.space;
            const double b = 0.5 * d.space;
            for (double y = -b; y <= b; y += 0.5)
                for (double x = -a; x <= a; x += 0.5)
                    if ((x * x) / (a * a) + (y * y) / (b * b) <= 1)
                        put(column + x, cy + y);
            const double r = 0.2 * d.space;
            const double dotX = column + a + 0.5 * d.space;
            for (double y = -r; y <= r; y += 0.5)
                for (double x = -r; x <= r; x += 0.5)
                    if (x * x + y * y <= r * r)
                        put(dotX + x, cy + y);
        }
    }
    if (d.speckDensity > 0) {
        std::mt19937 random(7);
        std::bernoulli_distribution flip(d.speckDensity);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                if (flip(random)) {
                    l_uint32 v = 0;
                    pixGetPixel(pix.get(), x, y, &v);
                    pixSetPixel(pix.get(), x, y, v ? 0 : 1);
                }
    }
    return pix;
}

// The hairlines every engraving shows somewhere (a slur's tapering ends, a tie, a slanted
// bracket's edges), a pixel wide: without them a drawn page of bars and blobs is as bare of single
// pixels as a scan whose ink bled. Drawn in the bottom margin, clear of the staves.
void DrawHairlines(Pix* pInk)
{
    const int h = pixGetHeight(pInk);
    for (int line = 0; line < 3; ++line)
        for (int x = 0; x < 240; ++x)
            pixSetPixel(pInk, 120 + 300 * line + x, h - 80 + x / (3 + line), 1);
}

// The ink pixels of one row.
l_int32 InkInRow(Pix* pInk, int y)
{
    l_int32 inRow = 0;
    pixCountPixelsInRow(pInk, y, &inRow, nullptr);
    return inRow;
}

// Each of the five lines of the staves whose top lines lie at `tops`, a space apart, is inked along
// at least nine tenths of the staff's width.
void ExpectStaffLinesDrawn(Pix* pInk, const std::vector<int>& tops, int nSpace, int nStaffWidth)
{
    for (int top : tops)
        for (int line = 0; line < 5; ++line)
            EXPECT_GT(InkInRow(pInk, top + line * nSpace), nStaffWidth * 9 / 10)
                << "staff " << top << " line " << line;
}

// The program's 1-bit page of the ink: paper as set bits, as a loaded page is kept.
TPage PageOf(Pix* pInk, int dpi)
{
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    TPage page(ImgNew());
    EXPECT_EQ(ImgCreate(page.get(), h, w, IMG_TYPE_BILEVEL), IMG_OK);
    ImgFillRect(page.get(), 0, 0, w, h, 1);
    for (int y = 0; y < h; ++y) {
        BYTE* row = ImgGetRow(page.get(), y);
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(pInk, x, y, &v);
            if (v)
                row[x >> 3] &= BYTE(~(0x80 >> (x & 7)));
        }
    }
    ImgSetDpiX(page.get(), dpi);
    ImgSetDpiY(page.get(), dpi);
    return page;
}

// A page's ink as a test case, and what the test expects of it.
struct TInkCase
{
    const char* name;
    Pix* ink;
    bool expected;
};

// Checks each case both as the test of the ink alone tells it and as page preparation reports it.
template <class TTell, class TReported>
void CheckInkCases(
    const std::vector<TInkCase>& cases, TTell tell, TReported reported, const std::string& context = "")
{
    for (const TInkCase& c : cases) {
        EXPECT_EQ(tell(c.ink), c.expected) << context << c.name;
        TPage page = PageOf(c.ink, 300);
        TPagePreparation report;
        ASSERT_TRUE(PreparePageImage(page.get(), &report)) << context << c.name;
        EXPECT_EQ(reported(report), c.expected) << context << c.name;
    }
}

// Prepares the drawn ink as a 300 dpi page and checks that it was measured at nSpace, that
// nRestored staff lines were drawn back and that every staff of tops stands on the prepared page.
void ExpectStavesRestored(Pix* pInk, const std::vector<int>& tops, int nSpace, int nRestored, int nStaffWidth)
{
    TPage page = PageOf(pInk, 300);
    TPagePreparation report;
    ASSERT_TRUE(PreparePageImage(page.get(), &report));
    EXPECT_EQ(report.scale.nStaffSpace, nSpace);
    EXPECT_EQ(report.nStaffLinesRestored, nRestored);
    TPix prepared(InkPixFromPage(page.get()));
    ASSERT_EQ(pixGetWidth(prepared.get()), pixGetWidth(pInk));
    ExpectStaffLinesDrawn(prepared.get(), tops, nSpace, nStaffWidth);
}

TEST(PagePreparation, StaffScaleIsMeasuredFromTheLines)
{
    struct TCase
    {
        int thickness, space;
        double degrees, specks;
    };
    const TCase cases[] = {
        { 1, 18, 0, 0 }, { 2, 20, 0, 0 }, { 3, 24, 0, 0 }, { 2, 10, 0, 0 }, // a 150 dpi scan
        { 2, 20, 2.0, 0 }, // turned: the runs grow by a thirtieth of a pixel
        { 2, 20, 0, 0.008 }, // noisy, after the smallest specks went
    };
    for (const TCase& c : cases) {
        TDrawnPage d;
        d.thickness = c.thickness;
        d.space = c.space;
        d.degrees = c.degrees;
        d.speckDensity = c.specks;
        TPix ink = DrawInk(d);
        if (c.specks > 0)
            ink.reset(pixSelectBySize(ink.get(), 2, 2, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr));
        const TStaffScale scale = MeasureStaffScale(ink.get());
        EXPECT_EQ(scale.nLineThickness, c.thickness) << c.thickness << " / " << c.space;
        EXPECT_EQ(scale.nStaffSpace, c.space) << c.thickness << " / " << c.space;
    }
    TPix blank(pixCreate(400, 300, 1));
    EXPECT_EQ(MeasureStaffScale(blank.get()).nStaffSpace, 0);
}

TEST(PagePreparation, SkewIsMeasuredWithinFiveDegreesAndBentPagesAreNotTurned)
{
    for (double degrees : { -4.5, -2.5, -1.0, -0.3, 0.0, 0.7, 1.5, 2.5, 4.0 }) {
        TDrawnPage d;
        d.degrees = degrees;
        TPix ink = DrawInk(d);
        EXPECT_NEAR(MeasurePageSkew(ink.get(), 5.0), degrees, 0.1) << degrees;
    }
    // Beyond the range asked for, no turn is guessed.
    TDrawnPage steep;
    steep.degrees = 8;
    TPix steepInk = DrawInk(steep);
    EXPECT_EQ(MeasurePageSkew(steepInk.get(), 5.0), 0.0);
    // Lines bent by a whole wave: their mean slope is no turn of the page.
    TDrawnPage bent;
    bent.bendPixels = 9;
    bent.degrees = 0.8;
    TPix bentInk = DrawInk(bent);
    EXPECT_EQ(MeasurePageSkew(bentInk.get(), 5.0), 0.0);
}

// A page that did not lie flat bends its staff lines; straightened, each line lies in its rows
// again across the page, a bracket before the staves notwithstanding, and a level page is left as
// it is.
TEST(PagePreparation, BentLinesAreStraightened)
{
    for (bool bracket : { false, true })
        for (double bend : { 0.0, 4.0, 9.0 }) {
            SCOPED_TRACE(bracket ? "a bracket before the staves" : "staves alone");
            TDrawnPage d;
            d.bendPixels = bend;
            TPix ink = DrawInk(d);
            // A bracket's strip matches the staves' strips beside it nowhere.
            if (bracket)
                pixRasterop(ink.get(), 70, kFirstStaffTop - 10, 20,
                    (kStaves - 1) * kStaffDistance + 4 * d.space + 20, PIX_SET, nullptr, 0, 0);
            TPix before(pixCopy(nullptr, ink.get()));
            const int moved = StraightenBentPage(ink.get());
            if (bend == 0) {
                EXPECT_EQ(moved, 0);
                l_int32 same = 0;
                pixEqual(before.get(), ink.get(), &same);
                EXPECT_TRUE(same);
                continue;
            }
            EXPECT_NEAR(moved, bend, 1.5) << bend;
            // Every line's ink within a row or two of one course across the width.
            for (int staff = 0; staff < kStaves; ++staff)
                for (int line = 0; line < 5; ++line) {
                    const int y = kFirstStaffTop + staff * kStaffDistance + line * d.space;
                    l_int32 most = 0;
                    for (int row = y - int(bend) - 2; row <= y + int(bend) + 2; ++row) {
                        l_int32 band = 0;
                        for (int t = 0; t < d.thickness + 1; ++t) {
                            l_int32 n = 0;
                            pixCountPixelsInRow(ink.get(), row + t, &n, nullptr);
                            band = std::max(band, n);
                        }
                        most = std::max(most, band);
                    }
                    EXPECT_GT(most, (d.width - 200) * 8 / 10)
                        << bend << " staff " << staff << " line " << line;
                }
        }
}

// Bent staff lines break into pieces that pass for faded ones: a bent page is straightened before
// any line is drawn back, so its staves get no straight line across their bent ones. The drawn
// page's sine, and a system cut from a page bent along sine waves both ways.
TEST(PagePreparation, BentPagesAreStraightenedBeforeFadedLinesAreLookedFor)
{
    TDrawnPage d;
    d.bendPixels = 9;
    TPix drawn = DrawInk(d);
    const QString path = test::testDataPath("run/tests/data/bentpage/leland-bent-system.tif");
    TPix cut(pixRead(path.toUtf8().constData()));
    ASSERT_TRUE(cut);
    for (Pix* pInk : { drawn.get(), cut.get() }) {
        TPage page = PageOf(pInk, 300);
        TPagePreparation report;
        ASSERT_TRUE(PreparePageImage(page.get(), &report));
        EXPECT_GE(report.nBendPixels, 5);
        EXPECT_EQ(report.nStaffLinesRestored, 0);
        EXPECT_FALSE(report.bThickened);
    }
}

// The ink pixels at the centres of the drawn dots, on a level page of the drawn size.
int DotsKept(Pix* pInk, const TDrawnPage& d)
{
    int kept = 0;
    for (int staff = 0; staff < kStaves; ++staff) {
        const int cy = kFirstStaffTop + staff * kStaffDistance + int(1.5 * d.space + d.thickness / 2.0);
        for (int column : kDotColumns) {
            const int dotX = column + int(0.65 * d.space + 0.5 * d.space);
            l_uint32 head = 0, dot = 0;
            pixGetPixel(pInk, column, cy, &head);
            pixGetPixel(pInk, dotX, cy, &dot);
            kept += int(head) + int(dot);
        }
    }
    return kept;
}

TEST(PagePreparation, NoisyPageLosesItsSpecksAndKeepsDotsAndHeads)
{
    TDrawnPage d;
    d.speckDensity = 0.008;
    TPix ink = DrawInk(d);
    TPage page = PageOf(ink.get(), d.dpi);
    TPagePreparation report;
    ASSERT_TRUE(PreparePageImage(page.get(), &report));
    EXPECT_EQ(report.scale.nStaffSpace, 20);
    EXPECT_GT(report.nSpecksRemoved, 10000);
    EXPECT_GT(report.nHolesFilled, 0);
    EXPECT_EQ(report.dSkewDegrees, 0.0);
    EXPECT_FALSE(report.bThickened);

    TPix prepared(InkPixFromPage(page.get()));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(DotsKept(prepared.get(), d), 2 * kStaves * 3);
    // What is left is the drawing: no more components than the clean page has, give or take
    // specks that touched it.
    TDrawnPage clean = d;
    clean.speckDensity = 0;
    TPix cleanInk = DrawInk(clean);
    l_int32 cleanCount = 0, preparedCount = 0;
    pixCountConnComp(cleanInk.get(), 8, &cleanCount);
    pixCountConnComp(prepared.get(), 8, &preparedCount);
    EXPECT_LE(preparedCount, cleanCount + 5);
    // The page is still the program's kind of page: the paper as set bits.
    const BYTE* row = ImgGetRow(page.get(), 5);
    EXPECT_EQ(row[10], 0xFF);
}

// Specks and holes go as Leptonica's selection by size removes them, pixel for pixel, with either
// connectivity: on a page of random ink, blobs and strokes, and diagonal chains that join only
// 8-connected.
TEST(PagePreparation, SmallComponentsGoAsLeptonicaSelectsThem)
{
    TPix ink(pixCreate(333, 211, 1));
    std::mt19937 random(11);
    std::bernoulli_distribution flip(0.08);
    for (int y = 0; y < 211; ++y)
        for (int x = 0; x < 333; ++x)
            if (flip(random))
                pixSetPixel(ink.get(), x, y, 1);
    pixRasterop(ink.get(), 40, 30, 120, 2, PIX_SET, nullptr, 0, 0);
    pixRasterop(ink.get(), 200, 20, 3, 150, PIX_SET, nullptr, 0, 0);
    pixRasterop(ink.get(), 250, 100, 9, 7, PIX_SET, nullptr, 0, 0);
    for (int k = 0; k < 6; ++k)
        pixSetPixel(ink.get(), 300 + k, 180 + k, 1);
    for (int size : { 1, 2, 3, 5 })
        for (bool diagonal : { true, false }) {
            SCOPED_TRACE(::testing::Message() << "size " << size << (diagonal ? " 8" : " 4") << "-connected");
            const int connectivity = diagonal ? 8 : 4;
            TPix expected(pixSelectBySize(
                ink.get(), size, size, connectivity, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr));
            int removed = 0;
            TPix kept(WithoutSmallComponents(ink.get(), size, diagonal, removed));
            ASSERT_TRUE(kept);
            l_int32 same = 0;
            pixEqual(expected.get(), kept.get(), &same);
            EXPECT_TRUE(same);
            TPix gone(pixSubtract(nullptr, ink.get(), expected.get()));
            l_int32 components = 0;
            pixCountConnComp(gone.get(), connectivity, &components);
            EXPECT_EQ(removed, components);
            EXPECT_GT(removed, 0);
        }
    int removed = 0;
    TPix grey(pixCreate(10, 10, 8));
    EXPECT_EQ(WithoutSmallComponents(grey.get(), 2, true, removed), nullptr);
}

TEST(PagePreparation, CleanLevelPageIsLeftAsItIs)
{
    TDrawnPage d;
    TPix ink = DrawInk(d);
    TPage page = PageOf(ink.get(), d.dpi);
    TPage before(ImgNew());
    ASSERT_EQ(ImgCopy(before.get(), page.get()), IMG_OK);
    TPagePreparation report;
    ASSERT_TRUE(PreparePageImage(page.get(), &report));
    EXPECT_FALSE(report.bChanged);
    EXPECT_EQ(report.nWorkingDpi, 300);
    ASSERT_EQ(ImgGetHeight(page.get()), ImgGetHeight(before.get()));
    for (int y = 0; y < ImgGetHeight(page.get()); ++y)
        ASSERT_EQ(
            std::memcmp(ImgGetRow(page.get(), y), ImgGetRow(before.get(), y), std::size_t(d.width / 8)), 0)
            << y;
}

TEST(PagePreparation, TurnedPageIsLevelledAndKeepsItsSize)
{
    TDrawnPage d;
    d.degrees = -2.0;
    TPix ink = DrawInk(d);
    TPage page = PageOf(ink.get(), d.dpi);
    TPagePreparation report;
    ASSERT_TRUE(PreparePageImage(page.get(), &report));
    EXPECT_NEAR(report.dSkewDegrees, -2.0, 0.1);
    EXPECT_EQ(ImgGetWidth(page.get()), d.width);
    EXPECT_EQ(ImgGetHeight(page.get()), d.height);
    TPix level(InkPixFromPage(page.get()));
    EXPECT_NEAR(MeasurePageSkew(level.get(), 5.0), 0.0, 0.1);
    // The first staff line lies in a row again, ink across most of the staff.
    l_int32 fullest = 0;
    for (int y = kFirstStaffTop - 3; y <= kFirstStaffTop + 3; ++y) {
        const l_int32 inRow = InkInRow(level.get(), y);
        fullest = std::max(fullest, inRow);
    }
    EXPECT_GT(fullest, (d.width - 200) * 9 / 10);
}

// A turn of a degree breaks staff lines a pixel thick into short steps, none reaching across the
// page, and they pass for faded lines: drawn back level across the tilted staves, they would leave
// the page as tilted and cross the true lines once it is levelled. Such a page is levelled as
// scanned, with no line drawn back. Cut from a turned page: two staves and parts of two more.
TEST(PagePreparation, TurnedPageWithThinLinesIsLevelledWithoutLinesDrawnBack)
{
    const QString path = test::testDataPath("run/tests/data/turnedpage/leipzig-turned-thin-staves.tif");
    TPix ink(pixRead(path.toUtf8().constData()));
    ASSERT_TRUE(ink);
    TPage page = PageOf(ink.get(), 300);
    TPagePreparation report;
    ASSERT_TRUE(PreparePageImage(page.get(), &report));
    EXPECT_NEAR(report.dSkewDegrees, -1.0, 0.1);
    EXPECT_EQ(report.nStaffLinesRestored, 0);
    EXPECT_EQ(report.scale.nStaffSpace, 16);
    TPix level(InkPixFromPage(page.get()));
    EXPECT_NEAR(MeasurePageSkew(level.get(), 5.0), 0.0, 0.1);
}

TEST(PagePreparation, SmallStavesAreEnlargedAndThinLinesThickened)
{
    struct TCase
    {
        int thickness, space, dpi;
        double scale;
        bool thickened;
        int workingDpi;
    };
    const TCase cases[] = {
        { 2, 10, 150, 2.0, false, 300 }, // a 150 dpi scan
        { 2, 8, 150, 2.0, false, 240 }, // read at its space, as its 300 dpi scan would be
        { 1, 6, 150, 20.0 / 6, false, 300 }, // staves small at 300 dpi too, brought to the usual space
        { 2, 14, 200, 20.0 / 14, false, 300 }, // a 200 dpi scan
        { 1, 24, 300, 1.0, true, 360 }, // a scan that thinned the strokes
        { 3, 40, 600, 1.0, false, 600 }, // a 600 dpi scan
    };
    for (const TCase& c : cases) {
        TDrawnPage d;
        d.thickness = c.thickness;
        d.space = c.space;
        d.dpi = c.dpi;
        TPix ink = DrawInk(d);
        DrawHairlines(ink.get());
        TPage page = PageOf(ink.get(), d.dpi);
        TPagePreparation report;
        ASSERT_TRUE(PreparePageImage(page.get(), &report));
        EXPECT_NEAR(report.dScale, c.scale, 0.01) << c.space;
        EXPECT_EQ(report.bThickened, c.thickened) << c.space;
        EXPECT_EQ(report.nWorkingDpi, c.workingDpi) << c.space;
        EXPECT_EQ(ImgGetDpiX(page.get()), c.workingDpi) << c.space;
        EXPECT_EQ(ImgGetWidth(page.get()), int(std::lround(d.width * c.scale))) << c.space;
        TPix prepared(InkPixFromPage(page.get()));
        const TStaffScale after = MeasureStaffScale(prepared.get());
        EXPECT_NEAR(after.nStaffSpace, c.space * c.scale, 1.0) << c.space;
        EXPECT_GE(after.nLineThickness, 2) << c.space;
    }
}

// A scan that thinned every stroke by a pixel can leave the staff lines standing, two pixels
// thick, while the stems went down to a pixel, or to less than an engraver draws them for the
// space: such a page is thickened back. Stems drawn at the usual width leave it as it is, and so
// does a page with too few stems to tell. Staves small enough to be enlarged tell it by their
// stems as scanned, most a pixel wide at 300 dpi: enlarged, the threshold decides their width.
TEST(PagePreparation, PagesWhoseStemsWereThinnedAreThickened)
{
    struct TCase
    {
        int stemWidth, space, stemsPerStaff;
        bool thickened;
        double scale;
        int boldEvery = 0; // every so many stems two pixels wider
    };
    const TCase cases[] = {
        { 1, 20, 40, true, 1.0 }, // stems a pixel wide
        { 2, 25, 40, true, 1.0 }, // narrower than a twelfth of the space
        { 3, 20, 40, false, 1.0 }, // the usual stems
        { 2, 16, 40, false, 1.0 }, // the usual stems of a small staff
        { 1, 20, 2, false, 1.0 }, // too few stems to tell
        { 1, 12, 40, true, 20.0 / 12, 3 }, // a small staff's stems mostly a pixel wide, enlarged
        { 2, 12, 40, false, 20.0 / 12, 3 }, // a small staff's usual stems, enlarged
    };
    for (const TCase& c : cases) {
        TDrawnPage d;
        d.space = c.space;
        TPix ink = DrawInk(d);
        for (int staff = 0; staff < kStaves; ++staff) {
            const int top = kFirstStaffTop + staff * kStaffDistance;
            for (int i = 0; i < c.stemsPerStaff; ++i) {
                const int width = c.stemWidth + (c.boldEvery > 0 && i % c.boldEvery == 0 ? 2 : 0);
                pixRasterop(ink.get(), 150 + i * 37, top - c.space / 2, width, 3 * c.space + c.space / 2,
                    PIX_SET, nullptr, 0, 0);
            }
        }
        DrawHairlines(ink.get());
        TPage page = PageOf(ink.get(), d.dpi);
        TPagePreparation report;
        ASSERT_TRUE(PreparePageImage(page.get(), &report));
        EXPECT_EQ(report.bThickened, c.thickened)
            << c.stemWidth << " / " << c.space << " / " << c.stemsPerStaff;
        EXPECT_NEAR(report.dScale, c.scale, 0.01) << c.stemWidth << " / " << c.space;
    }
}

// A 150 dpi scan doubles every stroke that straddles two of its pixels, so enlarged its stems come
// out bolder than any engraver draws them: they lose a pixel, and the staff lines stay found.
// Stems of the usual width keep theirs.
TEST(PagePreparation, StrokesALowResolutionMadeBoldAreThinnedBack)
{
    struct TCase
    {
        int stemWidth; // at 150 dpi
        bool thinnedBack;
        int enlargedStemWidth;
    };
    const TCase cases[] = {
        { 2, true, 4 }, // a quarter of the space; five pixels wide enlarged
        { 1, false, 3 }, // an eighth
    };
    for (const TCase& c : cases) {
        TDrawnPage d;
        d.width = 900;
        d.height = 700;
        d.thickness = 1;
        d.space = 8;
        d.dpi = 150;
        TPix ink = DrawInk(d);
        int stemX[40];
        for (int top = kFirstStaffTop; top + 5 * d.space < d.height; top += kStaffDistance) {
            for (int i = 0; i < 40; ++i) {
                stemX[i] = 60 + i * 19;
                pixRasterop(ink.get(), stemX[i], top - d.space / 2, c.stemWidth, 3 * d.space + d.space / 2,
                    PIX_SET, nullptr, 0, 0);
            }
        }
        TPage page = PageOf(ink.get(), d.dpi);
        TPagePreparation report;
        ASSERT_TRUE(PreparePageImage(page.get(), &report));
        EXPECT_EQ(report.dScale, 2.0) << c.stemWidth;
        EXPECT_EQ(report.bThinnedBack, c.thinnedBack) << c.stemWidth;
        EXPECT_FALSE(report.bThickened) << c.stemWidth;
        TPix prepared(InkPixFromPage(page.get()));
        // The stem's width across its middle row.
        const int y = 2 * kFirstStaffTop + d.space;
        int width = 0;
        for (int x = 2 * stemX[20] - 4; x < 2 * stemX[20] + 2 * c.stemWidth + 4; ++x) {
            l_uint32 v = 0;
            pixGetPixel(prepared.get(), x, y, &v);
            width += int(v);
        }
        EXPECT_EQ(width, c.enlargedStemWidth) << c.stemWidth;
        EXPECT_NEAR(MeasureStaffScale(prepared.get()).nStaffSpace, 2 * d.space, 1) << c.stemWidth;
    }
}

// A scan whose ink bled a pixel all round (every stroke, line, dot and hairline bolder, hollow
// heads and the gaps between beams closing) leaves no ink run a single pixel long: the pixel comes
// off again, giving back the page as drawn, small gaps filled. A page as drawn, a blurred page
// that kept some single pixels, and a page with too little ink to tell are left alone.
TEST(PagePreparation, InkThatBledAPixelAllRoundLosesIt)
{
    TDrawnPage d;
    TPix drawn = DrawInk(d);
    // Stems, and hollow heads whose holes a bleed narrows.
    for (int staff = 0; staff < kStaves; ++staff) {
        const int top = kFirstStaffTop + staff * kStaffDistance;
        for (int i = 0; i < 30; ++i) {
            pixRasterop(drawn.get(), 150 + i * 50, top - d.space / 2, 3, 3 * d.space, PIX_SET, nullptr, 0, 0);
            pixRasterop(drawn.get(), 170 + i * 50, top + d.space, 8, 6, PIX_CLR, nullptr, 0, 0);
        }
    }
    DrawHairlines(drawn.get());
    TPix bled(pixDilateBrick(nullptr, drawn.get(), 2, 2));
    TPix blurredInk(pixCopy(nullptr, bled.get()));
    // A blur that spread the ink keeps a few pixels alone in their rows.
    for (int i = 0; i < 80; ++i)
        pixSetPixel(blurredInk.get(), 60 + 20 * i, 60, 1);
    TPix little(pixCreate(d.width, d.height, 1));
    pixRasterop(little.get(), 100, 100, 400, 4, PIX_SET, nullptr, 0, 0);
    CheckInkCases(
        {
            { "bled", bled.get(), true },
            { "as drawn", drawn.get(), false },
            { "blurred", blurredInk.get(), false },
            { "too little ink", little.get(), false },
        },
        InkBledByAPixel, [](const TPagePreparation& r) { return r.bBleedUndone; });
    EXPECT_FALSE(InkBledByAPixel(nullptr));

    TPage page = PageOf(bled.get(), 300);
    TPagePreparation report;
    ASSERT_TRUE(PreparePageImage(page.get(), &report));
    EXPECT_TRUE(report.bChanged);
    EXPECT_FALSE(report.bThickened);
    EXPECT_EQ(report.scale.nLineThickness, d.thickness);
    TPix prepared(InkPixFromPage(page.get()));
    TPix closed(pixCloseBrick(nullptr, drawn.get(), 2, 2));
    l_int32 differing = -1;
    pixCountPixels(pixXor(closed.get(), closed.get(), prepared.get()), &differing, nullptr);
    EXPECT_EQ(differing, 0);
    l_int32 bledDiffering = 0;
    pixCountPixels(pixXor(bled.get(), bled.get(), drawn.get()), &bledDiffering, nullptr);
    EXPECT_GT(bledDiffering, 10000);
}

// Runs the check on each committed sample page, one per look: its name, its ink (as set bits),
// the ink bled a pixel all round (a 2x2 dilation) and the page blurred over three pixels each way.
template <class TCheck> void ForEachSamplePage(TCheck check)
{
    const QDir sample(test::testDataPath("../../tools/omrcorpus/sample"));
    const QStringList pages = sample.entryList(QStringList { "*.tif" }, QDir::Files);
    ASSERT_GE(pages.size(), 7);
    for (const QString& name : pages) {
        TPix ink(pixRead(sample.filePath(name).toUtf8().constData()));
        ASSERT_TRUE(ink) << name.toStdString();
        l_int32 set = 0;
        pixCountPixels(ink.get(), &set, nullptr);
        if (2 * std::int64_t(set) > std::int64_t(pixGetWidth(ink.get())) * pixGetHeight(ink.get()))
            pixInvert(ink.get(), ink.get());
        TPix bled(pixDilateBrick(nullptr, ink.get(), 2, 2));
        TPix grey(pixConvert1To8(nullptr, ink.get(), 255, 0));
        TPix blurred(pixBlockconv(grey.get(), 1, 1));
        check(name.toStdString(), ink.get(), bled.get(), blurred.get());
    }
}

// Engraved pages of every look show single pixels (their hairlines, curves' tips and slanted
// edges), and so do their copies a light blur softened; copies whose ink spread a pixel all round,
// bled or blurred so far, show none.
TEST(PagePreparation, EngravedPagesShowSinglePixelsUnlessTheirInkSpreadAPixelAllRound)
{
    ForEachSamplePage([](const std::string& name, Pix* ink, Pix* bled, Pix* blurred) {
        EXPECT_FALSE(InkBledByAPixel(ink)) << name;
        EXPECT_TRUE(InkBledByAPixel(bled)) << name;
        // The blur thresholded where four of the nine are ink (the strokes keep their width), or
        // two (the ink spreads a pixel beyond every edge).
        for (const auto& [threshold, spread] : { std::pair { 170, false }, std::pair { 200, true } }) {
            TPix blurredInk(pixThresholdToBinary(blurred, threshold));
            EXPECT_EQ(InkBledByAPixel(blurredInk.get()), spread) << name << " " << threshold;
        }
    });
}

// The paper a 2x2 closing fills, as Leptonica's safe closing (paper past the edges) does it.
long LeptonicaClosingFills(Pix* pInk)
{
    TPix closed(pixCloseSafeBrick(nullptr, pInk, 2, 2));
    pixSubtract(closed.get(), closed.get(), pInk);
    l_int32 filled = 0;
    pixCountPixels(closed.get(), &filled, nullptr);
    return filled;
}

// Every engraving keeps notches a pixel wide at its curves and slants and between strokes close
// together, which a 2x2 closing fills; the same page with every stroke worn a pixel all round keeps
// none. Bled or blurred ink is not worn, and a page whose bleed is undone is not taken for worn.
TEST(PagePreparation, EngravedPagesKeepNotchesAPixelWideUnlessEveryStrokeWasWorn)
{
    ForEachSamplePage([](const std::string& name, Pix* ink, Pix* bled, Pix* blurred) {
        TPix worn(pixErodeBrick(nullptr, ink, 2, 2));
        TPix blurredInk(pixThresholdToBinary(blurred, 170));
        const std::vector<TInkCase> cases = {
            { "as engraved", ink, false },
            { "worn", worn.get(), true },
            { "bled", bled, false },
            { "blurred", blurredInk.get(), false },
        };
        for (const TInkCase& c : cases)
            EXPECT_EQ(PaperFilledByClosing(c.ink), LeptonicaClosingFills(c.ink)) << name << " " << c.name;
        CheckInkCases(
            cases, InkWornByAPixel, [](const TPagePreparation& r) { return r.bWorn; }, name + " ");
    });
    TPix little(pixCreate(600, 600, 1));
    pixRasterop(little.get(), 100, 100, 400, 4, PIX_SET, nullptr, 0, 0);
    EXPECT_FALSE(InkWornByAPixel(little.get()));
    EXPECT_FALSE(InkWornByAPixel(nullptr));
    EXPECT_EQ(PaperFilledByClosing(nullptr), -1);
    // Speckled pages of widths around a word's, ink on their edges: every notch a 2x2 closing fills,
    // at the page's edges and across words too, is counted as Leptonica's closing fills it.
    std::uint32_t seed = 12345;
    for (int width : { 1, 2, 31, 32, 33, 64, 77 }) {
        TPix speckled(pixCreate(width, 45, 1));
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                if ((seed >> 24) % 3 == 0)
                    pixSetPixel(speckled.get(), x, y, 1);
            }
        EXPECT_EQ(PaperFilledByClosing(speckled.get()), LeptonicaClosingFills(speckled.get())) << width;
    }
}

// Systems of one and two staves with barlines through each system, two pixels thick lines, some
// of which the scan lost: the rows of every staff line as the engraver drew them.
struct TFadedPage
{
    TPix ink;
    std::vector<int> lineRows; // the first row of each staff line drawn
};

TFadedPage DrawFadedPage(int space, bool bLoseLines)
{
    constexpr int kWidth = 1800;
    constexpr int kHeight = 1500;
    constexpr int kLeft = 100;
    constexpr int kRight = 1700;
    TFadedPage page;
    page.ink.reset(pixCreate(kWidth, kHeight, 1));
    struct TSystem
    {
        std::vector<int> tops;
        std::vector<int> kept; // staff * 5 + line of the lines that survive
    };
    const int low = 10 * space;
    const TSystem systems[] = {
        { { 150, 150 + low }, { 1, 8 } }, // a line in each staff
        { { 500 + low }, { 4 } }, // one staff
        { { 700 + low, 700 + 2 * low }, {} }, // only the barlines
    };
    for (const TSystem& system : systems) {
        for (std::size_t staff = 0; staff < system.tops.size(); ++staff) {
            for (int line = 0; line < 5; ++line) {
                const int row = system.tops[staff] + line * space;
                page.lineRows.push_back(row);
                const bool kept = std::find(system.kept.begin(), system.kept.end(), int(staff) * 5 + line)
                    != system.kept.end();
                if (!bLoseLines || kept)
                    pixRasterop(page.ink.get(), kLeft, row, kRight - kLeft + 1, 2, PIX_SET, nullptr, 0, 0);
            }
        }
        const int top = system.tops.front();
        const int bottom = system.tops.back() + 4 * space + 1;
        for (int x : { kLeft, 600, 1100, kRight - 2 })
            pixRasterop(page.ink.get(), x, top, 3, bottom - top + 1, PIX_SET, nullptr, 0, 0);
    }
    // A notehead on a lost line, which must not be taken for a line or a barline.
    pixRasterop(page.ink.get(), 800, systems[0].tops[0] + 2 * space - space / 2, space * 13 / 10, space,
        PIX_SET, nullptr, 0, 0);
    return page;
}

TEST(PagePreparation, StaffLinesLostToThinningAreDrawnBackBetweenTheBarlines)
{
    for (int space : { 14, 18, 25 }) {
        TFadedPage faded = DrawFadedPage(space, true);
        const int restored = RestoreFadedStaffLines(faded.ink.get());
        EXPECT_EQ(restored, int(faded.lineRows.size()) - 3) << space;
        TFadedPage whole = DrawFadedPage(space, false);
        // Every line back where it was drawn, across the staff, and no line anywhere else.
        for (int y = 0; y < int(pixGetHeight(whole.ink.get())); ++y) {
            const l_int32 drawn = InkInRow(whole.ink.get(), y);
            const l_int32 back = InkInRow(faded.ink.get(), y);
            const bool line = drawn > 1000;
            EXPECT_EQ(back > 1000, line) << space << " row " << y;
            if (line) {
                EXPECT_GE(back, drawn - 20) << space << " row " << y;
            }
        }
        // A page whose lines all survived is left as it is.
        TPix before(pixCopy(nullptr, whole.ink.get()));
        EXPECT_EQ(RestoreFadedStaffLines(whole.ink.get()), 0) << space;
        l_int32 same = 0;
        pixEqual(before.get(), whole.ink.get(), &same);
        EXPECT_TRUE(same) << space;
    }
}

// A blur that took the staff lines rounds the barlines' ends off too, a couple of pixels each, so
// that they place a staff a pixel or two off and measure its space short; the stubs the lines left
// beside the stems that crossed them still mark their rows. Lines drawn back on a blurred page lie
// on those rows; a thinned page, which leaves no stubs, keeps the barlines' placing.
TEST(PagePreparation, LinesDrawnBackOnABlurredPageLieWhereTheirStubsAre)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 100;
    constexpr int kRight = 1700;
    constexpr int kShortened = 2;
    const int tops[] = { 150, 450, 750, 1050 };
    TPix ink(pixCreate(1800, 1300, 1));
    for (int top : tops) {
        // Lines two pixels thick once stood at top + k * space.
        const int bottom = top + 4 * kSpace + 1;
        for (int x : { kLeft, 600, 1100, kRight - 2 })
            pixRasterop(
                ink.get(), x, top + kShortened, 3, bottom - top + 1 - 2 * kShortened, PIX_SET, nullptr, 0, 0);
        for (int x = 150; x < 1650; x += 29) {
            if (std::abs(x - 600) < 10 || std::abs(x - 1100) < 10)
                continue;
            pixRasterop(ink.get(), x, top - kSpace / 2, 2, 5 * kSpace, PIX_SET, nullptr, 0, 0);
            for (int k = 0; k < 5; ++k)
                pixRasterop(ink.get(), x - 2, top + k * kSpace, 6, 2, PIX_SET, nullptr, 0, 0);
        }
    }
    // The most rows a drawn line's centre lies off its engraved centre, over the staves.
    const auto farthestOff = [&](Pix* pRestored) {
        double most = 0;
        for (int top : tops)
            for (int k = 0; k < 5; ++k) {
                const double engraved = top + k * kSpace + 0.5;
                double rows = 0, weight = 0;
                for (int y = int(engraved) - 6; y <= int(engraved) + 6; ++y) {
                    const l_int32 inRow = InkInRow(pRestored, y);
                    if (inRow > (kRight - kLeft) * 9 / 10) {
                        rows += inRow * double(y);
                        weight += inRow;
                    }
                }
                most = std::max(most, weight > 0 ? std::fabs(rows / weight - engraved) : 99.0);
            }
        return most;
    };
    for (bool blurred : { true, false }) {
        TPix restored(pixCopy(nullptr, ink.get()));
        EXPECT_EQ(RestoreFadedStaffLines(restored.get(), kSpace, blurred), 5 * int(std::size(tops)))
            << blurred;
        if (blurred) {
            EXPECT_LE(farthestOff(restored.get()), 1.0);
        } else {
            EXPECT_GT(farthestOff(restored.get()), 1.0);
        }
    }
}

// A blur rounds filled heads out, and the staff lines drawn back across their rows fill their
// boxes further, as a beam's piece would: on a blurred page they still count as heads, and the
// stems the blur took between them and their beam come back. Cut from a blurred page as its
// preparation has it when it looks for those stems.
TEST(PagePreparation, BlurredHeadsUnderABeamGetTheirStemsBack)
{
    const QString path = test::testDataPath("run/tests/data/blurredheads/gootville-blurred-beamed-heads.tif");
    TPix ink(pixRead(path.toUtf8().constData()));
    ASSERT_TRUE(ink);
    constexpr int kSpace = 16;
    // The right edges of three heads a blur left without their stems, below a beam of three.
    constexpr int kHeadRight[] = { 118, 153, 188 };
    constexpr int kBelowBeam = 85, kAboveHeads = 125;
    const auto stemRows = [&](Pix* pInk, int right) {
        int rows = 0;
        for (int y = kBelowBeam; y <= kAboveHeads; ++y) {
            bool inked = false;
            for (int x = right - 4; x <= right + 1; ++x) {
                l_uint32 v = 0;
                pixGetPixel(pInk, x, y, &v);
                inked = inked || v != 0;
            }
            rows += inked;
        }
        return rows;
    };
    for (bool blurred : { false, true }) {
        TPix restored(pixCopy(nullptr, ink.get()));
        RestoreStemsUnderBeams(restored.get(), kSpace, blurred);
        for (int right : kHeadRight) {
            const int rows = stemRows(restored.get(), right);
            if (blurred) {
                EXPECT_EQ(rows, kAboveHeads - kBelowBeam + 1) << right;
            } else {
                EXPECT_LE(rows, 4) << right;
            }
        }
    }
}

// A blur takes staff lines a pixel or two thick and leaves the stems and barlines as wide as they
// were: the lines come back and the page is not thickened, which would merge its beams and fill
// its hollow heads. A thinning that took the lines took a pixel off the stems too: that page is.
TEST(PagePreparation, PagesThatLostOnlyTheirLinesKeepTheirStrokes)
{
    for (int stemWidth : { 3, 1 }) {
        constexpr int kSpace = 20;
        TFadedPage faded = DrawFadedPage(kSpace, true);
        for (int x = 150; x < 1650; x += 23)
            for (int top : { 150, 700 + 10 * kSpace })
                pixRasterop(
                    faded.ink.get(), x, top + kSpace / 2, stemWidth, 3 * kSpace, PIX_SET, nullptr, 0, 0);
        DrawHairlines(faded.ink.get());
        TPage page = PageOf(faded.ink.get(), 300);
        TPagePreparation report;
        ASSERT_TRUE(PreparePageImage(page.get(), &report));
        EXPECT_GE(report.nStaffLinesRestored, 5) << stemWidth;
        EXPECT_EQ(report.bThickened, stemWidth == 1);
        // A stem is as wide as drawn, or a pixel wider where thickened.
        TPix prepared(InkPixFromPage(page.get()));
        int width = 0;
        for (int x = 145; x < 160; ++x) {
            l_uint32 v = 0;
            pixGetPixel(prepared.get(), x, 150 + kSpace / 2 + kSpace + kSpace / 2, &v);
            width += int(v);
        }
        EXPECT_EQ(width, stemWidth == 1 ? 2 : stemWidth);
    }
}

// A scan that kept only some lines can mislead the page's measured staff space: with every
// other line kept it measures twice or three times the space. The lines are then drawn back a
// space apart, in every staff of every system, and nowhere else.
TEST(PagePreparation, LinesAreDrawnBackAtTheSpaceTheBarlinesGiveWhenTheMeasuredSpaceIsTwice)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 100;
    constexpr int kRight = 1700;
    constexpr int kStaffDistance = 9 * kSpace;
    struct TCase
    {
        const char* name;
        std::vector<std::vector<int>> kept; // per staff of a system, the lines that survived
        int measured = 2; // the spaces the page measured between its surviving lines
    };
    const TCase cases[] = {
        { "a staff's two top lines", { { 0, 1 } } },
        { "the second and fourth lines", { { 1, 3 } } },
        { "the first, third and fifth lines", { { 0, 2, 4 } } },
        { "three staves, each with every other line", { { 1, 3 }, { 0, 2, 4 }, { 1, 3 } } },
        // From one staff's fourth line to the next one's second.
        { "the second and fourth lines, three spaces measured", { { 1, 3 } }, 3 },
    };
    for (const TCase& c : cases) {
        // Systems down the page as far as they go, each with its barlines.
        const int staves = int(c.kept.size());
        const int height = (staves - 1) * kStaffDistance + 4 * kSpace + 2;
        std::vector<int> tops;
        for (int top = 100; top + height < 1400; top += height + 6 * kSpace)
            tops.push_back(top);
        TPix ink(pixCreate(1800, 1400, 1));
        for (int top : tops) {
            for (int staff = 0; staff < staves; ++staff)
                for (int line : c.kept[staff])
                    pixRasterop(ink.get(), kLeft, top + staff * kStaffDistance + line * kSpace,
                        kRight - kLeft + 1, 2, PIX_SET, nullptr, 0, 0);
            for (int x : { kLeft, 700, 1200, kRight - 2 })
                pixRasterop(ink.get(), x, top, 3, height, PIX_SET, nullptr, 0, 0);
        }
        RestoreFadedStaffLines(ink.get(), c.measured * kSpace);
        std::vector<bool> lineRow(pixGetHeight(ink.get()), false);
        for (int top : tops)
            for (int staff = 0; staff < staves; ++staff)
                for (int line = 0; line < 5; ++line) {
                    const int y = top + staff * kStaffDistance + line * kSpace;
                    lineRow[y] = lineRow[y + 1] = true;
                    const l_int32 inRow = InkInRow(ink.get(), y);
                    EXPECT_GT(inRow, (kRight - kLeft) * 9 / 10)
                        << c.name << ": system at " << top << " staff " << staff << " line " << line;
                }
        for (int y = 0; y < int(lineRow.size()); ++y) {
            const l_int32 inRow = InkInRow(ink.get(), y);
            if (!lineRow[y]) {
                EXPECT_LT(inRow, 100) << c.name << ": row " << y;
            }
        }
    }
}

// Systems of two staves whose first staff kept its second and fifth lines, three spaces apart, and
// whose second kept its middle line: no lone staff's barlines give the space, and the three spaces
// measured place none of the lines. The lines come back a space apart, also where notes, beams and
// slurs left a quarter of a lost line's row inked.
TEST(PagePreparation, TwoStaffSystemsThatKeptLinesThreeSpacesApartAreDrawnBack)
{
    constexpr int kSpace = 20;
    constexpr int kLeft = 100;
    constexpr int kRight = 1700;
    constexpr int kStaffDistance = 13 * kSpace + 6; // not a whole number of spaces
    constexpr int kHeight = kStaffDistance + 4 * kSpace + 2;
    const int tops[] = { 150, 650, 1150 };
    const std::vector<int> kept[] = { { 1, 4 }, { 2 } };
    TPix ink(pixCreate(1800, 1700, 1));
    for (int top : tops) {
        for (int staff = 0; staff < 2; ++staff) {
            const int staffTop = top + staff * kStaffDistance;
            for (int line : kept[staff])
                pixRasterop(ink.get(), kLeft, staffTop + line * kSpace, kRight - kLeft + 1, 2, PIX_SET,
                    nullptr, 0, 0);
        }
        // Marks along the first staff's lost middle line: a quarter of its length.
        for (int x = kLeft + 50; x < kRight - 100; x += 160)
            pixRasterop(ink.get(), x, top + 2 * kSpace - 1, 40, 3, PIX_SET, nullptr, 0, 0);
        for (int x : { kLeft, 700, 1200, kRight - 2 })
            pixRasterop(ink.get(), x, top, 3, kHeight, PIX_SET, nullptr, 0, 0);
    }
    EXPECT_EQ(RestoreFadedStaffLines(ink.get(), 3 * kSpace), 3 * (3 + 4));
    for (int top : tops)
        for (int staff = 0; staff < 2; ++staff)
            for (int line = 0; line < 5; ++line) {
                const int y = top + staff * kStaffDistance + line * kSpace;
                l_int32 most = 0;
                for (int row = y - 1; row <= y + 2; ++row) {
                    const l_int32 inRow = InkInRow(ink.get(), row);
                    most = std::max(most, inRow);
                }
                EXPECT_GT(most, (kRight - kLeft) * 9 / 10)
                    << "system at " << top << " staff " << staff << " line " << line;
            }
}

// A page whose staves are whole keeps the space it measured: the half fits its lines as well.
TEST(PagePreparation, WholeStavesAtTheMeasuredSpaceAreLeftAsTheyAre)
{
    constexpr int kSpace = 18;
    TPix ink(pixCreate(1800, 900, 1));
    for (int top : { 150, 150 + 9 * kSpace, 150 + 20 * kSpace })
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), 100, top + line * kSpace, 1600, 2, PIX_SET, nullptr, 0, 0);
    // A two-staff system and a lone staff.
    for (int x : { 100, 800, 1698 }) {
        pixRasterop(ink.get(), x, 150, 3, 13 * kSpace + 2, PIX_SET, nullptr, 0, 0);
        pixRasterop(ink.get(), x, 150 + 20 * kSpace, 3, 4 * kSpace + 2, PIX_SET, nullptr, 0, 0);
    }
    TPix before(pixCopy(nullptr, ink.get()));
    EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), 0);
    l_int32 same = 0;
    pixEqual(before.get(), ink.get(), &same);
    EXPECT_TRUE(same);
}

// A blur that kept only the second and fifth lines of each staff leaves them three spaces apart,
// as far as four spaces of a smaller staff, and spreads the stubs of the others beside the barlines
// over a few rows; the heads, drawn smaller than the space, agree with the smaller staff. The stubs
// place the lines themselves: the page is measured at its own space, and its staves come back there.
TEST(PagePreparation, BlurredStubsBesideTheBarlinesTellTheStaffSpace)
{
    constexpr int kSpace = 17;
    constexpr int kLeft = 150;
    constexpr int kRight = 2250;
    constexpr int kTops[] = { 200, 550, 900, 1250 };
    TPix ink(pixCreate(2400, 1500, 1));
    for (const int top : kTops) {
        for (int line : { 1, 4 })
            pixRasterop(ink.get(), kLeft, top + line * kSpace, kRight - kLeft + 1, 2, PIX_SET, nullptr, 0, 0);
        for (int x : { kLeft, 800, 1500, kRight - 2 }) {
            pixRasterop(ink.get(), x, top, 3, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
            pixRasterop(ink.get(), x - 2, top, 7, 4, PIX_SET, nullptr, 0, 0);
            for (int line : { 2, 3 })
                pixRasterop(ink.get(), x - 2, top + line * kSpace - 2, 7, 5, PIX_SET, nullptr, 0, 0);
        }
        // Filled heads 14 pixels high, in the spaces.
        for (int x = 300; x < 2100; x += 120) {
            const double cx = x, cy = top + (1 + (x / 120) % 3) * kSpace + kSpace / 2.0;
            for (int y = -7; y <= 7; ++y)
                for (int dx = -9; dx <= 9; ++dx)
                    if (dx * dx / 81.0 + y * y / 49.0 <= 1)
                        pixSetPixel(ink.get(), int(cx) + dx, int(cy) + y, 1);
        }
    }
    TPage page = PageOf(ink.get(), 300);
    TPagePreparation report;
    ASSERT_TRUE(PreparePageImage(page.get(), &report));
    EXPECT_EQ(report.dScale, 1);
    EXPECT_NEAR(report.scale.nStaffSpace, kSpace, 1);
    TPix prepared(InkPixFromPage(page.get()));
    for (const int top : kTops)
        for (int line : { 0, 2, 3 }) {
            const int y = top + line * kSpace;
            EXPECT_GT(std::max({ InkInRow(prepared.get(), y - 1), InkInRow(prepared.get(), y),
                          InkInRow(prepared.get(), y + 1) }),
                (kRight - kLeft) * 9 / 10)
                << "staff " << top << " line " << line;
        }
}

// A blurred scan can erase every line of a staff and every stub at its stems, and keep only the
// stubs beside its barlines: both sides of an inner barline, the left of the closing one, the right
// of the start line. Two barlines whose ends and stubs lie at one staff's five rows bring it back,
// from the page's left margin to its last barline. A staff whose lines are there, level or bent,
// and a lone barline with stubs, bring nothing.
TEST(PagePreparation, StavesErasedAltogetherComeBackAtTheStubsBesideTheirBarlines)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    constexpr int kSystemTop = 200;
    constexpr int kLowerTop = kSystemTop + 9 * kSpace;
    constexpr int kKeptTop = 650;
    constexpr int kLoneBarTop = 900;
    TPix ink(pixCreate(1800, 1100, 1));
    // A barline from the top line of the staff at top to the bottom line of the one at bottom, with
    // a stub of two pixels on each side asked for at every line.
    const auto barline = [&](int x, int top, int bottom, bool left, bool right) {
        pixRasterop(ink.get(), x, top, 2, bottom + 4 * kSpace - top + 1, PIX_SET, nullptr, 0, 0);
        for (int staff : { top, bottom })
            for (int line = 0; line < 5; ++line) {
                const int y = staff + line * kSpace;
                if (left)
                    pixRasterop(ink.get(), x - 2, y, 2, 1, PIX_SET, nullptr, 0, 0);
                if (right)
                    pixRasterop(ink.get(), x + 2, y, 2, 1, PIX_SET, nullptr, 0, 0);
            }
    };
    barline(kLeft, kSystemTop, kLowerTop, false, true);
    barline(900, kSystemTop, kLowerTop, true, true);
    barline(kRight - 2, kSystemTop, kLowerTop, true, false);
    // A staff that kept its lines, bent by three pixels across the page, with its barlines.
    for (int line = 0; line < 5; ++line)
        for (int x = kLeft; x <= kRight; ++x)
            pixSetPixel(ink.get(), x, kKeptTop + line * kSpace + 3 * (x - kLeft) / (kRight - kLeft), 1);
    for (int x : { 700, kRight - 2 })
        pixRasterop(ink.get(), x, kKeptTop, 2, 4 * kSpace + 3, PIX_SET, nullptr, 0, 0);
    barline(800, kLoneBarTop, kLoneBarTop, true, true);
    TPix before(pixCopy(nullptr, ink.get()));

    EXPECT_EQ(RestoreStavesAtBarlineStubs(ink.get()), 10);
    for (int top : { kSystemTop, kLowerTop })
        for (int line = 0; line < 5; ++line)
            EXPECT_GE(InkInRow(ink.get(), top + line * kSpace), kRight - kLeft - 1)
                << "staff " << top << " line " << line;
    for (int y = kKeptTop - kSpace; y < pixGetHeight(ink.get()); ++y)
        EXPECT_EQ(InkInRow(ink.get(), y), InkInRow(before.get(), y)) << "row " << y;
}

// A blurred scan can erase every staff line and keep only the ink either side of the stems and
// barlines that crossed them. Those rows, five a space apart, bring the staff back; ledger lines,
// crossed by a few stems above the staff, must not shift it.
TEST(PagePreparation, StaffLinesErasedAltogetherAreDrawnBackFromTheStrokesThatCrossedThem)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    const int tops[] = { 200, 200 + 8 * kSpace };
    // A stroke from y0 to y1 with a tick either side wherever it crosses one of the rows.
    const auto stroke = [](Pix* ink, int x, int y0, int y1, const std::vector<int>& rows) {
        pixRasterop(ink, x, y0, 2, y1 - y0 + 1, PIX_SET, nullptr, 0, 0);
        for (int y : rows)
            if (y > y0 && y < y1)
                pixRasterop(ink, x - 2, y, 6, 1, PIX_SET, nullptr, 0, 0);
    };
    for (bool linesThere : { false, true }) {
        TPix ink(pixCreate(1800, 700, 1));
        std::vector<int> lineRows;
        for (int top : tops)
            for (int line = 0; line < 5; ++line)
                lineRows.push_back(top + line * kSpace);
        if (linesThere)
            for (int y : lineRows)
                pixRasterop(ink.get(), kLeft, y, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
        // Barlines through the system, stems three and a half spaces long, and stems of notes on
        // two ledger lines above the upper staff, which cross those.
        for (int x : { kLeft, 900, kRight - 1 })
            stroke(ink.get(), x, tops[0], tops[1] + 4 * kSpace, lineRows);
        for (int top : tops)
            for (int x = 300; x < 1600; x += 90)
                stroke(ink.get(), x, top + kSpace / 2 + (x / 90 % 3) * kSpace / 2,
                    top + 4 * kSpace + kSpace / 2, lineRows);
        std::vector<int> withLedgers = lineRows;
        withLedgers.push_back(tops[0] - kSpace);
        withLedgers.push_back(tops[0] - 2 * kSpace);
        for (int x = 340; x < 1000; x += 90)
            stroke(ink.get(), x, tops[0] - 2 * kSpace - 3, tops[0] + 2 * kSpace, withLedgers);

        TPix before(pixCopy(nullptr, ink.get()));
        const int restored = RestoreStaffLinesFromCrossings(ink.get());
        if (linesThere) {
            EXPECT_EQ(restored, 0);
            l_int32 same = 0;
            pixEqual(before.get(), ink.get(), &same);
            EXPECT_TRUE(same);
            continue;
        }
        EXPECT_EQ(restored, 10);
        for (int y = 0; y < int(pixGetHeight(ink.get())); ++y) {
            const l_int32 inRow = InkInRow(ink.get(), y);
            const bool line
                = std::any_of(lineRows.begin(), lineRows.end(), [y](int r) { return std::abs(y - r) <= 1; });
            if (line && std::count(lineRows.begin(), lineRows.end(), y) > 0) {
                EXPECT_GT(inRow, (kRight - kLeft) * 9 / 10) << "row " << y;
            }
            if (!line) {
                EXPECT_LT(inRow, 200) << "row " << y;
            }
        }
    }
}

// Four rows crossed as staff lines are, a space apart, fit a staff that lost its bottom line's
// crossings as well as one that lost its top line's, and a ledger line's crossings a space above
// would take the second: the barlines ending at the first's outer lines place it.
TEST(PagePreparation, StaffMissingACrossedLineIsPlacedByItsBarlines)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    constexpr int kTop = 200;
    TPix ink(pixCreate(1800, 400, 1));
    // A stroke from y0 to y1 with a tick either side wherever it crosses one of the rows.
    const auto stroke = [&](int x, int y0, int y1, const std::vector<int>& rows) {
        pixRasterop(ink.get(), x, y0, 2, y1 - y0 + 1, PIX_SET, nullptr, 0, 0);
        for (int y : rows)
            if (y > y0 && y < y1)
                pixRasterop(ink.get(), x - 2, y, 6, 1, PIX_SET, nullptr, 0, 0);
    };
    const std::vector<int> upperFour = { kTop, kTop + kSpace, kTop + 2 * kSpace, kTop + 3 * kSpace };
    // Barlines a blur left bare, stems crossing the upper four lines, and stems of notes on a
    // ledger line above the staff.
    for (int x : { kLeft, 900, kRight - 1 })
        stroke(x, kTop, kTop + 4 * kSpace, {});
    for (int x = 300; x < 1600; x += 110)
        stroke(x, kTop - kSpace / 2, kTop + 7 * kSpace / 2, upperFour);
    for (int x = 355; x < 600; x += 110)
        stroke(x, kTop - 3 * kSpace / 2 - 3, kTop + 3 * kSpace / 2, { kTop - kSpace, kTop, kTop + kSpace });

    // (The lines reach across the crossed strokes.)
    EXPECT_EQ(RestoreStaffLinesFromCrossings(ink.get()), 5);
    for (int line = 0; line < 5; ++line)
        EXPECT_GT(InkInRow(ink.get(), kTop + line * kSpace), 1100) << "line " << line;
    EXPECT_LT(InkInRow(ink.get(), kTop - kSpace), 200);
}

// A thinned or blurred scan can erase staff lines a pixel thick altogether, and with them every
// stub at the stems: only the barlines, the filled heads, stems and beams are left. The heads give
// the staff space roughly (a thinned scan, leaving stems a pixel wide, took a pixel off them; a
// blurred one spread them by two), the barlines of the lone staves exactly, and the staves come
// back between them; the same page with its lines keeps them as they are.
TEST(PagePreparation, StavesWhoseLinesVanishedAreDrawnBackAtTheSpaceOfHeadsAndBarlines)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    const int tops[] = { 200, 500, 800 };
    const struct
    {
        const char* name;
        int stemWidth, headHeight;
    } scans[] = { { "thinned", 1, kSpace - 1 }, { "blurred", 3, kSpace + 2 },
        { "thinned, heads a quarter taller than a space", 1, kSpace * 5 / 4 - 1 } };
    for (const auto& scan : scans)
        for (bool linesThere : { false, true }) {
            SCOPED_TRACE(std::string(scan.name) + (linesThere ? " with lines" : ""));
            TPix ink(pixCreate(1800, 1100, 1));
            for (int top : tops) {
                if (linesThere)
                    for (int line = 0; line < 5; ++line)
                        pixRasterop(ink.get(), kLeft, top + line * kSpace, kRight - kLeft + 1, 1, PIX_SET,
                            nullptr, 0, 0);
                for (int x : { kLeft, 650, 1150, kRight - 2 })
                    pixRasterop(ink.get(), x, top, 3, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
                // Heads on lines and spaces with stems up, and a beam longer than a fifth of the
                // page over some of them.
                for (int x = 250; x < 1550; x += 70) {
                    const int head = top + (x / 70 % 5) * kSpace / 2 + kSpace / 2;
                    const int headTop = head - scan.headHeight / 2;
                    pixRasterop(ink.get(), x, headTop, 4 * scan.headHeight / 3, scan.headHeight, PIX_SET,
                        nullptr, 0, 0);
                    pixRasterop(ink.get(), x + 4 * scan.headHeight / 3 - scan.stemWidth,
                        head - 7 * kSpace / 2, scan.stemWidth, 7 * kSpace / 2, PIX_SET, nullptr, 0, 0);
                }
                pixRasterop(ink.get(), 250 + 18, top - 3 * kSpace, 420, 8, PIX_SET, nullptr, 0, 0);
            }
            if (!linesThere) {
                EXPECT_NEAR(MeasureHeadHeight(ink.get()), scan.headHeight, 1);
            }
            ExpectStavesRestored(
                ink.get(), { std::begin(tops), std::end(tops) }, kSpace, linesThere ? 0 : 15, kRight - kLeft);
        }
}

// Systems of two staves whose barlines run through both, each of which kept only its first line:
// the lines at the barlines' top ends fit every space, and the staves come back at the space the
// caller knew, not at the longest space near it.
TEST(PagePreparation, LinesOnlyAtTheBarlinesEndsKeepTheKnownSpace)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    constexpr int kGap = 6 * kSpace;
    const int tops[] = { 200, 600 };
    TPix ink(pixCreate(1800, 1100, 1));
    for (int top : tops) {
        pixRasterop(ink.get(), kLeft, top, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
        for (int x : { kLeft, 650, 1150, kRight - 2 })
            pixRasterop(ink.get(), x, top, 3, 8 * kSpace + kGap + 1, PIX_SET, nullptr, 0, 0);
    }
    EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), 18);
    for (int top : tops)
        ExpectStaffLinesDrawn(ink.get(), { top, top + 4 * kSpace + kGap }, kSpace, kRight - kLeft);
}

// Lone staves whose barlines within the staff vanished with their lines keep only the barline that
// closes the staff at the lines' right end: it alone places the lines that survived.
TEST(PagePreparation, LoneStavesKeepingOnlyTheirClosingBarlineAreDrawnBack)
{
    constexpr int kSpace = 18;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    const int tops[] = { 200, 500, 800, 1100 };
    const std::vector<int> cases[] = { { 1, 3 }, { 0, 2, 4 }, { 0, 4 } };
    for (const std::vector<int>& kept : cases) {
        SCOPED_TRACE(::testing::PrintToString(kept));
        TPix ink(pixCreate(1800, 1400, 1));
        for (int top : tops) {
            for (int line : kept)
                pixRasterop(
                    ink.get(), kLeft, top + line * kSpace, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
            pixRasterop(ink.get(), kRight - 2, top, 3, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
        }
        EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), int(std::size(tops) * (5 - kept.size())));
        std::vector<bool> lineRow(pixGetHeight(ink.get()), false);
        for (int top : tops)
            for (int line = 0; line < 5; ++line) {
                // Lines come back two pixels thick at this space.
                const int y = top + line * kSpace;
                lineRow[y - 1] = lineRow[y] = lineRow[y + 1] = true;
                EXPECT_GT(InkInRow(ink.get(), y), (kRight - kLeft) * 9 / 10)
                    << "staff " << top << " line " << line;
            }
        for (int y = 0; y < int(lineRow.size()); ++y)
            if (!lineRow[y]) {
                EXPECT_LT(InkInRow(ink.get(), y), 100) << "row " << y;
            }
    }
}

// A thinned scan that erased the lines a pixel thick keeps two or three lines of each lone staff,
// mostly two spaces apart, and the barline closing it: the page measures twice the space, and only
// the pairs of lines a space apart tell so. Beams, half a space thick over a staff, are not lines
// the staff's placing must fit. Every staff comes back at the space.
TEST(PagePreparation, LoneStavesMeasuredAtTwiceTheirSpaceComeBackUnderTheirBeams)
{
    constexpr int kSpace = 18;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    const std::vector<int> kept[] = { { 1, 3, 4 }, { 0, 2, 4 }, { 1, 3 }, { 0, 2, 3 } };
    TPix ink(pixCreate(1800, 1400, 1));
    std::vector<int> tops;
    int restored = 0;
    for (std::size_t staff = 0; staff < std::size(kept); ++staff) {
        const int top = 200 + int(staff) * 300;
        tops.push_back(top);
        for (int line : kept[staff])
            pixRasterop(ink.get(), kLeft, top + line * kSpace, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
        restored += 5 - int(kept[staff].size());
        pixRasterop(ink.get(), kRight - 2, top, 3, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
        pixRasterop(ink.get(), 600, top - kSpace + 2, 400, kSpace / 2, PIX_SET, nullptr, 0, 0);
    }
    ExpectStavesRestored(ink.get(), tops, kSpace, restored, kRight - kLeft);
}

// A thinned scan that kept one line of each staff, a different one from staff to staff, still
// keeps a dozen lines across the page; the runs between them measure no staff space, and the
// heads give it. Every staff comes back at the heads' space.
TEST(PagePreparation, StaffSpaceOfLinesKeptOnePerStaffComesFromTheHeads)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    constexpr int kHeadHeight = kSpace - 1;
    constexpr int kStaves = 12;
    const int keptLine[kStaves] = { 1, 3, 0, 4, 2, 1, 4, 0, 3, 2, 0, 3 };
    TPix ink(pixCreate(1800, 100 + kStaves * 9 * kSpace, 1));
    std::vector<int> tops;
    for (int staff = 0; staff < kStaves; ++staff) {
        const int top = 100 + staff * 9 * kSpace;
        tops.push_back(top);
        pixRasterop(
            ink.get(), kLeft, top + keptLine[staff] * kSpace, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
        for (int x : { kLeft, 650, 1150, kRight - 2 })
            pixRasterop(ink.get(), x, top, 3, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
        // Heads on lines and spaces with stems a pixel wide.
        for (int x = 250; x < 1550; x += 100) {
            const int head = top + (x / 100 % 5) * kSpace / 2 + kSpace / 2;
            pixRasterop(ink.get(), x, head - kHeadHeight / 2, 4 * kHeadHeight / 3, kHeadHeight, PIX_SET,
                nullptr, 0, 0);
            pixRasterop(ink.get(), x + 4 * kHeadHeight / 3 - 1, head - 7 * kSpace / 2, 1, 7 * kSpace / 2,
                PIX_SET, nullptr, 0, 0);
        }
    }
    ExpectStavesRestored(
        ink.get(), { std::begin(tops), std::end(tops) }, kSpace, 4 * kStaves, kRight - kLeft);
}

// Heads drawn half a space high (as some music fonts do, or worn down by a thinned scan) tell no
// staff space where the scan took the staff lines: the barlines do. Lone staves that lost every
// line keep barlines a staff high lined up across the page; lone staves that kept one line each
// keep the barline closing it on the margin, while pairs of stems of one pitch crossing the line
// end together elsewhere. Either way every staff comes back at the barlines' space.
TEST(PagePreparation, StavesWhoseHeadsTellNoSpaceComeBackAtTheSpaceOfTheirBarlines)
{
    constexpr int kSpace = 17;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    constexpr int kHeadHeight = kSpace / 2;
    const int tops[] = { 150, 450, 750, 1050 };
    const struct
    {
        const char* name;
        int keptLine; // -1: none
        std::vector<int> barlines;
        std::vector<int> breaks = {}; // where the kept line broke
    } scans[] = {
        { "every line lost", -1, { kLeft, 650, 1150, kRight - 2 } },
        { "one line kept", 1, { kRight - 2 } },
        // The barlines join only the last piece to the others: the staff still reaches as far as
        // the line's other pieces.
        { "one line kept in pieces", 1, { 1150, kRight - 2 }, { 400, 700, 1000 } },
    };
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.name);
        TPix ink(pixCreate(1800, 1350, 1));
        for (int top : tops) {
            if (scan.keptLine >= 0)
                pixRasterop(ink.get(), kLeft, top + scan.keptLine * kSpace, kRight - kLeft + 1, 1, PIX_SET,
                    nullptr, 0, 0);
            for (int x : scan.breaks)
                pixRasterop(ink.get(), x, top + scan.keptLine * kSpace, 2, 1, PIX_CLR, nullptr, 0, 0);
            for (int x : scan.barlines)
                pixRasterop(ink.get(), x, top, 3, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
            // Heads on lines and spaces, stems up; each pitch comes twice, its stems ending alike.
            for (int x = 250; x < 1550; x += 65) {
                const int head = top + (x / 130 % 5) * kSpace / 2 + kSpace;
                pixRasterop(ink.get(), x, head - kHeadHeight / 2, 2 * kHeadHeight, kHeadHeight, PIX_SET,
                    nullptr, 0, 0);
                pixRasterop(ink.get(), x + 2 * kHeadHeight - 2, head - 7 * kSpace / 2, 2, 7 * kSpace / 2,
                    PIX_SET, nullptr, 0, 0);
            }
        }
        if (scan.breaks.empty()) {
            ExpectStavesRestored(ink.get(), { std::begin(tops), std::end(tops) }, kSpace,
                int(std::size(tops)) * (scan.keptLine >= 0 ? 4 : 5), kRight - kLeft);
        } else {
            // Broken lines measure no space on the page: the page's complete staves give it.
            EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), int(std::size(tops)) * 4);
            ExpectStaffLinesDrawn(ink.get(), { std::begin(tops), std::end(tops) }, kSpace, kRight - kLeft);
        }
    }
}

// Lone staves have no start line: their clef, key and time signature stand left of the first
// barline, and their lines, once drawn back, begin half a space before the clef, wherever the first
// barline stands.
TEST(PagePreparation, LinesOfLoneStavesAreDrawnBackFromBeforeTheirClef)
{
    constexpr int kSpace = 18;
    constexpr int kClef = 150;
    constexpr int kRight = 1650;
    const int tops[] = { 200, 500, 800, 1100 };
    // Heads far apart where a thinned scan took their stems and every line.
    const struct
    {
        int firstBarline, headsApart;
    } cases[] = { { 400, 4 * kSpace }, { 800, 4 * kSpace }, { 900, 9 * kSpace } };
    for (const auto& [firstBarline, headsApart] : cases) {
        SCOPED_TRACE(firstBarline);
        TPix ink(pixCreate(1800, 1400, 1));
        for (int top : tops) {
            // A clef reaching past the staff, a key signature's accidentals and heads.
            pixRasterop(ink.get(), kClef, top - kSpace, kSpace, 6 * kSpace, PIX_SET, nullptr, 0, 0);
            for (int x = kClef + 2 * kSpace; x < kClef + 5 * kSpace; x += kSpace)
                pixRasterop(ink.get(), x, top + kSpace / 2, kSpace / 2, 2 * kSpace, PIX_SET, nullptr, 0, 0);
            for (int x = kClef + 7 * kSpace; x < firstBarline; x += headsApart)
                pixRasterop(ink.get(), x, top + 2 * kSpace, kSpace, kSpace - 2, PIX_SET, nullptr, 0, 0);
            for (int x : { firstBarline, 1200, kRight - 2 })
                pixRasterop(ink.get(), x, top, 3, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
        }
        EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), 20);
        for (int top : tops)
            for (int line = 0; line < 5; ++line) {
                const int y = top + line * kSpace;
                for (int x : { kClef - kSpace / 2 + 1, kClef + 6 * kSpace, firstBarline + 10, kRight - 10 }) {
                    l_uint32 v = 0;
                    pixGetPixel(ink.get(), x, y, &v);
                    EXPECT_EQ(v, 1u) << "staff " << top << " line " << line << " x " << x;
                }
                for (int x = 0; x < kClef - kSpace; ++x) {
                    l_uint32 v = 0;
                    pixGetPixel(ink.get(), x, y, &v);
                    ASSERT_EQ(v, 0u) << "staff " << top << " line " << line << " x " << x;
                }
            }
    }
}

// A lone staff that lost its lines and barlines to the scan, keeping its clef and notes, comes
// back at its clef between or after the staves that kept their lines: an alto or bass clef's top
// at the top line (a C clef's a space over it where that keeps the staff as far from the others
// as they stand), a treble clef's a space and a half over it, closer where pieces of its lines
// survived. Ink at the staves' start that is no clef, or a clef with nothing after it, or one
// beside lines no staff at it holds, draws nothing.
TEST(PagePreparation, LoneStavesThatKeptOnlyTheirClefComeBackAtIt)
{
    constexpr int kSpace = 18;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    constexpr int kLostTop = 1100;
    const struct
    {
        const char* what;
        int keptTops[3];
        int clefTop, clefHeight; // the clef's blob, from the lost staff's top line
        bool notes; // heads on the lost staff's rows beyond its clef
        int piecesOff; // pieces of its lines survived, this far below where the clef puts them
        int strayLine; // long lines this far and half a space further below its top line, 0: none
        int restored;
    } cases[] = {
        { "alto clef between kept staves", { 200, 800, 1400 }, 0, 4 * kSpace + 1, true, 0, 0, 5 },
        // Staves as close as the kept ones: the alto placing of a tenor clef would be closer.
        { "alto clef among close staves", { 660, 880, 1320 }, 0, 4 * kSpace + 1, true, 0, 0, 5 },
        { "tenor clef among close staves", { 660, 880, 1320 }, -kSpace, 4 * kSpace + 1, true, 0, 0, 5 },
        { "treble clef after kept staves", { 200, 500, 800 }, -25, 131, true, 0, 0, 5 },
        { "line pieces place it", { 200, 800, 1400 }, -3, 4 * kSpace + 1, true, 3, 0, 5 },
        { "text, no clef", { 200, 800, 1400 }, 0, kSpace, true, 0, 0, 0 },
        { "a clef and nothing after it", { 200, 800, 1400 }, 0, 4 * kSpace + 1, false, 0, 0, 0 },
        { "lines of a staff it did not place", { 200, 800, 1400 }, 0, 4 * kSpace + 1, true, 0, 14, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPix ink(pixCreate(1800, 1600, 1));
        const auto drawRow = [&](int x0, int x1, int y, int thickness) {
            pixRasterop(ink.get(), x0, y, x1 - x0 + 1, thickness, PIX_SET, nullptr, 0, 0);
        };
        for (int top : c.keptTops)
            for (int line = 0; line < 5; ++line)
                drawRow(kLeft, kRight, top + line * kSpace, 2);
        pixRasterop(
            ink.get(), kLeft + 10, kLostTop + c.clefTop, 2 * kSpace, c.clefHeight, PIX_SET, nullptr, 0, 0);
        // Its last head near the margin the other staves end at: it reaches there as well.
        for (int x : { 600, 1000, kRight - 2 * kSpace })
            if (c.notes)
                pixRasterop(ink.get(), x, kLostTop + 2 * kSpace - kSpace / 2 + 1, kSpace, kSpace - 2, PIX_SET,
                    nullptr, 0, 0);
        for (int line = 0; line < 5 && c.piecesOff != 0; ++line)
            for (int x = 300; x < kRight - 200; x += 500)
                drawRow(x, x + 200, kLostTop + c.clefTop + c.piecesOff + line * kSpace, 1);
        for (int y : { c.strayLine, c.strayLine + kSpace / 2 })
            if (c.strayLine != 0)
                drawRow(kLeft, kRight, kLostTop + y, 1);
        EXPECT_EQ(RestoreLoneStavesAtClefs(ink.get(), kSpace), c.restored);
        if (c.restored != 0)
            ExpectStaffLinesDrawn(ink.get(), { kLostTop }, kSpace, kRight - kLeft);
        else
            EXPECT_LT(InkInRow(ink.get(), kLostTop + 4 * kSpace), (kRight - kLeft) / 10);
    }
}

// A system's inner staves spaced unequally by the engraver come back at the line each kept, or
// where they kept none, where their clefs stand at the system's start. Between the two staves of
// a system far apart, where no clef stands, none is drawn.
TEST(PagePreparation, InnerStavesComeBackAtTheirClefs)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    const struct
    {
        std::vector<int> distances; // between staff tops, in spaces
        int innerLineKept; // by each inner staff, -1: none
        int restored;
        int lostInner = -1; // an inner staff that kept no line where the others keep theirs
        bool crowdedOuter = false; // heads on every row of the outer staves' lost lines
    } systems[] = {
        { { 11 }, -1, 8 },
        { { 11, 14, 9 }, 2, 16 },
        { { 13, 10 }, 4, 12 },
        // Equally spaced, and not quite: the staff that lost every line stands where its clef
        // does, about the middle between the staves beside it.
        { { 11, 11 }, -1, 13 },
        { { 11, 12 }, -1, 13 },
        { { 11, 12, 11 }, 1, 17, 2 },
        // Every inner staff lost its lines, a space and more off the places equal spacing and the
        // middle between their neighbours give: the clefs place them one after the other.
        { { 10, 10, 14 }, -1, 18 },
        // Heads crowding the outer staves leave ink along their lost lines' rows, but no line's.
        { { 11, 11 }, -1, 13, -1, true },
    };
    for (const auto& system : systems) {
        SCOPED_TRACE(::testing::PrintToString(system.distances));
        TPix ink(pixCreate(1800, 1000, 1));
        std::vector<int> tops = { 100 };
        for (int distance : system.distances)
            tops.push_back(tops.back() + distance * kSpace);
        // The outer staves kept a line each, every staff kept its clef.
        const auto keepLine
            = [&](int y) { pixRasterop(ink.get(), kLeft, y, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0); };
        keepLine(tops.front() + kSpace);
        keepLine(tops.back() + 3 * kSpace);
        for (std::size_t staff = 1; staff + 1 < tops.size() && system.innerLineKept >= 0; ++staff)
            if (int(staff) != system.lostInner)
                keepLine(tops[staff] + system.innerLineKept * kSpace);
        // Clefs a staff high, as an alto clef is, place the staves that lost every line exactly.
        for (int top : tops)
            pixRasterop(ink.get(), kLeft + kSpace, top, kSpace, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
        for (const auto& [top, kept] : { std::pair { tops.front(), 1 }, std::pair { tops.back(), 3 } })
            for (int line = 0; line < 5 && system.crowdedOuter; ++line)
                for (int x = kLeft + 8 * kSpace; x + kSpace < kRight && line != kept; x += 4 * kSpace)
                    pixRasterop(ink.get(), x, top + line * kSpace - kSpace / 2 + 1, kSpace, kSpace - 2,
                        PIX_SET, nullptr, 0, 0);
        const int bottom = tops.back() + 4 * kSpace;
        for (int x : { kLeft, 650, 1150, kRight - 2 })
            pixRasterop(ink.get(), x, tops.front(), 3, bottom - tops.front() + 1, PIX_SET, nullptr, 0, 0);
        EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), system.restored);
        ExpectStaffLinesDrawn(ink.get(), tops, kSpace, kRight - kLeft);
        // Nothing between the staves but the clefs' ends and the barlines.
        for (std::size_t staff = 0; staff + 1 < tops.size(); ++staff)
            for (int y = tops[staff] + 4 * kSpace + kSpace; y < tops[staff + 1] - kSpace; ++y)
                EXPECT_LT(InkInRow(ink.get(), y), 20) << "row " << y;
    }
}

// A C clef's ink fits an alto staff and a tenor staff a space lower alike. An inner staff beside a
// tenor clef that lost its lines comes back a space under the clef's top where the alto placing
// would stand it closer to the staff above than the staves that kept their lines stand; one whose
// lines kept one in two fit the system's equal spacing a space under that, where its clef is not,
// comes back there too.
TEST(PagePreparation, InnerStaffAtATenorClefKeepsTheStavesDistance)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    constexpr int kNoClef = -100;
    struct TStaff
    {
        int top;
        std::vector<int> keptLines;
        int clefTop = kNoClef; // from the staff's top line; none on the staves the barlines place
    };
    const struct
    {
        const char* what;
        std::vector<std::vector<TStaff>> systems;
        int restored;
    } cases[] = {
        { "lost every line",
            { { { 100, { 1 } }, { 260, {}, -kSpace }, { 452, { 0, 1, 2, 3, 4 }, 0 }, { 612, { 3 } } } }, 13 },
        { "kept lines one in two",
            { { { 100, { 1 } }, { 260, { 1, 3 }, -kSpace }, { 452, { 3 } } },
                { { 700, { 1 } }, { 860, { 3 } } } },
            19 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPix ink(pixCreate(1800, 1000, 1));
        std::vector<int> tops;
        for (const std::vector<TStaff>& system : c.systems) {
            for (const TStaff& staff : system) {
                tops.push_back(staff.top);
                for (int line : staff.keptLines)
                    pixRasterop(ink.get(), kLeft, staff.top + line * kSpace, kRight - kLeft + 1, 1, PIX_SET,
                        nullptr, 0, 0);
                if (staff.clefTop != kNoClef)
                    pixRasterop(ink.get(), kLeft + kSpace, staff.top + staff.clefTop, kSpace, 4 * kSpace + 1,
                        PIX_SET, nullptr, 0, 0);
            }
            const int top = system.front().top;
            const int bottom = system.back().top + 4 * kSpace;
            for (int x : { kLeft, 650, 1150, kRight - 2 })
                pixRasterop(ink.get(), x, top, 3, bottom - top + 1, PIX_SET, nullptr, 0, 0);
        }
        EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), c.restored);
        ExpectStaffLinesDrawn(ink.get(), tops, kSpace, kRight - kLeft);
        for (int y : { tops[1] - kSpace, tops[1] + 5 * kSpace })
            EXPECT_LT(InkInRow(ink.get(), y), (kRight - kLeft) / 10) << "row " << y;
    }
}

// An inner staff a thinned scan took every line of comes back where its clef matches the clef of
// a staff of its system the barlines place, not half a space off where the flats of its key
// signature and the ink over the staff pull a clef that looks only at where its ink lies; one
// that kept every other line, not a space off where those lines fit as well.
TEST(PagePreparation, InnerStavesComeBackWhereTheirClefMatchesAPlacedStaffs)
{
    const struct
    {
        const char* file;
        int space;
        std::vector<double> rows; // the inner staff's lines as engraved
        int x0, x1;
    } cases[] = {
        { "gootville-thinned-system-1.tif", 16, { 251.96, 267.67, 283.38, 299.09, 314.80 }, 177, 1638 },
        { "gootville-thinned-system-2.tif", 16, { 255.86, 271.47, 287.09, 302.70, 318.31 }, 177, 2374 },
        { "bravura-thinned-system.tif", 19, { 280.17, 299.54, 318.91, 338.29, 357.66 }, 177, 2303 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = test::testDataPath(QString("run/tests/data/thinnedstaves/") + c.file);
        TPix ink(pixRead(path.toUtf8().constData()));
        ASSERT_TRUE(ink);
        EXPECT_GT(RestoreFadedStaffLines(ink.get(), c.space), 0);
        for (double row : c.rows) {
            int most = 0;
            for (int y = int(std::lround(row)) - 1; y <= int(std::lround(row)) + 1; ++y)
                most = std::max(most, InkInRow(ink.get(), y));
            EXPECT_GT(most, (c.x1 - c.x0) * 9 / 10) << "line at " << row;
        }
    }
}

// Staves that kept every line, on a noisy or bent page, lost none between them either: ink at the
// start between two of them, as tall as a clef, draws no staff there.
TEST(PagePreparation, NoInnerStaffIsDrawnBetweenStavesThatKeptTheirLines)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    TPix ink(pixCreate(1800, 1000, 1));
    const int tops[] = { 100, 100 + 22 * kSpace };
    for (int top : tops)
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), kLeft, top + line * kSpace, kRight - kLeft + 1, 2, PIX_SET, nullptr, 0, 0);
    for (int top : { tops[0], tops[0] + 11 * kSpace, tops[1] })
        pixRasterop(ink.get(), kLeft + kSpace, top - kSpace / 2, kSpace, 5 * kSpace, PIX_SET, nullptr, 0, 0);
    for (int x : { kLeft, 650, 1150, kRight - 2 })
        pixRasterop(ink.get(), x, tops[0], 3, tops[1] + 4 * kSpace - tops[0] + 2, PIX_SET, nullptr, 0, 0);
    EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), 0);
}

// A thinned scan erases stems a pixel wide and keeps the heads and beams they joined. Each head with
// a beam above its right edge or below its left edge gets its stem back, across the staff lines
// between; a head that kept its stem, a head with no beam, a head whose beam is another staff's and
// a bar as wide as two heads get none.
// A filled head: an oval tilted up to the right, nWidth by nHeight across.
void DrawFilledHead(Pix* pInk, int left, int centreY, int nWidth, int nHeight)
{
    const double a = 0.55 * nWidth, b = 0.38 * nWidth;
    const double c = std::cos(0.35), s = std::sin(0.35);
    for (int y = -nHeight / 2; y <= nHeight / 2; ++y)
        for (int x = -nWidth / 2; x <= nWidth / 2; ++x) {
            const double u = x * c - y * s, v = x * s + y * c;
            if ((u * u) / (a * a) + (v * v) / (b * b) <= 1.0)
                pixSetPixel(pInk, left + nWidth / 2 + x, centreY + y, 1);
        }
}

TEST(PagePreparation, StemsBetweenHeadsAndBeamsAreDrawnBack)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 300;
    constexpr int kHeadWidth = 26;
    constexpr int kHeadHeight = 20;
    TPix ink(pixCreate(1400, 700, 1));
    for (int line = 0; line < 5; ++line)
        pixRasterop(ink.get(), 50, kTop + line * kSpace, 1300, 2, PIX_SET, nullptr, 0, 0);
    const auto head
        = [&](int left, int centreY) { DrawFilledHead(ink.get(), left, centreY, kHeadWidth, kHeadHeight); };
    const auto inkBetween = [&](int x, int from, int to) {
        int n = 0;
        for (int y = from; y <= to; ++y) {
            l_uint32 v = 0, w = 0;
            pixGetPixel(ink.get(), x, y, &v);
            pixGetPixel(ink.get(), x - 1, y, &w);
            n += int(v | w);
        }
        return n;
    };
    // Three heads under a beam three spaces above the top one, stems up, lost.
    const int upHeads[][2]
        = { { 150, kTop + 3 * kSpace }, { 250, kTop + 5 * kSpace / 2 }, { 350, kTop + 4 * kSpace } };
    for (const auto& h : upHeads)
        head(h[0], h[1]);
    pixRasterop(ink.get(), 150 + kHeadWidth - 4, kTop - kSpace / 2, 350 - 150 + 4, kSpace / 2, PIX_SET,
        nullptr, 0, 0);
    // A head a space and a quarter under the nearest beam of its group, as a sixteenth's, its stem
    // lost.
    constexpr int kCloseHead = 450;
    head(kCloseHead, kTop + 2 * kSpace);
    pixRasterop(ink.get(), kCloseHead + kHeadWidth - 4, kTop - 4, 70, kSpace / 2, PIX_SET, nullptr, 0, 0);
    // Two heads over a beam below, stems down, lost.
    const int downHeads[][2] = { { 550, kTop + kSpace }, { 650, kTop + 2 * kSpace } };
    for (const auto& h : downHeads)
        head(h[0], h[1]);
    pixRasterop(ink.get(), 550, kTop + 5 * kSpace + 6, 650 - 550 + 4, kSpace / 2, PIX_SET, nullptr, 0, 0);
    // A head that kept its stem down, under another voice's beam.
    head(850, kTop + 3 * kSpace);
    pixRasterop(ink.get(), 850, kTop + 3 * kSpace, 2, 3 * kSpace, PIX_SET, nullptr, 0, 0);
    pixRasterop(ink.get(), 800, kTop - kSpace, 150, kSpace / 2, PIX_SET, nullptr, 0, 0);
    // A head with no beam near it, and one whose beam lies five spaces off.
    head(1000, kTop + 2 * kSpace);
    head(1150, kTop + 4 * kSpace);
    pixRasterop(ink.get(), 1100, kTop - 2 * kSpace, 150, kSpace / 2, PIX_SET, nullptr, 0, 0);
    // A bar twice a head's width in the middle of the staff, a bold stroke above it.
    pixRasterop(ink.get(), 1250, kTop + 2 * kSpace - 5, 2 * kHeadWidth, 11, PIX_SET, nullptr, 0, 0);
    pixRasterop(ink.get(), 1240, kTop - kSpace, 70, kSpace / 2, PIX_SET, nullptr, 0, 0);

    TPix before(pixCopy(nullptr, ink.get()));
    EXPECT_EQ(RestoreStemsUnderBeams(ink.get(), kSpace), 6);
    EXPECT_EQ(inkBetween(kCloseHead + kHeadWidth - 2, kTop + 6, kTop + 2 * kSpace - kHeadHeight / 2 - 1),
        2 * kSpace - kHeadHeight / 2 - 6);
    for (const auto& h : upHeads) {
        const int from = kTop;
        const int to = h[1] - kHeadHeight / 2 - 1;
        EXPECT_EQ(inkBetween(h[0] + kHeadWidth - 2, from, to), to - from + 1) << "head at " << h[0];
    }
    for (const auto& h : downHeads) {
        const int from = h[1] + kHeadHeight / 2 + 1;
        const int to = kTop + 5 * kSpace + 5;
        EXPECT_EQ(inkBetween(h[0] + 2, from, to), to - from + 1) << "head at " << h[0];
    }
    // Nothing changed right of the beamed heads.
    TPix changed(pixXor(nullptr, ink.get(), before.get()));
    BOX* rest = boxCreate(750, 0, 650, 700);
    TPix right(pixClipRectangle(changed.get(), rest, nullptr));
    boxDestroy(&rest);
    l_int32 count = 0;
    pixCountPixels(right.get(), &count, nullptr);
    EXPECT_EQ(count, 0);
}

// Heads an engraver draws 1.3 spaces tall, grown by a pixel or two in a blur, are heads still: they
// get back the stems the blur took, up to their beam.
TEST(PagePreparation, StemsComeBackToHeadsABlurMadeTall)
{
    constexpr int kSpace = 15;
    constexpr int kTop = 200;
    constexpr int kHeadWidth = 24;
    for (int height : { 15, 20, 22 }) {
        TPix ink(pixCreate(600, 400, 1));
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), 50, kTop + line * kSpace, 500, 2, PIX_SET, nullptr, 0, 0);
        // An upright oval, its stem lost, three spaces under the beam its stem reached.
        constexpr int kLeft = 200;
        const int centre = kTop + 3 * kSpace;
        const double a = kHeadWidth / 2.0, b = height / 2.0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < kHeadWidth; ++x) {
                const double u = (x + 0.5 - a) / a, v = (y + 0.5 - b) / b;
                if (u * u + v * v <= 1.0)
                    pixSetPixel(ink.get(), kLeft + x, centre - height / 2 + y, 1);
            }
        const int beamBottom = kTop - kSpace / 2;
        pixRasterop(ink.get(), kLeft + kHeadWidth - 4, beamBottom - kSpace / 2, 4 * kSpace, kSpace / 2,
            PIX_SET, nullptr, 0, 0);
        EXPECT_EQ(RestoreStemsUnderBeams(ink.get(), kSpace), 1) << height;
        // The stem stands on the head's right edge from the beam down to the head.
        for (int y = beamBottom; y < centre - height / 2; ++y) {
            l_uint32 v = 0, w = 0;
            pixGetPixel(ink.get(), kLeft + kHeadWidth - 2, y, &v);
            pixGetPixel(ink.get(), kLeft + kHeadWidth - 3, y, &w);
            ASSERT_TRUE(v | w) << height << " row " << y;
        }
    }
}

// A thinning rounds a beam's end off the outer edge of the stem it met, so that the beam of a
// group's first or last head begins a few pixels beside the head's edge, and a high head's stem
// reaches a low beam more than four spaces off: the heads get their stems back, joined to the
// beam. A blob strokes cross, a sharp's bar or a pedal release's star, gets none from a beam
// beside it or that far off.
TEST(PagePreparation, StemsComeBackToBeamsRoundedOffOrFarFromTheirHeads)
{
    constexpr int kSpace = 16;
    constexpr int kTop = 200;
    constexpr int kHeadWidth = 19;
    constexpr int kHeadHeight = 14;
    constexpr int kLeft = 200;
    constexpr int kRight = kLeft + kHeadWidth - 1;
    struct TCase
    {
        const char* what;
        bool up; // the stem up from the head's right edge, else down from its left edge
        int beamX0, beamX1; // the beam's ends
        double spaces; // between the head and the beam
        bool uprights; // strokes through the blob, above and below it
        int stems; // drawn
    };
    const TCase cases[] = {
        { "beam from the head's left edge, below", false, kLeft, kLeft + 80, 2.5, false, 1 },
        { "beam's end two pixels in from the left edge", false, kLeft + 2, kLeft + 82, 2.5, false, 1 },
        { "beam's end three pixels in from the left edge", false, kLeft + 3, kLeft + 83, 2.5, false, 1 },
        { "beam four and a half spaces below", false, kLeft, kLeft + 80, 4.5, false, 1 },
        { "first head's beam two pixels right of its edge, above", true, kRight + 2, kRight + 82, 2.5, false,
            1 },
        { "last head's beam ending two pixels short of its edge", true, kRight - 82, kRight - 2, 2.5, false,
            1 },
        { "sharp's bar beside a beam's end", false, kLeft + 4, kLeft + 84, 2.5, true, 0 },
        { "star crossed by its spokes, a beam four and a half spaces off", false, kLeft, kLeft + 80, 4.5,
            true, 0 },
        { "star crossed by its spokes, a beam two and a half spaces off", false, kLeft, kLeft + 80, 2.5, true,
            1 },
    };
    for (const TCase& c : cases) {
        TPix ink(pixCreate(600, 500, 1));
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), 20, kTop + line * kSpace, 560, 2, PIX_SET, nullptr, 0, 0);
        // The head, in the top space for a stem down, the bottom one for a stem up, its stem lost.
        const int centre = c.up ? kTop + 7 * kSpace / 2 : kTop + kSpace / 2;
        DrawFilledHead(ink.get(), kLeft, centre, kHeadWidth, kHeadHeight);
        // A sharp's uprights run three quarters of a space past its bar's blob.
        if (c.uprights)
            for (const int x : { kLeft + 9, kLeft + 13 })
                pixRasterop(ink.get(), x, centre - 21, 2, 42, PIX_SET, nullptr, 0, 0);
        const int headEnd = c.up ? centre - kHeadHeight / 2 : centre + kHeadHeight / 2;
        const int beamNear = c.up ? headEnd - int(c.spaces * kSpace) : headEnd + int(c.spaces * kSpace);
        const int beamTop = c.up ? beamNear - 6 : beamNear;
        pixRasterop(ink.get(), c.beamX0, beamTop, c.beamX1 - c.beamX0 + 1, 7, PIX_SET, nullptr, 0, 0);
        EXPECT_EQ(RestoreStemsUnderBeams(ink.get(), kSpace), c.stems) << c.what;
        if (c.stems == 0)
            continue;
        // The stem joins head and beam: no paper row between them near the head's stem side.
        const int x0 = c.up ? std::min(kRight, c.beamX1) - 4 : kLeft;
        const int x1 = c.up ? std::max(kRight, c.beamX0) : std::max(kLeft, c.beamX0) + 2;
        int paperRows = 0;
        for (int y = std::min(headEnd, beamNear) + 1; y < std::max(headEnd, beamNear); ++y) {
            int inRow = 0;
            for (int x = x0; x <= x1; ++x) {
                l_uint32 v = 0;
                pixGetPixel(ink.get(), x, y, &v);
                inRow += int(v);
            }
            paperRows += inRow == 0;
        }
        EXPECT_EQ(paperRows, 0) << c.what;
    }
}

// A blur that erases a stem keeps it where it crossed a staff line, a stub taller than the line,
// and a beam that slants leaves its middle row soon: the head's stem still comes back up to the
// beam, past the stubs. A stub as thick as a beam beside the stem, a block no longer than a head,
// is no beam.
TEST(PagePreparation, StemsComeBackPastBlurredStubsToSlantedBeams)
{
    constexpr int kSpace = 16;
    constexpr int kTop = 200;
    constexpr int kHeadWidth = 19;
    constexpr int kHeadHeight = 14;
    constexpr int kLeft = 200;
    constexpr int kRight = kLeft + kHeadWidth - 1;
    struct TCase
    {
        const char* what;
        bool stubs; // the stem's pieces where it crossed the lines above the head
        double slope; // the beam's fall to the right, rows per column
        int beamLength;
        int stems; // drawn
    };
    const TCase cases[] = {
        { "level beam, stubs on the lines crossed", true, 0.0, 80, 1 },
        { "slanted beam", false, 0.15, 100, 1 },
        { "slanted beam, stubs on the lines crossed", true, 0.15, 100, 1 },
        { "stubs under a block a head long", true, 0.0, 14, 0 },
    };
    for (const TCase& c : cases) {
        TPix ink(pixCreate(600, 500, 1));
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), 20, kTop + line * kSpace, 560, 2, PIX_SET, nullptr, 0, 0);
        // The head in the bottom space, its stem up from its right edge lost.
        const int centre = kTop + 7 * kSpace / 2;
        DrawFilledHead(ink.get(), kLeft, centre, kHeadWidth, kHeadHeight);
        const int headTop = centre - kHeadHeight / 2;
        // The beam, seven rows thick, two and a half spaces above the head, from the stem rightwards.
        const int beamBottom = headTop - 5 * kSpace / 2;
        const int stemX = kRight - 2;
        for (int x = stemX; x < stemX + c.beamLength; ++x) {
            const int fall = int(c.slope * (x - stemX));
            pixRasterop(ink.get(), x, beamBottom - 6 + fall, 1, 7, PIX_SET, nullptr, 0, 0);
        }
        // Stubs seven pixels wide, six rows tall, on each line between the head and the beam,
        // about the stem's column.
        if (c.stubs)
            for (int line = 0; line < 5; ++line) {
                const int y = kTop + line * kSpace;
                if (y > beamBottom && y < headTop - 3)
                    pixRasterop(ink.get(), kRight - 4, y - 2, 7, 6, PIX_SET, nullptr, 0, 0);
            }
        EXPECT_EQ(RestoreStemsUnderBeams(ink.get(), kSpace, true), c.stems) << c.what;
        if (c.stems == 0)
            continue;
        // The stem joins head and beam: no paper row between them at the head's right edge.
        int paperRows = 0;
        for (int y = beamBottom + 1; y < headTop; ++y) {
            int inRow = 0;
            for (int x = kRight - 4; x <= kRight; ++x) {
                l_uint32 v = 0;
                pixGetPixel(ink.get(), x, y, &v);
                inRow += int(v);
            }
            paperRows += inRow == 0;
        }
        EXPECT_EQ(paperRows, 0) << c.what;
    }
}

// A lone staff whose hairline lines a thinned scan erased altogether, keeping only the closing
// barline on the margin, comes back across the other staves' width; a barline a staff high
// elsewhere brings nothing.
TEST(PagePreparation, LoneStavesKeepingOnlyTheirClosingBarlineComeBackAtTheMargins)
{
    constexpr int kSpace = 18;
    constexpr int kLeft = 100;
    constexpr int kRight = 1500;
    constexpr int kTops[] = { 150, 450, 750 };
    TPix ink(pixCreate(1600, 1200, 1));
    for (const int top : kTops) {
        // The middle staff kept only its barlines: the closing one, and one inside.
        if (top != 450)
            for (int line = 0; line < 5; ++line)
                pixRasterop(
                    ink.get(), kLeft, top + line * kSpace, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
        pixRasterop(ink.get(), kRight - 1, top, 2, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
        pixRasterop(ink.get(), 800, top, 2, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
    }
    // A stroke a staff high in the page's middle, between the staves; and a staff whose lines
    // specks broke into short pieces, which keep their places.
    pixRasterop(ink.get(), 600, 300, 2, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
    constexpr int kBrokenTop = 1000;
    for (int line = 0; line < 5; ++line)
        for (int x = kLeft; x <= kRight; x += 230)
            pixRasterop(ink.get(), x, kBrokenTop + line * kSpace, 200, 1, PIX_SET, nullptr, 0, 0);
    pixRasterop(ink.get(), kRight - 1, kBrokenTop, 2, 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
    TPix before(pixCopy(nullptr, ink.get()));

    EXPECT_EQ(RestoreStavesAtClosingBarlines(ink.get(), kSpace), 5);
    for (int y = kBrokenTop - kSpace; y < kBrokenTop + 5 * kSpace; ++y)
        EXPECT_EQ(InkInRow(ink.get(), y), InkInRow(before.get(), y)) << "row " << y;
    for (int line = 0; line < 5; ++line)
        EXPECT_EQ(InkInRow(ink.get(), 450 + line * kSpace), kRight - kLeft + 1) << "line " << line;
    for (int y = 300; y < 300 + 4 * kSpace; ++y)
        EXPECT_LE(InkInRow(ink.get(), y), 2) << "row " << y;
}

// A thinned scan shortens every barline by a pixel at each end, and the heads may tell a space a
// pixel too large: the barlines on the margin of the staves that kept their lines tell how high a
// staff stands on the page. A lone staff that kept one of its lines, whole or in pieces, lost the
// other four; one that kept two is another restoration's.
TEST(PagePreparation, LoneStavesComeBackAtTheHeightOfTheKeptStavesBarlines)
{
    constexpr int kSpace = 17;
    constexpr int kLeft = 100;
    constexpr int kRight = 1500;
    constexpr int kTops[] = { 150, 400, 650 };
    constexpr int kLoneTop = 900;
    struct TCase
    {
        const char* name;
        int toldSpace;
        std::vector<int> wholeLines; // of the lone staff
        int piecesLine; // -1 for none
        int restored;
    };
    const TCase cases[] = {
        { "no line kept, space told a pixel too large", kSpace + 1, {}, -1, 5 },
        { "no line kept, space told right", kSpace, {}, -1, 5 },
        { "bottom line kept", kSpace + 1, { 4 }, -1, 4 },
        { "middle line kept in pieces", kSpace, {}, 2, 4 },
        { "two lines kept", kSpace, { 1, 3 }, -1, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPix ink(pixCreate(1600, 1200, 1));
        const auto barline = [&](int top) {
            pixRasterop(ink.get(), kRight - 1, top + 1, 2, 4 * kSpace - 1, PIX_SET, nullptr, 0, 0);
        };
        for (const int top : kTops) {
            for (int line = 0; line < 5; ++line)
                pixRasterop(
                    ink.get(), kLeft, top + line * kSpace, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
            barline(top);
        }
        for (int line : c.wholeLines)
            pixRasterop(
                ink.get(), kLeft, kLoneTop + line * kSpace, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
        for (int x = kLeft; x <= kRight && c.piecesLine >= 0; x += 200)
            pixRasterop(ink.get(), x, kLoneTop + c.piecesLine * kSpace, 150, 1, PIX_SET, nullptr, 0, 0);
        barline(kLoneTop);
        TPix before(pixCopy(nullptr, ink.get()));

        EXPECT_EQ(RestoreStavesAtClosingBarlines(ink.get(), c.toldSpace), c.restored);
        for (int line = 0; line < 5 && c.restored > 0; ++line) {
            if (line == c.piecesLine)
                continue;
            const int y = kLoneTop + line * kSpace;
            EXPECT_GE(
                std::max({ InkInRow(ink.get(), y - 1), InkInRow(ink.get(), y), InkInRow(ink.get(), y + 1) }),
                (kRight - kLeft) * 9 / 10)
                << "line " << line;
        }
        if (c.restored == 0) {
            l_int32 same = 0;
            pixEqual(before.get(), ink.get(), &same);
            EXPECT_TRUE(same);
        }
        for (const int top : kTops)
            for (int y = top - kSpace; y < top + 5 * kSpace; ++y)
                EXPECT_EQ(InkInRow(ink.get(), y), InkInRow(before.get(), y)) << "row " << y;
    }
}

// A lone staff that lost its lines comes back at its barlines, not at the bars of the tenor clef
// at its start, a staff high from a space over it, that a stem of the same length joins: whether it
// lost every line, or kept two that fit both.
TEST(PagePreparation, LoneStaffComesBackAtItsBarlinesNotItsClefsBars)
{
    constexpr int kSpace = 17;
    constexpr int kLeft = 100;
    constexpr int kRight = 1500;
    constexpr int kLoneTop = 900;
    const struct
    {
        const char* what;
        std::vector<int> keptLines;
        std::vector<int> barlines;
        int restored;
    } cases[] = {
        { "lost every line", {}, { 600, 1000, kRight - 2 }, 5 },
        { "kept two lines", { 1, 3 }, { 800, kRight - 2 }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPix ink(pixCreate(1600, 1200, 1));
        const auto upright = [&](int x, int top, int width) {
            pixRasterop(ink.get(), x, top, width, 4 * kSpace + 2, PIX_SET, nullptr, 0, 0);
        };
        const auto drawLine
            = [&](int y) { pixRasterop(ink.get(), kLeft, y, kRight - kLeft + 1, 2, PIX_SET, nullptr, 0, 0); };
        for (const int top : { 150, 400, 650 }) {
            for (int line = 0; line < 5; ++line)
                drawLine(top + line * kSpace);
            upright(kRight - 2, top, 3);
        }
        for (int line : c.keptLines)
            drawLine(kLoneTop + line * kSpace);
        for (int x : c.barlines)
            upright(x, kLoneTop, 3);
        upright(kLeft + kSpace / 2, kLoneTop - kSpace, 5);
        upright(kLeft + kSpace, kLoneTop - kSpace, 2);
        upright(1200, kLoneTop - kSpace, 2);
        EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), c.restored);
        ExpectStaffLinesDrawn(ink.get(), { kLoneTop }, kSpace, kRight - 600);
        EXPECT_LT(InkInRow(ink.get(), kLoneTop - kSpace), (kRight - kLeft) / 10);
    }
}

// The staves of a system begin and end together. A system whose upper staff kept its top line in
// pieces, one long, and whose lower staff kept nothing, gets both staves' lines from the start line
// to the closing barline. A system of one measure that lost every
// line shows two barlines only, its start line and its closing barline on the margin: it comes back
// as well; two such strokes inside the page are no system.
TEST(PagePreparation, StavesOfASystemComeBackAcrossTheWholeSystem)
{
    constexpr int kSpace = 16;
    constexpr int kLeft = 150;
    constexpr int kRight = 1650;
    constexpr int kStaffDistance = 8 * kSpace;
    const auto systemBarlines = [&](Pix* ink, int top, const std::vector<int>& columns) {
        for (int x : columns)
            pixRasterop(ink, x, top, 2, kStaffDistance + 4 * kSpace + 1, PIX_SET, nullptr, 0, 0);
    };
    const auto keptSystem = [&](Pix* ink, int top) {
        for (int staffTop : { top, top + kStaffDistance })
            for (int line = 0; line < 5; ++line)
                pixRasterop(
                    ink, kLeft, staffTop + line * kSpace, kRight - kLeft + 1, 1, PIX_SET, nullptr, 0, 0);
        systemBarlines(ink, top, { kLeft, 700, 1200, kRight - 1 });
    };
    const auto expectSystemDrawn = [&](Pix* ink, int top) {
        for (int staffTop : { top, top + kStaffDistance })
            for (int line = 0; line < 5; ++line)
                EXPECT_GT(InkInRow(ink, staffTop + line * kSpace), (kRight - kLeft) * 19 / 20)
                    << "staff " << staffTop << " line " << line;
    };
    {
        SCOPED_TRACE("a staff that kept pieces, beside one that kept nothing");
        constexpr int kTop = 200;
        TPix ink(pixCreate(1800, 1000, 1));
        pixRasterop(ink.get(), 700, kTop, kRight - 700, 1, PIX_SET, nullptr, 0, 0);
        for (int x = kLeft; x < 700; x += 110)
            pixRasterop(ink.get(), x, kTop, 100, 1, PIX_SET, nullptr, 0, 0);
        systemBarlines(ink.get(), kTop, { kLeft, 700, 1200, kRight - 1 });
        EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), 9);
        expectSystemDrawn(ink.get(), kTop);
    }
    for (bool onMargin : { true, false }) {
        SCOPED_TRACE(onMargin ? "one measure closed on the margin" : "two strokes inside the page");
        TPix ink(pixCreate(1800, 1200, 1));
        keptSystem(ink.get(), 100);
        keptSystem(ink.get(), 800);
        constexpr int kLostTop = 450;
        systemBarlines(ink.get(), kLostTop,
            onMargin ? std::vector<int> { kLeft, kRight - 1 } : std::vector<int> { 500, 1300 });
        EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), onMargin ? 10 : 0);
        if (onMargin)
            expectSystemDrawn(ink.get(), kLostTop);
    }
}

// Filled heads that lost their hairline stems to a thinned scan, with no beam to join, get a stem
// pointing away from the middle line; a head that kept its stem, or off the staff, gets none.
TEST(PagePreparation, LoneHeadsThatLostTheirStemsGetThemBack)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 200;
    constexpr int kHeadWidth = 26;
    constexpr int kHeadHeight = 20;
    TPix ink(pixCreate(1400, 700, 1));
    for (int line = 0; line < 5; ++line)
        pixRasterop(ink.get(), 50, kTop + line * kSpace, 1300, 2, PIX_SET, nullptr, 0, 0);
    // A filled head: an oval tilted up to the right, centred on (left + kHeadWidth / 2, centreY).
    const auto head = [&](int left, int centreY) {
        const double a = 0.55 * kHeadWidth, b = 0.38 * kHeadWidth;
        const double c = std::cos(0.35), s = std::sin(0.35);
        for (int y = -kHeadHeight / 2; y <= kHeadHeight / 2; ++y)
            for (int x = -kHeadWidth / 2; x <= kHeadWidth / 2; ++x) {
                const double u = x * c - y * s, v = x * s + y * c;
                if ((u * u) / (a * a) + (v * v) / (b * b) <= 1.0)
                    pixSetPixel(ink.get(), left + kHeadWidth / 2 + x, centreY + y, 1);
            }
    };
    const auto inkAlong = [&](int x, int from, int to) {
        int n = 0;
        for (int y = from; y <= to; ++y) {
            l_uint32 v = 0, w = 0;
            pixGetPixel(ink.get(), x, y, &v);
            pixGetPixel(ink.get(), x + 1, y, &w);
            n += int(v | w);
        }
        return n;
    };
    struct TLoneHead
    {
        int left, centreY;
        bool up;
    };
    // In the lowest space, on the lowest line, on the middle line and in the top space; and in the
    // lowest space under another voice's mark, which turns its stem down.
    const TLoneHead lost[] = { { 150, kTop + 7 * kSpace / 2 + 1, true }, { 250, kTop + 4 * kSpace + 1, true },
        { 350, kTop + 2 * kSpace + 1, false }, { 450, kTop + kSpace / 2 + 1, false },
        { 520, kTop + 7 * kSpace / 2 + 1, false } };
    for (const TLoneHead& h : lost)
        head(h.left, h.centreY);
    pixRasterop(ink.get(), 515, kTop + kSpace, 45, 3 * kSpace / 2, PIX_SET, nullptr, 0, 0);
    // A head that kept its stem, one between a line and a space, and one far below the staff.
    head(650, kTop + 3 * kSpace + 1);
    pixRasterop(
        ink.get(), 650 + kHeadWidth - 2, kTop - kSpace / 2, 2, 7 * kSpace / 2, PIX_SET, nullptr, 0, 0);
    head(850, kTop + 2 * kSpace + kSpace / 4 + 1);
    head(1050, kTop + 10 * kSpace);
    // A blob a stroke goes on through, above and below, as a sharp's; and a clef's bulb at the
    // staff's start.
    head(1200, kTop + 2 * kSpace + 1);
    pixRasterop(ink.get(), 1200 + kHeadWidth / 2, kTop + kSpace / 2, 1, 3 * kSpace, PIX_SET, nullptr, 0, 0);
    head(55, kTop + kSpace + 1);

    TPix before(pixCopy(nullptr, ink.get()));
    EXPECT_EQ(RestoreLoneStems(ink.get(), kSpace), 5);
    for (const TLoneHead& h : lost) {
        const int x = h.up ? h.left + kHeadWidth - 3 : h.left;
        const int from = h.up ? h.centreY - 3 * kSpace : h.centreY + kHeadHeight / 2;
        const int to = h.up ? h.centreY - kHeadHeight / 2 : h.centreY + 3 * kSpace;
        EXPECT_EQ(inkAlong(x, from, to), to - from + 1) << "head at " << h.left;
    }
    TPix changed(pixXor(nullptr, ink.get(), before.get()));
    for (const auto& [x, width] : { std::pair { 0, 120 }, std::pair { 600, 800 } }) {
        BOX* rest = boxCreate(x, 0, width, 700);
        TPix untouched(pixClipRectangle(changed.get(), rest, nullptr));
        boxDestroy(&rest);
        l_int32 count = 0;
        pixCountPixels(untouched.get(), &count, nullptr);
        EXPECT_EQ(count, 0) << "from column " << x;
    }
}

// Two voices on one staff: a lone head low in the staff whose way up another voice's head crosses,
// however little of it that head fills, gets its stem down, out of the other voice's way.
// A thinning erases a half note's stem a pixel wide and keeps its ring, broken where it was
// thinnest. A half note on a line or in a space gets its stem back, away from the middle line; a
// whole note's wider ring, a flat's narrow bowl and a half note that kept its stem get none.
TEST(PagePreparation, HalfNotesThatLostTheirStemsGetThemBack)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 200;
    constexpr int kHeadHeight = 20;
    TPix ink(pixCreate(1000, 600, 1));
    for (int line = 0; line < 5; ++line)
        pixRasterop(ink.get(), 50, kTop + line * kSpace, 900, 2, PIX_SET, nullptr, 0, 0);
    // A ring nWidth across, its sides nSide pixels thick and its top and bottom a pixel more, with
    // a pixel gone at its lower left where a thinning broke it.
    const auto ring = [&](int left, int centreY, int nWidth, int nSide = 3) {
        const double a = nWidth / 2.0, b = kHeadHeight / 2.0;
        const double ia = a - nSide, ib = b - nSide - 1;
        for (int y = -kHeadHeight / 2; y <= kHeadHeight / 2; ++y)
            for (int x = -nWidth / 2; x <= nWidth / 2; ++x) {
                const double u = x / a, v = y / b, iu = x / ia, iv = y / ib;
                if (u * u + v * v <= 1.0 && iu * iu + iv * iv > 1.0)
                    pixSetPixel(ink.get(), left + nWidth / 2 + x, centreY + y, 1);
            }
        pixRasterop(ink.get(), left + nWidth / 4, centreY + 3, 1, 6, PIX_CLR, nullptr, 0, 0);
    };
    const auto inkAlong = [&](int x, int from, int to) {
        int n = 0;
        for (int y = from; y <= to; ++y) {
            l_uint32 v = 0, w = 0;
            pixGetPixel(ink.get(), x, y, &v);
            pixGetPixel(ink.get(), x + 1, y, &w);
            n += int(v | w);
        }
        return n;
    };
    constexpr int kHalfWidth = 26;
    struct THalfNote
    {
        int left, centreY;
        bool up;
    };
    // In the lowest space, and on the second line, which splits its ring's paper in two.
    const THalfNote lost[] = { { 150, kTop + 7 * kSpace / 2 + 1, true }, { 300, kTop + kSpace + 1, false } };
    for (const THalfNote& h : lost)
        ring(h.left, h.centreY, kHalfWidth);
    // A whole note, a flat's bowl, a bold letter's bowl and a half note that kept its stem.
    ring(450, kTop + 5 * kSpace / 2 + 1, 34);
    ring(600, kTop + 5 * kSpace / 2 + 1, 15);
    ring(880, kTop + 7 * kSpace / 2 + 1, kHalfWidth, 6);
    ring(750, kTop + 7 * kSpace / 2 + 1, kHalfWidth);
    pixRasterop(ink.get(), 750 + kHalfWidth - 2, kTop, 1, 3 * kSpace, PIX_SET, nullptr, 0, 0);

    TPix before(pixCopy(nullptr, ink.get()));
    EXPECT_EQ(RestoreHalfNoteStems(ink.get(), kSpace), 2);
    for (const THalfNote& h : lost) {
        // On the ring's outer edge, nWidth + 1 pixels across.
        const int x = h.up ? h.left + kHalfWidth - 1 : h.left;
        const int from = h.up ? h.centreY - 3 * kSpace : h.centreY + kHeadHeight / 2;
        const int to = h.up ? h.centreY - kHeadHeight / 2 : h.centreY + 3 * kSpace;
        EXPECT_EQ(inkAlong(x, from, to), to - from + 1) << "half note at " << h.left;
    }
    TPix changed(pixXor(nullptr, ink.get(), before.get()));
    BOX* rest = boxCreate(400, 0, 600, 600);
    TPix untouched(pixClipRectangle(changed.get(), rest, nullptr));
    boxDestroy(&rest);
    l_int32 count = 0;
    pixCountPixels(untouched.get(), &count, nullptr);
    EXPECT_EQ(count, 0);
}

TEST(PagePreparation, LoneHeadsUnderAnotherVoicesHeadGetTheirStemsDown)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 200;
    constexpr int kHeadWidth = 26;
    constexpr int kHeadHeight = 20;
    constexpr int kLeft = 400;
    TPix ink(pixCreate(1000, 600, 1));
    for (int line = 0; line < 5; ++line)
        pixRasterop(ink.get(), 50, kTop + line * kSpace, 900, 2, PIX_SET, nullptr, 0, 0);
    // The lower voice's head in the lowest space; the upper voice's in the second space from the
    // top, to the right by most of a head, with its stem up: its tip crosses the lower head's way up.
    const int lowY = kTop + 7 * kSpace / 2 + 1;
    DrawFilledHead(ink.get(), kLeft, lowY, kHeadWidth, kHeadHeight);
    const int highLeft = kLeft + kHeadWidth - 4;
    DrawFilledHead(ink.get(), highLeft, kTop + 3 * kSpace / 2 + 1, kHeadWidth, kHeadHeight);
    pixRasterop(
        ink.get(), highLeft + kHeadWidth - 2, kTop - 2 * kSpace, 2, 7 * kSpace / 2, PIX_SET, nullptr, 0, 0);
    EXPECT_EQ(RestoreLoneStems(ink.get(), kSpace), 1);
    for (int y = lowY + kHeadHeight / 2 + 1; y <= lowY + 3 * kSpace; ++y) {
        l_uint32 v = 0, w = 0;
        pixGetPixel(ink.get(), kLeft, y, &v);
        pixGetPixel(ink.get(), kLeft + 1, y, &w);
        EXPECT_EQ(v | w, 1u) << "row " << y;
    }
}

// Whether a lone head's stem goes three spaces the given way, up from its right edge or down from
// its left, with ink in one of its two columns in every row.
bool StemDrawnThreeSpaces(Pix* pInk, int left, int centreY, int width, int height, int space, bool up)
{
    const int x = up ? left + width - 3 : left;
    const int from = up ? centreY - 3 * space : centreY + height / 2 + 1;
    const int to = up ? centreY - height / 2 - 1 : centreY + 3 * space;
    for (int y = from; y <= to; ++y) {
        l_uint32 v = 0, w = 0;
        pixGetPixel(pInk, x, y, &v);
        pixGetPixel(pInk, x + 1, y, &w);
        if ((v | w) == 0)
            return false;
    }
    return true;
}

// A thinning that wore every stroke by a pixel erased a stem a pixel wide but for the pixels where it
// crossed a line, two pixels wide there: given the page as scanned, a lone head whose usual way shows
// none of them and whose other way does gets its stem that other way. Without pieces on either way,
// or without the page as scanned, the usual way holds. Heads on the fourth line (usually up) and on
// the middle one (usually down).
TEST(PagePreparation, WornLoneHeadsGetTheirStemsTheWayTheirCrossingsShow)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 200;
    constexpr int kHeadWidth = 26;
    constexpr int kHeadHeight = 20;
    constexpr int kLeft = 400;
    constexpr int kLow = kTop + 3 * kSpace + 1; // on the fourth line: usually up
    constexpr int kMiddle = kTop + 2 * kSpace + 1; // on the middle line: usually down
    struct TCase
    {
        const char* name;
        int centreY;
        std::vector<int> pieceLines; // the lines, top first, the worn stem left a piece on
        bool givenWorn;
        bool up;
    };
    const TCase cases[] = {
        { "low, piece below", kLow, { 4 }, true, false },
        { "low, pieces above", kLow, { 1, 2 }, true, true },
        { "low, no pieces", kLow, {}, true, true },
        { "low, piece below, page as scanned not given", kLow, { 4 }, false, true },
        { "middle, pieces above", kMiddle, { 0, 1 }, true, true },
        { "middle, pieces below", kMiddle, { 3, 4 }, true, false },
    };
    for (const TCase& c : cases) {
        TPix worn(pixCreate(1000, 600, 1));
        DrawFilledHead(worn.get(), kLeft, c.centreY, kHeadWidth, kHeadHeight);
        // A stem up stood at the head's right edge, one down at its left.
        for (int line : c.pieceLines) {
            const int y = kTop + line * kSpace;
            pixSetPixel(worn.get(), y < c.centreY ? kLeft + kHeadWidth - 2 : kLeft, y + 1, 1);
        }
        TPix ink(pixCopy(nullptr, worn.get()));
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), 50, kTop + line * kSpace, 900, 2, PIX_SET, nullptr, 0, 0);
        EXPECT_EQ(RestoreLoneStems(ink.get(), kSpace, false, c.givenWorn ? worn.get() : nullptr), 1)
            << c.name;
        EXPECT_TRUE(StemDrawnThreeSpaces(ink.get(), kLeft, c.centreY, kHeadWidth, kHeadHeight, kSpace, c.up))
            << c.name;
    }
}

// A blur erases a thin stem over open paper and keeps a stub of it, a little taller than the line,
// where it crossed a staff line: on a blurred page a lone head whose usual way crosses lines with no
// stub on them had its stem the other way. A scan that thinned the page kept no stubs anywhere, so
// there the usual way holds. Heads low and high in the staff, with stubs along the usual way or none.
TEST(PagePreparation, BlurredLoneHeadsGetTheirStemsTheWayTheirStubsShow)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 200;
    constexpr int kHeadWidth = 26;
    constexpr int kHeadHeight = 20;
    constexpr int kLeft = 400;
    struct TCase
    {
        const char* name;
        int centreY;
        bool blurred;
        bool stubs; // on the lines the usual way crosses
        bool up;
    };
    const TCase cases[] = {
        { "low, thinned", kTop + 7 * kSpace / 2 + 1, false, false, true },
        { "low, blurred, no stubs", kTop + 7 * kSpace / 2 + 1, true, false, false },
        { "low, blurred, stubs above", kTop + 7 * kSpace / 2 + 1, true, true, true },
        { "high, blurred, no stubs", kTop + kSpace / 2 + 1, true, false, true },
        { "high, blurred, stubs below", kTop + kSpace / 2 + 1, true, true, false },
    };
    for (const TCase& c : cases) {
        TPix ink(pixCreate(1000, 600, 1));
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), 50, kTop + line * kSpace, 900, 2, PIX_SET, nullptr, 0, 0);
        DrawFilledHead(ink.get(), kLeft, c.centreY, kHeadWidth, kHeadHeight);
        const bool usualUp = c.centreY > kTop + 2 * kSpace;
        if (c.stubs)
            for (int line = 0; line < 5; ++line) {
                const int y = kTop + line * kSpace;
                if (usualUp ? y < c.centreY - kHeadHeight / 2 : y > c.centreY + kHeadHeight / 2)
                    pixRasterop(ink.get(), usualUp ? kLeft + kHeadWidth - 5 : kLeft - 2, y - 1, 6, 4, PIX_SET,
                        nullptr, 0, 0);
            }
        EXPECT_EQ(RestoreLoneStems(ink.get(), kSpace, c.blurred), 1) << c.name;
        EXPECT_TRUE(StemDrawnThreeSpaces(ink.get(), kLeft, c.centreY, kHeadWidth, kHeadHeight, kSpace, c.up))
            << c.name;
    }
}

// A thinned scan breaks a staff's lines where the strokes crossing them lost a pixel too: a lone
// head past the break still stands in the staff, and gets its stem.
TEST(PagePreparation, LoneHeadsOnStavesBrokenIntoPiecesGetTheirStems)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 200;
    constexpr int kBreak = 700;
    TPix ink(pixCreate(1400, 700, 1));
    for (int line = 0; line < 5; ++line) {
        pixRasterop(ink.get(), 50, kTop + line * kSpace, kBreak - 50, 2, PIX_SET, nullptr, 0, 0);
        pixRasterop(
            ink.get(), kBreak + 3, kTop + line * kSpace, 1350 - kBreak - 3, 2, PIX_SET, nullptr, 0, 0);
    }
    // A head in the lowest space, right of the break: its stem goes up along its right edge.
    constexpr int kLeft = 1000, kWidth = 26, kHeight = 20;
    const int centreY = kTop + 7 * kSpace / 2 + 1;
    for (int y = -kHeight / 2; y <= kHeight / 2; ++y)
        for (int x = -kWidth / 2; x <= kWidth / 2; ++x) {
            const double u = x / (0.5 * kWidth), v = y / (0.5 * kHeight);
            if (u * u + v * v <= 1.0)
                pixSetPixel(ink.get(), kLeft + kWidth / 2 + x, centreY + y, 1);
        }
    EXPECT_EQ(RestoreLoneStems(ink.get(), kSpace), 1);
    int stem = 0;
    for (int y = centreY - 3 * kSpace; y < centreY - kHeight / 2; ++y) {
        l_uint32 a = 0, b = 0;
        pixGetPixel(ink.get(), kLeft + kWidth - 3, y, &a);
        pixGetPixel(ink.get(), kLeft + kWidth - 2, y, &b);
        stem += int(a | b);
    }
    EXPECT_EQ(stem, 3 * kSpace - kHeight / 2);
}

// A thinned scan erases the stems of chords whose heads, a third apart, stand in one column: the
// column gets one stem through its heads, a stem's length past the head furthest from the middle
// line, or up to the beam above it. A second's two heads side by side get theirs between them.
TEST(PagePreparation, StackedChordsThatLostTheirStemsGetThemBack)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 200;
    constexpr int kHeadWidth = 26;
    constexpr int kHeadHeight = 22;
    const auto drawnPage = [&]() {
        TPix ink(pixCreate(1400, 700, 1));
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), 50, kTop + line * kSpace, 1300, 2, PIX_SET, nullptr, 0, 0);
        return ink;
    };
    const auto head = [&](Pix* ink, int left, int centreY) {
        const double a = 0.55 * kHeadWidth, b = 0.4 * kHeadWidth;
        const double c = std::cos(0.35), s = std::sin(0.35);
        for (int y = -kHeadHeight / 2; y <= kHeadHeight / 2; ++y)
            for (int x = -kHeadWidth / 2; x <= kHeadWidth / 2; ++x) {
                const double u = x * c - y * s, v = x * s + y * c;
                if ((u * u) / (a * a) + (v * v) / (b * b) <= 1.0)
                    pixSetPixel(ink, left + kHeadWidth / 2 + x, centreY + y, 1);
            }
    };
    const auto inkAlong = [](Pix* ink, int x, int from, int to) {
        int n = 0;
        for (int y = from; y <= to; ++y) {
            l_uint32 v = 0, w = 0;
            pixGetPixel(ink, x, y, &v);
            pixGetPixel(ink, x + 1, y, &w);
            n += int(v | w);
        }
        return n;
    };
    enum class TStem { Up, Down, ToBeam, Kept, Between, KeptBeside };
    struct TChord
    {
        const char* name;
        int topLine; // the top head's centre, in staff spaces under the top line
        int heads;
        TStem stem;
    };
    const TChord chords[] = {
        { "under the middle line", 2, 3, TStem::Up },
        { "over the middle line", 0, 3, TStem::Down },
        { "a sixth from the top line", 0, 2, TStem::Down },
        { "under a beam", 2, 2, TStem::ToBeam },
        { "with its stem", 2, 3, TStem::Kept },
        { "a second", 2, 2, TStem::Between },
        // Two notes a step apart touching, the upper one's stem kept on its right.
        { "two notes touching", 2, 2, TStem::KeptBeside },
    };
    for (const TChord& chord : chords) {
        TPix ink = drawnPage();
        constexpr int kLeft = 600;
        const bool paired = chord.stem == TStem::Between || chord.stem == TStem::KeptBeside;
        const int top = kTop + chord.topLine * kSpace + 1;
        const int bottom = paired ? top + kSpace / 2 : top + (chord.heads - 1) * kSpace;
        if (paired) {
            head(ink.get(), kLeft, bottom);
            head(ink.get(), kLeft + kHeadWidth - 2, top);
        } else {
            for (int k = 0; k < chord.heads; ++k)
                head(ink.get(), kLeft, top + k * kSpace);
        }
        constexpr int kBeamBottom = kTop - 12;
        if (chord.stem == TStem::ToBeam)
            pixRasterop(ink.get(), kLeft - 100, kBeamBottom - 8, 200 + kHeadWidth, 8, PIX_SET, nullptr, 0, 0);
        if (chord.stem == TStem::KeptBeside)
            pixRasterop(ink.get(), kLeft + 2 * kHeadWidth - 4, top - 3 * kSpace, 2, 3 * kSpace, PIX_SET,
                nullptr, 0, 0);
        if (chord.stem == TStem::Kept)
            pixRasterop(ink.get(), kLeft + kHeadWidth - 2, top - 3 * kSpace, 2, bottom - top + 3 * kSpace,
                PIX_SET, nullptr, 0, 0);
        TPix before(pixCopy(nullptr, ink.get()));
        const int drawn = RestoreStemsUnderBeams(ink.get(), kSpace) + RestoreLoneStems(ink.get(), kSpace);
        const bool kept = chord.stem == TStem::Kept || chord.stem == TStem::KeptBeside;
        EXPECT_EQ(drawn, kept ? 0 : 1) << chord.name;
        const int right = kLeft + kHeadWidth - 3;
        switch (chord.stem) {
        case TStem::Up:
            EXPECT_EQ(inkAlong(ink.get(), right, top - 3 * kSpace, bottom), bottom + 3 * kSpace - top + 1)
                << chord.name;
            break;
        case TStem::Down:
            EXPECT_EQ(inkAlong(ink.get(), kLeft, top, bottom + 3 * kSpace), bottom + 3 * kSpace - top + 1)
                << chord.name;
            break;
        case TStem::ToBeam:
            EXPECT_EQ(inkAlong(ink.get(), right, kBeamBottom, bottom), bottom - kBeamBottom + 1)
                << chord.name;
            break;
        case TStem::Between:
            EXPECT_EQ(inkAlong(ink.get(), kLeft + kHeadWidth - 2, top - 3 * kSpace, bottom),
                bottom + 3 * kSpace - top + 1)
                << chord.name;
            break;
        case TStem::Kept:
        case TStem::KeptBeside: {
            l_int32 same = 0;
            pixEqual(ink.get(), before.get(), &same);
            EXPECT_TRUE(same) << chord.name;
            break;
        }
        }
        // Nothing but the one stem changed: no ink left of the chord's column or past it.
        TPix changed(pixXor(nullptr, ink.get(), before.get()));
        const int pastChord = kLeft + (paired ? 2 * kHeadWidth : kHeadWidth) + 2;
        for (const auto& [x, width] : { std::pair { 0, kLeft - 2 }, std::pair { pastChord, 700 } }) {
            BOX* rest = boxCreate(x, 0, width, 700);
            TPix untouched(pixClipRectangle(changed.get(), rest, nullptr));
            boxDestroy(&rest);
            l_int32 count = 0;
            pixCountPixels(untouched.get(), &count, nullptr);
            EXPECT_EQ(count, 0) << chord.name << ", from column " << x;
        }
    }
}

// A thinned scan erases a sharp's hairline uprights and keeps its bold bars: the uprights come back
// between bars a space apart, and nowhere else.
// Headers cut from corpus pages as the preparation has them when it looks for the flats' stems:
// a thinned scan erased the hairline stems of Leipzig's flats, and their bowls alone are no flats.
TEST(PagePreparation, FlatsThatLostTheirStemsInTheHeaderGetThemBack)
{
    struct TStem
    {
        int x, top, bottom; // from a space and a half above the bowl to its foot, rows inclusive
    };
    const struct
    {
        const char* file;
        int space;
        std::vector<TStem> stems;
    } cases[] = {
        // A flat after a treble clef and one after a bass clef's dots.
        { "leipzig-thinned-flats.tif", 20, { { 265, 100, 150 }, { 265, 338, 388 } } },
        // The same flats as engraved, their stems kept.
        { "leipzig-flats.tif", 20, {} },
        // A quarter rest after a key of sharps: its hook is no bowl.
        { "leland-thinned-rest.tif", 16, {} },
    };
    for (const auto& c : cases) {
        const QString path = test::testDataPath(QString("run/tests/data/thinnedflats/") + c.file);
        TPix ink(pixRead(path.toUtf8().constData()));
        ASSERT_TRUE(ink) << c.file;
        TPix before(pixCopy(nullptr, ink.get()));
        EXPECT_EQ(RestoreErasedFlatStems(ink.get(), c.space), int(c.stems.size())) << c.file;
        for (const TStem& stem : c.stems)
            for (int y = stem.top; y <= stem.bottom; ++y) {
                l_uint32 v = 0;
                pixGetPixel(ink.get(), stem.x, y, &v);
                EXPECT_EQ(v, 1u) << c.file << " stem at " << stem.x << " row " << y;
            }
        // Nothing but the stems is drawn.
        TPix added(pixSubtract(nullptr, ink.get(), before.get()));
        for (const TStem& stem : c.stems)
            pixRasterop(added.get(), stem.x, stem.top, 1, stem.bottom - stem.top + 1, PIX_CLR, nullptr, 0, 0);
        l_int32 stray = 0;
        pixCountPixels(added.get(), &stray, nullptr);
        EXPECT_EQ(stray, 0) << c.file;
    }
}

// A blur keeps one flat of a key whole and takes the next one's stem: the whole flat carries the
// header on from the clef to the bowl, which gets its stem back; a bowl as far from the clef with
// no flat before it is no key's.
TEST(PagePreparation, ABlurredKeysStemlessFlatAfterAWholeOneGetsItsStem)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 60;
    constexpr int kBowlTop = kTop + 6; // across the second line
    constexpr int kBowlWidth = 14, kBowlHeight = 20;
    constexpr int kClefRight = 75, kWholeFlat = 95, kBowl = 125; // a space or so apart
    // A flat's bowl as a blur leaves it: a rim on top, a side on the right, a slant down to the
    // foot and a hairline left edge.
    const auto bowl = [&](Pix* ink, int x0) {
        pixRasterop(ink, x0, kBowlTop, kBowlWidth - 3, 3, PIX_SET, nullptr, 0, 0);
        pixRasterop(ink, x0 + kBowlWidth - 3, kBowlTop + 1, 3, 9, PIX_SET, nullptr, 0, 0);
        for (int r = 0; r < 10; ++r)
            pixRasterop(
                ink, x0 + (kBowlWidth - 3) * (9 - r) / 9, kBowlTop + 10 + r, 3, 1, PIX_SET, nullptr, 0, 0);
        pixRasterop(ink, x0, kBowlTop + 4, 1, kBowlHeight - 4, PIX_SET, nullptr, 0, 0);
    };
    for (const bool wholeFlatFirst : { true, false }) {
        TPix ink(pixCreate(400, 200, 1));
        // The clef as a frame the staff lines run through, as they run through a clef's strokes.
        pixRasterop(ink.get(), 25, kTop - 30, kClefRight - 25, 4 * kSpace + 60, PIX_SET, nullptr, 0, 0);
        pixRasterop(ink.get(), 28, kTop - 27, kClefRight - 31, 4 * kSpace + 54, PIX_CLR, nullptr, 0, 0);
        for (int line = 0; line < 5; ++line)
            pixRasterop(ink.get(), 20, kTop + line * kSpace, 360, 2, PIX_SET, nullptr, 0, 0);
        if (wholeFlatFirst) {
            bowl(ink.get(), kWholeFlat);
            pixRasterop(ink.get(), kWholeFlat, kBowlTop - 29, 2, 29 + kBowlHeight, PIX_SET, nullptr, 0, 0);
        }
        bowl(ink.get(), kBowl);
        TPix before(pixCopy(nullptr, ink.get()));
        EXPECT_EQ(RestoreErasedFlatStems(ink.get(), kSpace), wholeFlatFirst ? 1 : 0) << wholeFlatFirst;
        TPix added(pixSubtract(nullptr, ink.get(), before.get()));
        if (wholeFlatFirst) {
            // From a space and a half above the bowl down to its foot, on its left edge.
            const int stemTop = kBowlTop - 29;
            for (int y = stemTop; y < kBowlTop + kBowlHeight; ++y) {
                l_uint32 v = 0;
                pixGetPixel(ink.get(), kBowl, y, &v);
                EXPECT_EQ(v, 1u) << "row " << y;
            }
            pixRasterop(
                added.get(), kBowl, stemTop, 1, kBowlTop + kBowlHeight - stemTop, PIX_CLR, nullptr, 0, 0);
        }
        l_int32 stray = 0;
        pixCountPixels(added.get(), &stray, nullptr);
        EXPECT_EQ(stray, 0) << wholeFlatFirst;
    }
}

TEST(PagePreparation, SharpsThatLostTheirUprightsGetThemBack)
{
    constexpr int kSpace = 19;
    constexpr int kTop = 100;
    constexpr int kBarWidth = 16;
    TPix ink(pixCreate(900, 300, 1));
    for (int line = 0; line < 5; ++line)
        pixRasterop(ink.get(), 20, kTop + line * kSpace, 860, 1, PIX_SET, nullptr, 0, 0);
    // A bar rising five pixels across its width, seven thick, its top left corner at (left, top + 5).
    const auto bar = [&](int left, int top) {
        for (int x = 0; x < kBarWidth; ++x) {
            const int rise = 5 * (kBarWidth - 1 - x) / (kBarWidth - 1);
            pixRasterop(ink.get(), left + x, top + rise, 1, 7, PIX_SET, nullptr, 0, 0);
        }
    };
    // Three sharps, the last of which kept its right upright; the second's lower bar crosses a line.
    const int sharps[][2] = { { 100, kTop + 3 }, { 150, kTop + 3 * kSpace / 2 + 2 }, { 200, kTop + 5 } };
    for (const auto& sharp : sharps) {
        bar(sharp[0], sharp[1]);
        bar(sharp[0], sharp[1] + 20);
    }
    pixRasterop(ink.get(), 200 + 11, kTop - 7, 1, 48, PIX_SET, nullptr, 0, 0);
    // Two bars of a beam stack, closer than a sharp's; a bar alone; and a sharp that kept both.
    bar(400, kTop + 20);
    bar(400, kTop + 34);
    bar(500, kTop + 40);
    bar(600, kTop + 3);
    bar(600, kTop + 23);
    pixRasterop(ink.get(), 600 + 4, kTop - 5, 1, 52, PIX_SET, nullptr, 0, 0);
    pixRasterop(ink.get(), 600 + 11, kTop - 7, 1, 48, PIX_SET, nullptr, 0, 0);

    TPix before(pixCopy(nullptr, ink.get()));
    EXPECT_EQ(RestoreSharpUprights(ink.get(), kSpace), 3);
    const auto column = [&](int x, int from, int to) {
        int n = 0;
        for (int y = from; y <= to; ++y)
            for (int dx = -1; dx <= 1; ++dx) {
                l_uint32 v = 0;
                pixGetPixel(ink.get(), x + dx, y, &v);
                if (v) {
                    ++n;
                    break;
                }
            }
        return n;
    };
    // Each upright joins the bars and reaches beyond them.
    for (const auto& sharp : sharps) {
        const int from = sharp[1] - 3;
        const int to = sharp[1] + 20 + 12 + 3;
        EXPECT_EQ(column(sharp[0] + 4, from, to), to - from + 1) << "sharp at " << sharp[0];
        EXPECT_EQ(column(sharp[0] + 11, from, to), to - from + 1) << "sharp at " << sharp[0];
    }
    // The kept upright is not doubled, and nothing is drawn right of the sharps.
    TPix changed(pixXor(nullptr, ink.get(), before.get()));
    l_int32 count = 0;
    BOX* kept = boxCreate(200 + 8, 0, 8, 300);
    TPix keptColumns(pixClipRectangle(changed.get(), kept, nullptr));
    boxDestroy(&kept);
    pixCountPixels(keptColumns.get(), &count, nullptr);
    EXPECT_EQ(count, 0);
    BOX* rest = boxCreate(300, 0, 600, 300);
    TPix right(pixClipRectangle(changed.get(), rest, nullptr));
    boxDestroy(&rest);
    pixCountPixels(right.get(), &count, nullptr);
    EXPECT_EQ(count, 0);
}

// A blur leaves a sharp's hairline uprights as pieces, between its bars as well as beyond them:
// on a blurred page they are drawn through the sharp whatever pieces stand.
TEST(PagePreparation, SharpsABlurBrokeGetWholeUprights)
{
    constexpr int kSpace = 19;
    constexpr int kTop = 100;
    TPix ink(pixCreate(400, 300, 1));
    for (int line = 0; line < 5; ++line)
        pixRasterop(ink.get(), 20, kTop + line * kSpace, 360, 2, PIX_SET, nullptr, 0, 0);
    for (int top : { kTop + 3, kTop + 23 })
        for (int x = 0; x < 16; ++x)
            pixRasterop(ink.get(), 100 + x, top + 5 * (15 - x) / 15, 1, 7, PIX_SET, nullptr, 0, 0);
    // Both uprights kept between the bars only.
    for (int x : { 104, 111 })
        pixRasterop(ink.get(), x, kTop + 10, 1, 20, PIX_SET, nullptr, 0, 0);
    TPix thinned(pixCopy(nullptr, ink.get()));
    EXPECT_EQ(RestoreSharpUprights(thinned.get(), kSpace), 0);
    EXPECT_EQ(RestoreSharpUprights(ink.get(), kSpace, true), 1);
    for (int x : { 104, 111 })
        for (int y = kTop - 3; y <= kTop + 35; ++y) {
            l_uint32 v = 0;
            pixGetPixel(ink.get(), x, y, &v);
            EXPECT_EQ(v, 1u) << "upright " << x << " row " << y;
        }
}

// A staff line drawn back on a thinned page through the lower end of a key sharp's bar flattens
// the bar's middle row, though its top edge still rises: that sharp gets the upright it lost too.
// Cut from a thinned page of six sharps as its preparation has it when it looks for them.
TEST(PagePreparation, SharpsWhoseBarALineRunsThroughGetTheirUprights)
{
    const QString path = test::testDataPath("run/tests/data/thinnedsharps/leipzig-thinned-six-sharps.tif");
    TPix ink(pixRead(path.toUtf8().constData()));
    ASSERT_TRUE(ink);
    EXPECT_EQ(RestoreSharpUprights(ink.get(), 16), 6);
    // The fourth sharp kept its right upright only; its left one stands between its bars again.
    for (int y = 54; y <= 62; ++y) {
        l_uint32 v = 0;
        pixGetPixel(ink.get(), 109, y, &v);
        EXPECT_EQ(v, 1u) << "row " << y;
    }
}

// Stems of one length look like barlines: a span of them a staff high must not bring lines where
// the page has none.
TEST(PagePreparation, StemsOfOneLengthDrawNoStaff)
{
    constexpr int kSpace = 12;
    constexpr int kLeft = 100;
    constexpr int kRight = 1700;
    struct TCase
    {
        const char* name;
        int stemTop; // relative to the lower staff's top line
        int stemLeft;
        int stemGap;
    };
    const TCase cases[] = {
        // Down-stems from notes two spaces above the staff to its middle line, along the system:
        // with the lines they end on, a staff two spaces above the one that is there.
        { "stems ending on the lines", -2 * kSpace, 300, 150 },
        // A beamed group above the staff, clear of its lines, stems a staff high.
        { "beamed stems above the staff", -7 * kSpace, 800, 2 * kSpace },
    };
    for (const TCase& c : cases) {
        TPix ink(pixCreate(1800, 900, 1));
        const int tops[] = { 150, 150 + 10 * kSpace };
        for (int top : tops)
            for (int line = 0; line < 5; ++line)
                pixRasterop(
                    ink.get(), kLeft, top + line * kSpace, kRight - kLeft + 1, 2, PIX_SET, nullptr, 0, 0);
        for (int x : { kLeft, 900, kRight - 2 })
            pixRasterop(ink.get(), x, tops[0], 3, tops[1] + 4 * kSpace + 2 - tops[0], PIX_SET, nullptr, 0, 0);
        for (int i = 0; i < 4; ++i)
            pixRasterop(ink.get(), c.stemLeft + i * c.stemGap, tops[1] + c.stemTop, 2, 4 * kSpace + 2,
                PIX_SET, nullptr, 0, 0);
        if (c.stemGap < 3 * kSpace)
            pixRasterop(ink.get(), c.stemLeft, tops[1] + c.stemTop, 3 * c.stemGap + 2, kSpace / 2, PIX_SET,
                nullptr, 0, 0);
        TPix before(pixCopy(nullptr, ink.get()));
        EXPECT_EQ(RestoreFadedStaffLines(ink.get(), kSpace), 0) << c.name;
        l_int32 same = 0;
        pixEqual(before.get(), ink.get(), &same);
        EXPECT_TRUE(same) << c.name;
    }
}

// Enlarging a page's ink alone gives, pixel for pixel, what its grey copy scaled with bilinear
// interpolation and thresholded at half gives, at the factors small staves ask for, on a noisy
// page with strokes at every slope and on the last row and column.
TEST(PagePreparation, EnlargedInkMatchesTheScaledGreyPage)
{
    TDrawnPage drawn;
    drawn.width = 613;
    drawn.height = 517;
    drawn.space = 9;
    drawn.degrees = 1.7;
    drawn.speckDensity = 0.01;
    TPix ink = DrawInk(drawn);
    pixRasterop(ink.get(), 0, drawn.height - 1, drawn.width, 1, PIX_SET, nullptr, 0, 0);
    pixRasterop(ink.get(), drawn.width - 1, 0, 1, drawn.height, PIX_SET, nullptr, 0, 0);
    for (double factor : { 1.0, 1.25, 1.54, 1.67, 1.82, 2.0 }) {
        SCOPED_TRACE(factor);
        TPix grey(pixConvert1To8(nullptr, ink.get(), 255, 0));
        TPix scaled(pixScaleGrayLI(grey.get(), float(factor), float(factor)));
        TPix expected(pixThresholdToBinary(scaled.get(), 128));
        TPix enlarged(EnlargeInk(ink.get(), factor));
        ASSERT_TRUE(expected && enlarged);
        l_int32 same = 0;
        pixEqual(expected.get(), enlarged.get(), &same);
        EXPECT_TRUE(same) << pixGetWidth(enlarged.get()) << "x" << pixGetHeight(enlarged.get()) << " for "
                          << pixGetWidth(expected.get()) << "x" << pixGetHeight(expected.get());
    }
    EXPECT_EQ(EnlargeInk(nullptr, 1.5), nullptr);
}

// Turning a page's ink alone gives, pixel for pixel, what its grey copy turned by area mapping and
// thresholded at half gives: both ways, by the small angles a crooked scan shows and by larger ones,
// on pages of odd and even sizes, noisy or with paper between the staff lines, with ink along every
// edge; a turn too small to move a pixel leaves the page as it was.
TEST(PagePreparation, TurnedInkMatchesTheTurnedGreyPage)
{
    struct TCase
    {
        int width, height;
        double specks;
    };
    for (const TCase& c : { TCase { 613, 517, 0.02 }, TCase { 640, 480, 0.0 }, TCase { 1301, 1400, 0.0 },
             TCase { 3, 2, 0.02 } }) {
        const int width = c.width;
        const int height = c.height;
        TDrawnPage drawn;
        drawn.width = width;
        drawn.height = height;
        drawn.space = 9;
        drawn.degrees = 0.8;
        drawn.speckDensity = c.specks;
        TPix ink = DrawInk(drawn);
        for (int edge : { 0, 1 }) {
            pixRasterop(ink.get(), 0, edge * (height - 1), width, 1, PIX_SET, nullptr, 0, 0);
            pixRasterop(ink.get(), edge * (width - 1), 0, 1, height, PIX_SET, nullptr, 0, 0);
        }
        for (double degrees : { 0.03, -0.06, 0.5, -1.0, 2.0, -2.7, 4.9, 17.0, -90.0 }) {
            SCOPED_TRACE(::testing::Message() << width << "x" << height << " by " << degrees);
            TPix grey(pixConvert1To8(nullptr, ink.get(), 0, 255));
            TPix turned(pixRotateAMGray(grey.get(), float(degrees * M_PI / 180.0), 0));
            TPix paper(pixThresholdToBinary(turned.get(), 128));
            TPix expected(pixInvert(nullptr, paper.get()));
            TPix actual(TurnInk(ink.get(), degrees));
            ASSERT_TRUE(expected && actual);
            l_int32 same = 0;
            pixEqual(expected.get(), actual.get(), &same);
            EXPECT_TRUE(same);
        }
    }
    TPix grey(pixCreate(20, 20, 8));
    EXPECT_EQ(TurnInk(grey.get(), 1.0), nullptr);
    EXPECT_EQ(TurnInk(nullptr, 1.0), nullptr);
}

TEST(PagePreparation, PageTooLargeToEnlargeKeepsItsSize)
{
    // Twice as large, the page would pass the pixels of a large page at 600 dpi.
    TDrawnPage d;
    d.width = 6400;
    d.height = 3200;
    d.space = 10;
    d.dpi = 150;
    TPix ink = DrawInk(d);
    TPage page = PageOf(ink.get(), d.dpi);
    TPagePreparation report;
    ASSERT_TRUE(PreparePageImage(page.get(), &report));
    EXPECT_EQ(report.scale.nStaffSpace, 10);
    EXPECT_EQ(report.dScale, 1.0);
    EXPECT_EQ(ImgGetWidth(page.get()), d.width);
    EXPECT_EQ(report.nWorkingDpi, 150);
}

TEST(PagePreparation, PagesThatAreNotOneBitAreRefusedUnchanged)
{
    TPage grey(ImgNew());
    ASSERT_EQ(ImgCreate(grey.get(), 50, 60, IMG_TYPE_GRAY), IMG_OK);
    EXPECT_FALSE(PreparePageImage(grey.get()));
    EXPECT_FALSE(PreparePageImage(nullptr));
    EXPECT_FALSE(TurnPageImage(grey.get(), 1.0));
    EXPECT_EQ(InkPixFromPage(grey.get()), nullptr);
}

// A blur erases a flat's thin stem between the staff lines and keeps its stubs beside them and its
// bowl: in a staff's header the stem comes back from the stubs down to the bowl. A sharp's
// slanted bar under the same stubs, and a flat beyond the header among the notes, stay as they are.
TEST(PagePreparation, FlatStemsABlurBrokeComeBackInTheHeader)
{
    constexpr int kSpace = 20;
    constexpr int kTop = 100;
    constexpr int kStaffLeft = 40;
    TPix ink(pixCreate(1400, 260, 1));
    for (int line = 0; line < 5; ++line)
        pixRasterop(ink.get(), kStaffLeft, kTop + line * kSpace, 1300, 3, PIX_SET, nullptr, 0, 0);
    // The stubs either side of the second line, and below them, after a gap, a flat's bowl hanging
    // on the stem's edge or a sharp's bar reaching further left as it falls. A blur that took the
    // thin stem may take the bowl's left edge with it, down to the foot.
    const int stubTop = kTop + kSpace - 4;
    const int stubBottom = kTop + kSpace + 3;
    const int joinRow = kTop + kSpace + 12;
    constexpr int kFootRow = 6; // below the join, above the third line
    enum TGlyph { kFlat, kSharp, kOpenFlat };
    const auto glyph = [&](int x, TGlyph kind) {
        pixRasterop(ink.get(), x, stubTop, 4, 4, PIX_SET, nullptr, 0, 0);
        pixRasterop(ink.get(), x, stubBottom, 4, 2, PIX_SET, nullptr, 0, 0);
        for (int r = 0; r < 10; ++r) {
            const int left
                = kind == kSharp ? x - r : (kind == kOpenFlat && r > 0 && r < kFootRow ? x + 8 : x);
            pixRasterop(ink.get(), left, joinRow + r, x + 14 - left, 1, PIX_SET, nullptr, 0, 0);
        }
    };
    const struct
    {
        int x;
        TGlyph kind;
        bool bridged;
    } cases[] = {
        { kStaffLeft + 4 * kSpace, kFlat, true }, // a flat of the key signature
        { kStaffLeft + 7 * kSpace, kSharp, false }, // a sharp's bar
        { kStaffLeft + 10 * kSpace, kOpenFlat, true }, // a flat that lost its bowl's left edge
        { kStaffLeft + 30 * kSpace, kFlat, false }, // a flat among the notes
    };
    for (const auto& c : cases)
        glyph(c.x, c.kind);
    const int gap = joinRow - (stubBottom + 2);
    EXPECT_EQ(RestoreBrokenFlatStems(ink.get(), kSpace), 8 * gap + kFootRow - 1);
    const auto inkedDown = [&](int x, int from, int to) {
        int inked = 0;
        for (int y = from; y < to; ++y) {
            l_uint32 v = 0;
            pixGetPixel(ink.get(), x, y, &v);
            inked += int(v);
        }
        return inked;
    };
    for (const auto& c : cases) {
        for (int dx = 0; dx < 4; ++dx)
            EXPECT_EQ(inkedDown(c.x + dx, stubBottom + 2, joinRow), c.bridged ? gap : 0)
                << "glyph at " << c.x << " column " << dx;
        // The bowl's edge comes back a pixel wide, at the stem's left edge.
        if (c.kind == kOpenFlat) {
            EXPECT_EQ(inkedDown(c.x, joinRow + 1, joinRow + kFootRow), kFootRow - 1);
            EXPECT_EQ(inkedDown(c.x + 1, joinRow + 1, joinRow + kFootRow), 0);
        }
    }
}

} // namespace
} // namespace qm
