#include "imaging/gear.h"

#include "imaging/imageops.h"
#include "imaging/tifffile.h"

#include "imagingtestutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <tiffio.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace qm {
namespace {

using test::GetBit;
using test::ImageListPtr;
using test::ImagePtr;
using test::MakeImage;
using test::RandomBilevel;
using test::SetBit;
using test::Utf8;

// A 1-bit page with ink (set bits) at the given fraction of pixels, in blocks.
ImagePtr InkPage(int width, int height, double inkFraction)
{
    ImagePtr page = MakeImage(IMG_TYPE_BILEVEL, width, height);
    const int inkRows = int(height * inkFraction);
    ImgFillRect(page.get(), 0, 0, width, inkRows, 1);
    return page;
}

class PageHolder : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }

    // Saves pages (ink as set bits) as a Group 4 TIFF.
    QString SavePages(const QString& name, std::initializer_list<const TImage*> pages)
    {
        std::vector<TImage*> array;
        for (const TImage* pPage : pages)
            array.push_back(const_cast<TImage*>(pPage));
        const QString path = Path(name);
        EXPECT_EQ(
            ImgSavePageArray(Utf8(path).c_str(), array.data(), int(array.size()), IMG_KIND_TIFF_G4), IMG_OK);
        return path;
    }

    int PageCount(const QString& path)
    {
        int count = -1;
        GetImageFilePageCount(Utf8(path).c_str(), &count);
        return count;
    }

    QTemporaryDir m_dir;
};

TEST_F(PageHolder, LoadsPageNAndNormalisesIt)
{
    ImagePtr sparse = InkPage(64, 40, 0.05);
    ImagePtr dense = InkPage(64, 40, 0.95);
    const QString path = SavePages("two.tif", { sparse.get(), dense.get() });

    CGear gear;
    EXPECT_EQ(gear.m_nScale, 100);
    ASSERT_EQ(gear.LoadPage(Utf8(path).c_str(), 1, 0, kImgMaxPixelBytes), 0);
    // 5 % ink: stored inverted, so that the paper is the set majority.
    EXPECT_NEAR(ImgBlackFraction(gear.m_pPage), 0.95, 0.01);
    EXPECT_EQ(GetBit(gear.m_pPage, 0, 0), 0); // ink clear
    EXPECT_EQ(ImgGetPalette(gear.m_pPage)[0].rgbRed, 255);
    EXPECT_EQ(gear.m_rcSource, CRect(0, 0, 64, 40));
    EXPECT_EQ(gear.m_rcDest, CRect(0, 0, 64, 40));
    EXPECT_TRUE(gear.m_pDisplay);

    ASSERT_EQ(gear.LoadPage(Utf8(path).c_str(), 2, 0, kImgMaxPixelBytes), 0);
    // 95 % set already: kept.
    EXPECT_NEAR(ImgBlackFraction(gear.m_pPage), 0.95, 0.01);
    EXPECT_EQ(GetBit(gear.m_pPage, 0, 0), 1);

    EXPECT_EQ(gear.LoadPage(Utf8(path).c_str(), 3, 0, kImgMaxPixelBytes), GEAR_PAGE_NOT_IN_FILE);
    EXPECT_EQ(gear.m_pPage, nullptr);
    EXPECT_EQ(gear.LoadPage(Utf8(path).c_str(), 0, 0, kImgMaxPixelBytes), GEAR_PAGE_NOT_IN_FILE);
    EXPECT_EQ(gear.LoadPage(Utf8(Path("missing.tif")).c_str(), 1, 0, kImgMaxPixelBytes), -1);
    test::WriteWholeFile(Path("junk.tif"), "not an image");
    EXPECT_EQ(gear.LoadPage(Utf8(Path("junk.tif")).c_str(), 1, 0, kImgMaxPixelBytes), GEAR_FILE_NOT_LOADED);
    EXPECT_EQ(gear.m_nStatus, GEAR_FILE_NOT_LOADED);
    EXPECT_EQ(gear.LoadPage(nullptr, 1, 0, kImgMaxPixelBytes), -1);
    EXPECT_EQ(PageCount(path), 2);
    EXPECT_EQ(PageCount(Path("junk.tif")), 0);
    EXPECT_EQ(GetImageFilePageCount(Utf8(Path("junk.tif")).c_str(), nullptr), -1);
}

// Reaching one page decodes the whole file: a file whose pages, measured from the headers, pass the
// budget is refused before anything is decoded, and only regular files are opened.
TEST_F(PageHolder, RefusesAFileOverTheBudgetOrNotARegularFileBeforeDecoding)
{
    ImagePtr first = InkPage(64, 40, 0.05);
    ImagePtr second = InkPage(64, 40, 0.05);
    const QString path = SavePages("two.tif", { first.get(), second.get() });
    const TImgFileMeasure measure = ImgMeasureFile(Utf8(path).c_str(), INT_MAX);
    ASSERT_EQ(measure.nPages, 2);
    CGear gear;
    EXPECT_EQ(gear.LoadPage(Utf8(path).c_str(), 1, 0, measure.nPixelBytes - 1), GEAR_FILE_TOO_LARGE);
    EXPECT_EQ(gear.m_pPage, nullptr);
    EXPECT_EQ(gear.LoadPage(Utf8(path).c_str(), 1, 0, measure.nPixelBytes), 0);
    EXPECT_NE(gear.m_pPage, nullptr);

    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.tif"));
    ASSERT_EQ(mkfifo(Utf8(Path("pipe.tif")).c_str(), 0600), 0);
    for (const char* name : { "folder.tif", "pipe.tif" }) {
        CGear other;
        EXPECT_EQ(other.LoadPage(Utf8(Path(name)).c_str(), 1, 0, kImgMaxPixelBytes), -1) << name;
        EXPECT_EQ(other.m_pPage, nullptr) << name;
    }
}

TEST_F(PageHolder, SavesInvertedForTheFileAndAppendsTruthfully)
{
    ImagePtr ink = InkPage(48, 30, 0.1);
    CGear gear;
    ASSERT_EQ(gear.SetImage(ink.get()), 0);
    NormaliseOrCopyPalette(&gear.m_pPage, nullptr);
    ImagePtr normalised(ImgNew());
    ImgCopy(normalised.get(), gear.m_pPage);

    // Append on a path that is not a TIFF: a one-page file.
    const QString path = Path("saved.tif");
    ASSERT_EQ(gear.Save(Utf8(path).c_str(), IMG_KIND_TIFF_G4, 1), 0);
    EXPECT_TRUE(test::SamePixels(gear.m_pPage, normalised.get())); // inverted back after saving
    EXPECT_EQ(PageCount(path), 1);
    int kind = 0;
    ImageListPtr list(ImgLoadFile(Utf8(path).c_str(), &kind));
    EXPECT_TRUE(test::SamePixels(ImgListGet(list.get(), 0), ink.get())); // ink as set bits in the file

    ASSERT_EQ(gear.Save(Utf8(path).c_str(), IMG_KIND_TIFF_G4, 1), 0);
    ASSERT_EQ(gear.Save(Utf8(path).c_str(), IMG_KIND_TIFF_G4, 1), 0);
    EXPECT_EQ(PageCount(path), 3);
    EXPECT_TRUE(test::SamePixels(gear.m_pPage, normalised.get()));
    ASSERT_EQ(gear.Save(Utf8(path).c_str(), IMG_KIND_TIFF_G4, 0), 0);
    EXPECT_EQ(PageCount(path), 1);

    // A failed write is a failed save.
    EXPECT_EQ(gear.Save(Utf8(Path("none/x.tif")).c_str(), IMG_KIND_TIFF_G4, 0), -1);
    EXPECT_EQ(gear.Save(Utf8(path).c_str(), 12345, 1), -1);
    EXPECT_EQ(PageCount(path), 1);
    // An existing TIFF whose pages cannot be read back is not overwritten by the append.
    const QString deep = Path("deep.tif");
    {
        TIFF* pTiff = TIFFOpen(Utf8(deep).c_str(), "w");
        ASSERT_TRUE(pTiff);
        TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, 2);
        TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        std::uint16_t row[2] = { 1, 2 };
        TIFFWriteScanline(pTiff, row, 0, 0);
        TIFFClose(pTiff);
    }
    const QByteArray before = test::ReadWholeFile(deep);
    EXPECT_EQ(gear.Save(Utf8(deep).c_str(), IMG_KIND_TIFF_G4, 1), -1);
    EXPECT_EQ(test::ReadWholeFile(deep), before);
    EXPECT_TRUE(test::SamePixels(gear.m_pPage, normalised.get()));

    CGear empty;
    EXPECT_EQ(empty.Save(Utf8(path).c_str(), IMG_KIND_TIFF_G4, 0), -1);
}

TEST_F(PageHolder, RotatesClockwiseExpandedOrClipped)
{
    // Paper is set; one ink pixel near the top-left corner.
    ImagePtr page = MakeImage(IMG_TYPE_BILEVEL, 200, 300);
    ImgFillRect(page.get(), 0, 0, 200, 300, 1);
    SetBit(page.get(), 10, 20, 0);
    CGear gear;
    ASSERT_EQ(gear.SetImage(page.get()), 0);
    ASSERT_EQ(gear.Rotate(90, 1), 0);
    ASSERT_EQ(ImgGetWidth(gear.m_pPage), 300);
    ASSERT_EQ(ImgGetHeight(gear.m_pPage), 200);
    // Clockwise: (x, y) goes to (h - 1 - y, x).
    EXPECT_EQ(GetBit(gear.m_pPage, 300 - 1 - 20, 10), 0);
    EXPECT_NEAR(ImgBlackFraction(gear.m_pPage), 1.0, 0.001);
    EXPECT_EQ(gear.m_rcSource, CRect(0, 0, 300, 200));

    // Only whole degrees count when expanding.
    CGear a;
    CGear b;
    a.SetImage(page.get());
    b.SetImage(page.get());
    ASSERT_EQ(a.Rotate(1.7, 1), 0);
    ASSERT_EQ(b.Rotate(1.0, 1), 0);
    EXPECT_TRUE(test::SamePixels(a.m_pPage, b.m_pPage));
    EXPECT_GT(ImgGetWidth(a.m_pPage), 200);

    // Clipped: same size, paper in the corners, the centre turned clockwise.
    ImagePtr cross = MakeImage(IMG_TYPE_BILEVEL, 201, 201);
    ImgFillRect(cross.get(), 0, 0, 201, 201, 1);
    ImgFillRect(cross.get(), 20, 100, 161, 1, 0); // a horizontal ink line through the centre
    CGear clip;
    clip.SetImage(cross.get());
    ASSERT_EQ(clip.Rotate(2, 0), 0);
    EXPECT_EQ(ImgGetWidth(clip.m_pPage), 201);
    EXPECT_EQ(ImgGetHeight(clip.m_pPage), 201);
    EXPECT_EQ(GetBit(clip.m_pPage, 0, 0), 1);
    EXPECT_EQ(GetBit(clip.m_pPage, 200, 200), 1);
    auto inkRow = [&](int x) {
        for (int y = 0; y < 201; ++y) {
            if (!GetBit(clip.m_pPage, x, y))
                return y;
        }
        return -1;
    };
    // Clockwise on screen: the right end of the line goes down (larger row numbers).
    EXPECT_GT(inkRow(170), inkRow(30));
    // Shifts round by trunc(v + 0.5), toward zero for negative v: a pixel less on one side.
    EXPECT_NEAR(inkRow(170) - inkRow(30), 140 * std::tan(2 / 57.29577951308238), 2.0);
    // Padding bits past the width stay set.
    EXPECT_EQ(ImgGetRow(clip.m_pPage, 100)[25] & 0x7F, 0x7F);

    CGear none;
    EXPECT_EQ(none.Rotate(10, 0), -1);
}

// The 1-bit shears move whole bytes and runs of columns; the byte-per-pixel shears of a grey page
// move one pixel at a time. The same picture turned both ways must agree pixel for pixel (grey 0
// stands for a set bit, since both fill the corners with their own "set" value: 1 and 0).
TEST_F(PageHolder, BilevelClippedRotationAgreesWithThePixelByPixelShears)
{
    struct Case
    {
        int width, height;
        double angle;
    };
    const Case cases[] = { { 37, 53, 0.5 }, { 200, 300, 1.0 }, { 1001, 13, -2.0 }, { 64, 64, 7.3 },
        { 129, 77, 45.0 }, { 90, 91, -170.0 }, { 8, 400, 3.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.angle);
        // Mostly set, so the page holder keeps the bits as they are.
        ImagePtr bilevel = RandomBilevel(c.width, c.height, unsigned(c.width * 7 + c.height), 0.7);
        ImagePtr grey = MakeImage(IMG_TYPE_GRAY, c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ImgGetRow(grey.get(), y)[x] = GetBit(bilevel.get(), x, y) ? 0 : 255;
        CGear a;
        CGear b;
        ASSERT_EQ(a.SetImage(bilevel.get()), 0);
        ASSERT_EQ(b.SetImage(grey.get()), 0);
        ASSERT_TRUE(test::SamePixels(a.m_pPage, bilevel.get()));
        ASSERT_EQ(a.Rotate(c.angle, 0), 0);
        ASSERT_EQ(b.Rotate(c.angle, 0), 0);
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                differing += (GetBit(a.m_pPage, x, y) != 0) != (ImgGetRow(b.m_pPage, y)[x] == 0);
        EXPECT_EQ(differing, 0);
        // Padding bits past the width stay set.
        if (c.width % 8 != 0) {
            const BYTE usedBits = BYTE(0xFF << (8 - c.width % 8));
            EXPECT_EQ(ImgGetRow(a.m_pPage, c.height / 2)[c.width / 8] | usedBits, 0xFF);
        }
    }
}

TEST_F(PageHolder, ClippedRotationOfDeeperPages)
{
    for (int type : { IMG_TYPE_GRAY, IMG_TYPE_RGB24, IMG_TYPE_GRAY4, IMG_TYPE_16BIT }) {
        SCOPED_TRACE(type);
        ImagePtr page = MakeImage(type, 50, 40);
        std::memset(page->pBits, 0x55, std::size_t(page->nStride) * 40);
        CGear gear;
        ASSERT_EQ(gear.SetImage(page.get()), ImgGetType(page.get()) == IMG_TYPE_GRAY4 ? -1 : 0);
        if (!gear.m_pPage)
            continue;
        ASSERT_EQ(gear.Rotate(15, 0), 0);
        EXPECT_EQ(ImgGetRow(gear.m_pPage, 0)[0], 0); // corners filled with zero bytes
        EXPECT_EQ(ImgGetRow(gear.m_pPage, 20)[ImgGetBitCount(gear.m_pPage) / 8 * 25], 0x55);
    }
}

TEST_F(PageHolder, FitsTheDisplayIntoAWindow)
{
    ImagePtr page = InkPage(2480, 3508, 0.02);
    CGear gear;
    ASSERT_EQ(gear.SetImage(page.get()), 0);
    CRect rect;
    int scale = 0;
    ASSERT_EQ(gear.FitToWindow(CRect(0, 0, 400, 400), &rect, &scale), 0);
    EXPECT_EQ(rect, CRect(58, 0, 58 + 282, 400));
    EXPECT_EQ(scale, 11);
    EXPECT_EQ(gear.m_nScale, 11);
    ASSERT_TRUE(gear.m_pDisplay);
    EXPECT_EQ(ImgGetWidth(gear.m_pDisplay), 282);
    EXPECT_EQ(ImgGetHeight(gear.m_pDisplay), 400);

    const QImage window(600, 300, QImage::Format_RGB32); // relatively wider than the page
    ASSERT_EQ(gear.FitToWindow(&window, &rect, &scale), 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.Height(), 300);
    EXPECT_EQ(rect.left, int(600 - 2480 * (300.0 / 3508)) / 2);

    ImagePtr wide = InkPage(1000, 100, 0.5);
    gear.SetImage(wide.get());
    ASSERT_EQ(gear.FitToWindow(CRect(0, 0, 400, 400), &rect, &scale), 0);
    EXPECT_EQ(rect, CRect(0, 180, 400, 220));
    EXPECT_EQ(scale, 40);

    EXPECT_EQ(gear.FitToWindow(CRect(0, 0, 0, 400), &rect, &scale), -1);
    EXPECT_EQ(gear.FitToWindow(static_cast<const QPaintDevice*>(nullptr), &rect, &scale), -1);
    CGear empty;
    EXPECT_EQ(empty.FitToWindow(CRect(0, 0, 400, 400), nullptr, nullptr), -1);
}

TEST_F(PageHolder, CopiesInformationAndFreeFunctions)
{
    ImagePtr page = InkPage(30, 20, 0.3);
    ImgSetXResolution(page.get(), 11811);
    ImgGetPalette(page.get())[1] = RGBQUAD { 0, 0, 200, 0 };
    CGear a;
    EXPECT_EQ(a.SetColors(0, -1, -1), -1);
    EXPECT_EQ(a.GetDpi(), 0.0);
    int w = 0;
    int h = 0;
    EXPECT_EQ(a.GetImageInfo(&w, &h), 0);
    EXPECT_EQ(a.m_nStatus, -1);
    EXPECT_EQ(a.SetImage(nullptr), -1);
    ASSERT_EQ(a.SetImage(page.get()), 0);
    EXPECT_EQ(ImgGetPalette(a.m_pPage)[1].rgbRed, 200);
    EXPECT_EQ(a.GetImageInfo(&w, &h), 1);
    EXPECT_EQ(w, 30);
    CSize size;
    a.GetImageSize(size);
    EXPECT_EQ(size, CSize(30, 20));
    EXPECT_EQ(a.GetDpi(), 299.0); // the copy holds 302 × 39 = 11778 pixels per metre: 299.16 + 0.5
    EXPECT_EQ(a.IsPlainBilevel(), 1);
    EXPECT_EQ(a.SetColors(3, -1, 0x123456), 0);
    EXPECT_EQ(a.m_crPaper, 0xFFFFFFu);
    EXPECT_EQ(a.m_crInk, 0x123456u);

    CGear b;
    a.m_nScale = 50;
    a.UpdateRects();
    EXPECT_EQ(b.CopyFrom(a), 0);
    EXPECT_NE(b.m_pPage->pHeader, a.m_pPage->pHeader);
    EXPECT_TRUE(test::SamePixels(b.m_pPage, a.m_pPage));
    EXPECT_EQ(b.m_nScale, 50);
    EXPECT_EQ(b.m_rcDest, CRect(0, 0, 15, 10));
    CGear empty;
    EXPECT_EQ(b.CopyFrom(empty), -1);
    EXPECT_TRUE(b.m_pPage); // keeps its page
    EXPECT_EQ(b.FreeImages(), 0);
    EXPECT_EQ(b.m_pPage, nullptr);

    EXPECT_EQ(DpiToPelsPerMetre(300), 11811);
    EXPECT_EQ(DpiToPelsPerMetre(200), 7874);

    TImage* pImage = nullptr;
    ASSERT_EQ(GearImageFromDib(10, 20, nullptr, &pImage), 0);
    EXPECT_EQ(ImgBlackFraction(pImage), 1.0); // a blank page is all paper
    EXPECT_EQ(ConvertImageType(&pImage, 128), 0);
    ImgFree(pImage);
    ImagePtr grey = test::RandomGrey(16, 8, 3);
    TImage* pGrey = ImgNew();
    ImgCopy(pGrey, grey.get());
    ASSERT_EQ(ConvertImageType(&pGrey, 128), 0);
    EXPECT_EQ(ImgGetType(pGrey), IMG_TYPE_BILEVEL);
    EXPECT_GE(ImgBlackFraction(pGrey), 0.5);
    EXPECT_EQ(GearToGray(&pGrey), 0);
    EXPECT_EQ(ImgGetType(pGrey), IMG_TYPE_GRAY);
    BYTE* pBits = nullptr;
    EXPECT_EQ(GearGetBits(pGrey, &pBits), 0);
    EXPECT_EQ(pBits, pGrey->pBits);
    EXPECT_EQ(GearInvertImage(&pGrey), 0);
    ImgFree(pGrey);
    EXPECT_EQ(ConvertImageType(nullptr, 1), -1);
    EXPECT_EQ(GearInvert(nullptr), -1);
    EXPECT_EQ(GearToGray(nullptr), -1);
}

} // namespace
} // namespace qm
