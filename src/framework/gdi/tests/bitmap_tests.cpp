/*
 * Checks CBitmap from both sides: pixels built from 1-bit, 8-bit and pixmap input are compared
 * with exact colours, and the rows written back out are compared byte by byte. MonoRows, PixelOf
 * and HeaderOf supply the input rows, the pixel reading and the headers. Pictures are described
 * top-down while DIB rows run bottom-up, so several expectations look at the last picture row
 * first. The later tests cover resource loading with temporary path overrides, the logged messages
 * and input that has to be refused.
 */
#include "framework/gdi/bitmap.h"

#include "framework/gdi/dc.h"
#include "resources/resourcepathtables.h"

#include "capturedmessages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace qm {
namespace {

// 1-bit bottom-up rows of a picture described top-down by a predicate.
template <typename F> std::vector<BYTE> MonoRows(int nWidth, int nHeight, F isSet)
{
    const std::size_t stride = DibRowBytes(nWidth, 1);
    std::vector<BYTE> rows(stride * std::size_t(nHeight), 0);
    for (int y = 0; y < nHeight; ++y) {
        // Picture row 0 goes last: with 4 rows of 4 bytes it starts at byte 12.
        BYTE* pRow = rows.data() + std::size_t(nHeight - 1 - y) * stride;
        for (int x = 0; x < nWidth; ++x) {
            // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
            if (isSet(x, y))
                pRow[x >> 3] |= BYTE(0x80 >> (x & 7));
        }
    }
    return rows;
}

// Converted to one fixed format so that the comparison does not depend on how the platform stores
// the pixmap.
QRgb PixelOf(const CBitmap& bitmap, int x, int y)
{
    return bitmap.GetPixmap()->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y);
}

// The fields not set here stay 0, among them biClrUsed and biSizeImage. A positive height means
// bottom-up rows.
BITMAPINFOHEADER HeaderOf(int nWidth, int nHeight, int nBitCount)
{
    BITMAPINFOHEADER header {};
    header.biSize = sizeof(header);
    header.biWidth = nWidth;
    header.biHeight = nHeight;
    header.biPlanes = 1;
    header.biBitCount = WORD(nBitCount);
    return header;
}

// 33 bits need 5 bytes and are padded to 8; three 24-bit pixels need 9 and are padded to 12.
TEST(BitmapTest, RowSizesArePaddedToFourBytes)
{
    EXPECT_EQ(DibRowBytes(1, 1), 4u);
    EXPECT_EQ(DibRowBytes(33, 1), 8u);
    EXPECT_EQ(DibRowBytes(5, 8), 8u);
    EXPECT_EQ(DibRowBytes(3, 24), 12u);
    EXPECT_EQ(DibRowBytes(0, 24), 0u);
}

TEST(BitmapTest, MonoBitsBecomeBlackAndWhiteOrTransparentPixels)
{
    // A diagonal, so (2, 2) is set and its neighbour (3, 2) is clear.
    const auto rows = MonoRows(16, 4, [](int x, int y) { return x == y; });
    struct Case
    {
        BOOL bColour;
        BOOL bInvert;
        QRgb set;
        QRgb clear;
    };
    // Black is painted for set bits, or for clear bits when inverted; what would be white becomes
    // fully transparent with the colour flag.
    const Case cases[] = {
        { FALSE, FALSE, 0xFF000000u, 0xFFFFFFFFu },
        { TRUE, FALSE, 0xFF000000u, 0x00000000u },
        { FALSE, TRUE, 0xFFFFFFFFu, 0xFF000000u },
        { TRUE, TRUE, 0x00000000u, 0xFF000000u },
    };
    for (const Case& c : cases) {
        CBitmap bitmap;
        bitmap.SetMonoBits(16, 4, rows.data(), c.bColour, c.bInvert);
        ASSERT_TRUE(bitmap.HasPixmap());
        EXPECT_EQ(bitmap.GetSafeHandle(), &bitmap);
        EXPECT_EQ(bitmap.IsTransparent(), c.bColour != FALSE);
        EXPECT_EQ(bitmap.GetBitmapDimension(), CSize(16, 4));
        EXPECT_EQ(PixelOf(bitmap, 2, 2), c.set) << c.bColour << c.bInvert;
        EXPECT_EQ(PixelOf(bitmap, 3, 2), c.clear) << c.bColour << c.bInvert;
        // The scaled builder at the same size is the same picture.
        CBitmap same;
        same.SetMonoBitsScaled(16, 4, 16, 4, rows.data(), c.bColour, c.bInvert);
        EXPECT_EQ(same.GetPixmap()->toImage(), bitmap.GetPixmap()->toImage());
    }
}

TEST(BitmapTest, ReducingABilevelPageAveragesEachBox)
{
    // 300 x 200 reduced to 100 x 100: three source columns and two rows per target pixel, and the
    // box reaches one pixel further (4 x 3 pixels): with even columns set every inner box is half
    // set.
    const auto rows = MonoRows(300, 200, [](int x, int) { return x % 2 == 0; });
    CBitmap grey;
    grey.SetMonoBitsScaled(100, 100, 300, 200, rows.data(), FALSE, FALSE);
    const QImage image = grey.GetPixmap()->toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), QSize(100, 100));
    // Four neighbouring columns hold two even ones wherever the box starts, so 6 of 12 pixels are
    // set: 255 / 2 = 127.5, kept as 127.
    EXPECT_EQ(image.pixel(50, 50), qRgb(127, 127, 127));
    EXPECT_EQ(image.pixel(10, 90), qRgb(127, 127, 127));
    EXPECT_FALSE(grey.IsTransparent());

    CBitmap inverted;
    inverted.SetMonoBitsScaled(100, 100, 300, 200, rows.data(), FALSE, TRUE);
    EXPECT_EQ(inverted.GetPixmap()->toImage().convertToFormat(QImage::Format_ARGB32).pixel(50, 50),
        qRgb(127, 127, 127));

    const auto allSet = MonoRows(300, 200, [](int, int) { return true; });
    CBitmap ink;
    ink.SetMonoBitsScaled(100, 100, 300, 200, allSet.data(), TRUE, FALSE);
    EXPECT_TRUE(ink.IsTransparent());
    // A fully set box is solid ink; inverted, the same box holds no ink and is fully transparent.
    EXPECT_EQ(PixelOf(ink, 40, 40), 0xFF000000u);
    CBitmap clear;
    clear.SetMonoBitsScaled(100, 100, 300, 200, allSet.data(), TRUE, TRUE);
    EXPECT_EQ(PixelOf(clear, 40, 40), 0x00000000u);
}

TEST(BitmapTest, EnlargingCopiesOneSourcePixelPerTargetPixel)
{
    // Four times larger: no box, each target pixel takes the source pixel under it.
    const auto rows = MonoRows(4, 2, [](int x, int y) { return x == 1 && y == 0; });
    CBitmap bitmap;
    bitmap.SetMonoBitsScaled(16, 8, 4, 2, rows.data(), FALSE, FALSE);
    const QImage image = bitmap.GetPixmap()->toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The single set pixel covers columns 4 to 7 of the top four rows; had the rows not
            // been turned over, it would lie in the lower four.
            const bool bSet = x / 4 == 1 && y / 4 == 0;
            EXPECT_EQ(image.pixel(x, y), bSet ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
        }
    }
}

TEST(BitmapTest, GetMonoBitsAfterSetMonoBitsGivesTheInverseRows)
{
    // The pattern shifts from row to row, and the top and bottom rows differ, so rows in reversed
    // order would not pass.
    const auto rows = MonoRows(20, 5, [](int x, int y) { return (x + 2 * y) % 3 == 0; });
    CBitmap bitmap;
    bitmap.SetMonoBits(20, 5, rows.data(), FALSE, FALSE);
    const BITMAPINFOHEADER header = HeaderOf(20, 5, 1);
    // Filled with a pattern so that bytes left unwritten show up. 20 pixels take 2.5 of the 4
    // bytes in a row, so byte 3 is pure padding.
    std::vector<BYTE> out(DibRowBytes(20, 1) * 5, 0xAA);
    ASSERT_TRUE(bitmap.GetMonoBits(&header, out.data(), out.size()));
    const std::size_t stride = DibRowBytes(20, 1);
    for (std::size_t row = 0; row < 5; ++row) {
        for (int x = 0; x < 20; ++x) {
            const bool bIn = rows[row * stride + std::size_t(x >> 3)] & (0x80 >> (x & 7));
            const bool bOut = out[row * stride + std::size_t(x >> 3)] & (0x80 >> (x & 7));
            // SetMonoBits paints a set bit black, and GetMonoBits writes 1 for a light pixel, so
            // the two rows are opposites.
            EXPECT_NE(bIn, bOut) << row << "," << x;
        }
        EXPECT_EQ(out[row * stride + 3], 0) << "padding is cleared";
    }
    EXPECT_FALSE(bitmap.GetMonoBits(&header, out.data(), out.size() - 1)) << "rows that do not fit";
    EXPECT_FALSE(bitmap.GetMonoBits(nullptr, out.data(), out.size()));
    CBitmap empty;
    EXPECT_FALSE(empty.GetMonoBits(&header, out.data(), out.size()));

    // A header larger than the bitmap reads the outside as 0.
    const BITMAPINFOHEADER larger = HeaderOf(40, 10, 1);
    std::vector<BYTE> big(DibRowBytes(40, 1) * 10, 0xFF);
    ASSERT_TRUE(bitmap.GetMonoBits(&larger, big.data(), big.size()));
    // This is row 9 of the larger picture; the bitmap has rows 0 to 4. The buffer started as 0xFF,
    // so this 0 was written.
    EXPECT_EQ(big[0], 0) << "the bottom row lies below the bitmap";
}

TEST(BitmapTest, GetDIBitsWritesBlueGreenRedRowsOrRefusesOtherDepths)
{
    const BYTE grey[6] = { 0, 50, 100, 150, 200, 250 }; // 3 x 2, top-down
    CBitmap bitmap;
    bitmap.SetGrayBits(3, 2, grey);
    const BITMAPINFOHEADER header = HeaderOf(3, 2, 24);
    // Two rows of 9 bytes, each padded to 12. Byte 8 is the red of the third bottom pixel, byte 15
    // the blue of the second top one.
    BYTE out[24] = {};
    ASSERT_TRUE(bitmap.GetDIBits(&header, out, sizeof(out)));
    EXPECT_EQ(out[0], 150); // the bottom row first
    EXPECT_EQ(out[3 * 2 + 2], 250);
    EXPECT_EQ(out[12 + 3], 50);
    const BITMAPINFOHEADER header8 = HeaderOf(3, 2, 8);
    EXPECT_FALSE(bitmap.GetDIBits(&header8, out, sizeof(out)));
    const BITMAPINFOHEADER header1 = HeaderOf(3, 2, 1);
    ASSERT_TRUE(bitmap.GetDIBits(&header1, out, sizeof(out)));
    EXPECT_EQ(out[0], 0xE0); // the bottom row: 150, 200 and 250 are light
    EXPECT_EQ(out[4], 0x00); // the top row: 0, 50 and 100 are dark
}

TEST(BitmapTest, OpaqueAndTransparentFormsConvertOnlyFromTheOtherForm)
{
    const BYTE grey[2] = { 0, 255 };
    CBitmap bitmap;
    bitmap.SetGrayBits(2, 1, grey);
    bitmap.MakeOpaque(); // already opaque: nothing
    EXPECT_EQ(PixelOf(bitmap, 0, 0), 0xFF000000u);
    bitmap.MakeTransparent();
    EXPECT_TRUE(bitmap.IsTransparent());
    EXPECT_EQ(PixelOf(bitmap, 0, 0), 0xFF000000u);
    EXPECT_EQ(PixelOf(bitmap, 1, 0), 0x00000000u);
    bitmap.MakeOpaque();
    EXPECT_FALSE(bitmap.IsTransparent());
    EXPECT_EQ(PixelOf(bitmap, 1, 0), 0xFFFFFFFFu);

    const BYTE rows[8] = { 0, 0, 0, 0, 255, 255, 255, 255 }; // 2 x 2 bottom-up: black, then white on top
    CBitmap scaled;
    scaled.SetGrayBitsScaled(1, 1, 2, 2, rows, TRUE);
    EXPECT_TRUE(scaled.IsTransparent());
    // Two black and two white pixels average 127.5; grey 127 leaves an alpha of 255 - 127 = 128,
    // half-covering ink.
    EXPECT_EQ(qAlpha(PixelOf(scaled, 0, 0)), 128);
}

TEST(BitmapTest, ToDIBRendersThePixmapBehindTheCallersHeaderAndPalette)
{
    QImage picture(10, 3, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(9, 2, qRgb(90, 90, 90));
    CBitmap bitmap;
    bitmap.SetPixmap(QPixmap::fromImage(picture));
    EXPECT_EQ(bitmap.GetBufferBits(), nullptr);

    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD palette[2];
    } info {};
    // Width and height are left 0; the block must carry the pixmap's own 10 by 3.
    info.header = HeaderOf(0, 0, 1);
    info.palette[1] = { 255, 255, 255, 0 };
    HGLOBAL hBlock = bitmap.ToDIB(&info.header);
    ASSERT_NE(hBlock, nullptr);
    const BYTE* pBlock = static_cast<const BYTE*>(GlobalLock(hBlock));
    const auto* pHeader = reinterpret_cast<const BITMAPINFOHEADER*>(pBlock);
    EXPECT_EQ(pHeader->biWidth, 10);
    EXPECT_EQ(pHeader->biHeight, 3);
    EXPECT_EQ(pHeader->biSizeImage, 12u);
    // Header, two palette entries of 4 bytes, and three rows of 4 bytes, so the rows begin at byte
    // 48.
    EXPECT_EQ(GlobalSize(hBlock), 40u + 8u + 12u);
    EXPECT_EQ(std::memcmp(pBlock + 40, info.palette, 8), 0);
    const BYTE* pRows = pBlock + 48;
    EXPECT_EQ(pRows[0], 0xFF); // bottom row: nine light pixels, the last one dark
    // Pixel 8 is light and sets 0x80, pixel 9 is dark, and the padding bits are 0.
    EXPECT_EQ(pRows[1], 0x80);
    EXPECT_EQ(pRows[8], 0x7F); // top row: the first pixel dark
    GlobalFree(hBlock);
    EXPECT_EQ(bitmap.GetBufferBits(), nullptr);

    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD palette[1];
    } grey {};
    grey.header = HeaderOf(0, 0, 8);
    // One palette entry instead of 256 puts the rows at 40 + 4 = 44; byte 9 there is the pixel set
    // to 90 in the bottom row.
    grey.header.biClrUsed = 1;
    hBlock = bitmap.ToDIB(&grey.header);
    ASSERT_NE(hBlock, nullptr);
    EXPECT_EQ(static_cast<const BYTE*>(GlobalLock(hBlock))[44 + 9], 90);
    GlobalFree(hBlock);

    const BITMAPINFOHEADER fourBits = HeaderOf(0, 0, 4);
    EXPECT_EQ(bitmap.ToDIB(&fourBits), nullptr);
    BITMAPINFOHEADER bogus = HeaderOf(0, 0, 1);
    // A header claiming 100000 bytes has to be turned down, since the struct behind it is far
    // smaller.
    bogus.biSize = 100000;
    EXPECT_EQ(bitmap.ToDIB(&bogus), nullptr);
    CBitmap empty;
    const BITMAPINFOHEADER one = HeaderOf(0, 0, 1);
    EXPECT_EQ(empty.ToDIB(&one), nullptr);
}

TEST(BitmapTest, ResourceLoadsReportMissingIdsAndPictures)
{
    CBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadBitmap(1, 0)) << "no such id";
    EXPECT_FALSE(bitmap.HasPixmap());
    EXPECT_FALSE(bitmap.LoadBitmap(64744, 7)) << "no such table";

    // An id whose path names no picture: a null pixmap is held.
    const CScopedResourcePathOverride noPicture(kImagePathTableIndex, 1, ":/no/picture/here.png");
    EXPECT_FALSE(bitmap.LoadBitmap(1, kImagePathTableIndex));
    // A failed load through a known id still leaves a pixmap object, a null one, unlike the
    // unknown ids above.
    EXPECT_TRUE(bitmap.HasPixmap());
    EXPECT_TRUE(bitmap.GetPixmap()->isNull());
    EXPECT_FALSE(bitmap.LoadBitmap(1, kImagePathTableIndex)) << "reported once, refused every time";
    EXPECT_FALSE(bitmap.LoadBitmap(1, kCursorPathTableIndex)) << "the other table keeps its own ids";

    BITMAP info {};
    CBitmap built;
    EXPECT_FALSE(built.GetBitmap(&info));
    const BYTE grey[4] = { 1, 2, 3, 4 };
    built.SetGrayBits(2, 2, grey);
    ASSERT_TRUE(built.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(info.bmPlanes, 1);
    // The depth depends on the platform's pixmap format, so no exact number is expected.
    EXPECT_GT(info.bmBitsPixel, 0);
    EXPECT_FALSE(built.GetBitmap(nullptr));
    EXPECT_FALSE(built.CreateCompatibleBitmap(nullptr, 2, 2));
}

// The warnings name what is missing: the id, or the file that gives no picture.
TEST(BitmapTest, LoadFailuresAreLoggedWithTheIdOrThePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notAPicture = dir.filePath("no picture here.png"); // a fresh path: reported once
    test::CapturedMessages captured;
    CBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadBitmap(1, 0));
    // Held in a variable of its own: the override gets a bare pointer, and this array, declared
    // first, is destroyed after it.
    const QByteArray path = notAPicture.toUtf8();
    const CScopedResourcePathOverride noPicture(kImagePathTableIndex, 2, path.constData());
    EXPECT_FALSE(bitmap.LoadBitmap(2, kImagePathTableIndex));
    EXPECT_TRUE(captured.Messages().contains("Bitmap resource 1 doesn't exist")) << captured.Joined();
    EXPECT_TRUE(captured.Messages().contains("Bitmap " + notAPicture + " was not loaded."))
        << captured.Joined();
}

TEST(BitmapTest, BuildersRefuseAbsurdSizes)
{
    // Four bytes could not supply the 70000 pixels asked for below, so the size must be refused
    // before pixels are read.
    const BYTE rows[4] = {};
    CBitmap bitmap;
    bitmap.SetMonoBits(0, 1, rows, FALSE, FALSE);
    bitmap.SetMonoBits(-4, 1, rows, FALSE, FALSE);
    bitmap.SetMonoBits(1, 1, nullptr, FALSE, FALSE);
    bitmap.SetGrayBits(70000, 1, rows);
    bitmap.SetMonoBitsScaled(2, 2, 0, 5, rows, FALSE, FALSE);
    bitmap.SetGrayBitsScaled(2, 2, 5, -5, rows, FALSE);
    EXPECT_FALSE(bitmap.HasPixmap());
    EXPECT_EQ(bitmap.GetBufferBits(), nullptr);
}

} // namespace
} // namespace qm
