/*
 * Pins the contract of the C-style image library: the block layout per image type, the resolution
 * arithmetic, copying, DIB import, bilevel fills, the image list and the hooks. An image is a
 * TImage record pointing at one block that holds header, palette and pixel rows, so many checks
 * compare pointers and offsets inside that block. Records on the stack are released with
 * ImgFreeBlock, while heap records sit in ImagePtr. The error, message and allocation hooks and
 * the message level are shared state, so the tests that change them put them back before they end.
 */
#include "imaging/imagelib.h"
#include "imaging/imageops.h"

#include "imagingtestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::GetBit;
using test::ImagePtr;
using test::MakeImage;
using test::RandomBilevel;

// One row of the layout table. The header part is the 40-byte header plus 4 bytes per palette
// entry, so 256 entries give 40 + 1024 = 1064. The stride is the row size rounded up to 4 bytes: 5
// pixels of 24 bits are 15 bytes and take 16.
struct CreateCase
{
    int type;
    int width;
    int bitCount;
    int entries;
    int headerPart;
    int stride;
};

TEST(ImageLibraryCreate, TypesGiveBitCountPaletteAndStride)
{
    const CreateCase cases[] = {
        { 0, 1, 1, 2, 48, 4 },
        { 0, 33, 1, 2, 48, 8 },
        { 1, 5, 8, 256, 1064, 8 },
        { 2, 5, 24, 0, 40, 16 },
        { 3, 3, 8, 256, 1064, 4 },
        { 4, 9, 4, 16, 104, 8 },
        { 6, 2, 32, 0, 40, 8 },
        { 7, 3, 16, 256, 1064, 8 },
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        TImage image {};
        // ImgCreate takes the height before the width, the reverse of MakeImage.
        ASSERT_EQ(ImgCreate(&image, 7, c.width, c.type), IMG_OK);
        const BITMAPINFOHEADER* pHeader = image.pHeader;
        EXPECT_EQ(pHeader->biSize, 40u);
        EXPECT_EQ(pHeader->biWidth, c.width);
        EXPECT_EQ(pHeader->biHeight, 7);
        EXPECT_EQ(pHeader->biPlanes, 1);
        EXPECT_EQ(pHeader->biBitCount, c.bitCount);
        EXPECT_EQ(pHeader->biCompression, 0u);
        EXPECT_EQ(int(pHeader->biClrUsed), c.entries);
        EXPECT_EQ(image.nStride, c.stride);
        EXPECT_EQ(int(pHeader->biSizeImage), c.stride * 7);
        EXPECT_EQ(image.pBits - reinterpret_cast<BYTE*>(image.pHeader), c.headerPart);
        // Rows are stored bottom up, so the top one of 7 rows starts 6 strides after pBits.
        EXPECT_EQ(image.pTopRow, image.pBits + 6 * c.stride);
        EXPECT_EQ(ImgGetRow(&image, 0), image.pTopRow);
        EXPECT_EQ(ImgGetRow(&image, 6), image.pBits);
        EXPECT_EQ(ImgGetRowStep(&image), -c.stride);
        EXPECT_EQ(ImgGetType(&image), c.type == 3 ? 1 : c.type); // type 3 is created with the grey ramp
        // The record itself is on the stack, so just its block is released here.
        ImgFreeBlock(&image);
    }
}

TEST(ImageLibraryCreate, PalettesOfTheTypes)
{
    ImagePtr bilevel = MakeImage(0, 8, 1);
    const RGBQUAD* p = ImgGetPalette(bilevel.get());
    // Entry 0 is white and entry 1 black, which is why a set bit counts as ink throughout these
    // tests.
    EXPECT_EQ(p[0].rgbRed, 255);
    EXPECT_EQ(p[0].rgbGreen, 255);
    EXPECT_EQ(p[1].rgbBlue, 0);
    ImagePtr grey4 = MakeImage(4, 8, 1);
    EXPECT_EQ(ImgGetPalette(grey4.get())[15].rgbGreen, 255);
    // Sixteen greys spread over 0 to 255 are 255 / 15 = 17 apart.
    EXPECT_EQ(ImgGetPalette(grey4.get())[1].rgbRed, 17);
}

TEST(ImageLibraryCreate, RefusesUnknownTypesAndBadSizes)
{
    TImage image {};
    EXPECT_EQ(ImgCreate(&image, 10, 10, 5), IMG_UNSUPPORTED);
    EXPECT_EQ(ImgCreate(&image, 10, 10, 8), IMG_UNSUPPORTED);
    EXPECT_EQ(ImgCreate(&image, 10, 10, -1), IMG_UNSUPPORTED);
    // A refused call must leave the record empty, which also lets the same record serve for the
    // next attempts.
    EXPECT_EQ(image.pHeader, nullptr);
    EXPECT_NE(ImgCreate(&image, 0, 10, 0), IMG_OK);
    EXPECT_NE(ImgCreate(&image, 10, -3, 0), IMG_OK);
    EXPECT_NE(ImgCreate(&image, kImgMaxDimension + 1, 10, 0), IMG_OK);
    // 60000 × 60000 × 3 bytes is past the pixel-byte limit.
    EXPECT_EQ(ImgCreate(&image, 60000, 60000, 2), IMG_ERROR);
    EXPECT_EQ(image.pHeader, nullptr);
    EXPECT_EQ(ImgGetType(&image), IMG_UNSUPPORTED);
    EXPECT_EQ(ImgGetBitCount(nullptr), 0);
}

TEST(ImageLibraryResolution, FactorThirtyNineAndCopyRounding)
{
    ImagePtr image = MakeImage(0, 10, 10);
    EXPECT_EQ(ImgGetDpiX(image.get()), 200);
    EXPECT_EQ(ImgGetDpiY(image.get()), 200);
    ImgSetPelsX(image.get(), 11811);
    ImgSetPelsY(image.get(), 11811);
    EXPECT_EQ(image->pHeader->biXPelsPerMeter, 11811) << "stored unchanged";
    EXPECT_EQ(image->pHeader->biYPelsPerMeter, 11811);
    // Pels per metre are divided by 39 and truncated: 11811 / 39 = 302.8 gives 302, not the 300
    // that an exact inch would give.
    EXPECT_EQ(ImgGetDpiX(image.get()), 302);
    TImage copy {};
    ASSERT_EQ(ImgCopy(&copy, image.get()), IMG_OK);
    // A copy passes through whole dpi, so the value becomes 302 * 39 = 11778 and the original
    // 11811 is lost.
    EXPECT_EQ(copy.pHeader->biXPelsPerMeter, 11778);
    EXPECT_EQ(copy.pHeader->biYPelsPerMeter, 11778);
    ImgSetDpiX(&copy, 300);
    EXPECT_EQ(copy.pHeader->biXPelsPerMeter, 11700);
    ImgFreeBlock(&copy);
}

TEST(ImageLibraryType, EightBitPaletteDecidesGreyOrOwnPalette)
{
    ImagePtr image = MakeImage(3, 4, 4);
    EXPECT_EQ(ImgGetType(image.get()), IMG_TYPE_GRAY);
    // The type of an 8-bit image is read from its palette, so one entry off the grey ramp is
    // enough to change it.
    ImgGetPalette(image.get())[77].rgbGreen = 78;
    EXPECT_EQ(ImgGetType(image.get()), IMG_TYPE_PALETTE8);
    // Copying keeps the palette, and with it the type.
    TImage copy {};
    ASSERT_EQ(ImgCopy(&copy, image.get()), IMG_OK);
    EXPECT_EQ(ImgGetType(&copy), IMG_TYPE_PALETTE8);
    ImgFreeBlock(&copy);
}

TEST(ImageLibraryCopy, FullCopyOwnsItsBlockAndKeepsTagAndPlacement)
{
    ImagePtr image = RandomBilevel(37, 11, 1);
    image->nTag = 9;
    image->dOriginX = 1.5;
    image->dAngle = 0.25;
    TImage copy {};
    ASSERT_EQ(ImgCopy(&copy, image.get()), IMG_OK);
    EXPECT_NE(copy.pHeader, image->pHeader);
    EXPECT_TRUE(test::SamePixels(&copy, image.get()));
    EXPECT_EQ(copy.nTag, 9);
    EXPECT_EQ(copy.dOriginX, 1.5);
    EXPECT_EQ(copy.dAngle, 0.25);
    ImgFreeBlock(&copy);
}

TEST(ImageLibraryCopyRect, ClipsAtTheRightAndBottomAndRejectsOutside)
{
    ImagePtr image = RandomBilevel(50, 20, 2);
    ImagePtr clipped(ImgCopyRect(image.get(), 10, 5, 100, 100));
    ASSERT_TRUE(clipped);
    EXPECT_EQ(ImgGetWidth(clipped.get()), 40);
    EXPECT_EQ(ImgGetHeight(clipped.get()), 15);
    // A start left of or above the image fails as a whole; clipping applies to the far edges
    // alone.
    EXPECT_EQ(ImgCopyRect(image.get(), -1, 0, 5, 5), nullptr);
    EXPECT_EQ(ImgCopyRect(image.get(), 0, -1, 5, 5), nullptr);
    EXPECT_EQ(ImgCopyRect(image.get(), 50, 0, 5, 5), nullptr);
    EXPECT_EQ(ImgCopyRect(image.get(), 0, 0, 0, 5), nullptr);
    EXPECT_EQ(ImgCopyRect(image.get(), 2, 2, 5, -5), nullptr);
    // The sum of x and width exceeds the 32-bit int range, so the clipping must not be fooled by a
    // wrapped right edge.
    EXPECT_EQ(ImgCopyRect(image.get(), 2147483000, 0, 2147483000, 5), nullptr);
}

TEST(ImageLibraryCopyRect, CopiesEveryTypeAtAnyOffsetPixelExact)
{
    ImagePtr bilevel = RandomBilevel(45, 13, 3);
    bilevel->dOriginX = 2;
    // Offsets 0 and 8 start on a byte boundary, while 3 and 13 force the bits to be shifted across
    // bytes.
    for (int x : { 0, 3, 8, 13 }) {
        SCOPED_TRACE(x);
        ImagePtr part(ImgCopyRect(bilevel.get(), x, 4, 21, 6));
        ASSERT_TRUE(part);
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < 21; ++col)
                ASSERT_EQ(GetBit(part.get(), col, row), GetBit(bilevel.get(), x + col, 4 + row));
            // Padding past the width stays clear.
            ASSERT_EQ(ImgGetRow(part.get(), row)[2] & 0x07, 0);
        }
        // The origin moves against the crop offset: with x = 13 it goes from 2 to -11.
        EXPECT_DOUBLE_EQ(part->dOriginX, 2.0 - x);
        EXPECT_DOUBLE_EQ(part->dOriginY, -4.0);
    }
    for (int type : { 1, 2, 6, 7 }) {
        SCOPED_TRACE(type);
        ImagePtr image = MakeImage(type, 9, 5);
        const int bytesPerPixel = ImgGetBitCount(image.get()) / 8;
        for (int y = 0; y < 5; ++y) {
            // No value repeats within an image, since rows are 50 apart, no row has more than 36
            // bytes and the largest value is 4 * 50 + 35 = 235. A copy from a wrong row or column
            // therefore shows up.
            for (int i = 0; i < 9 * bytesPerPixel; ++i)
                ImgGetRow(image.get(), y)[i] = BYTE(y * 50 + i);
        }
        ImagePtr part(ImgCopyRect(image.get(), 2, 1, 4, 3));
        ASSERT_TRUE(part);
        EXPECT_EQ(ImgGetType(part.get()), type);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(ImgGetRow(part.get(), y), ImgGetRow(image.get(), y + 1) + 2 * bytesPerPixel,
                          4 * std::size_t(bytesPerPixel)),
                0);
    }
    // The 4-bit type is refused even for a rectangle that starts on a byte boundary.
    ImagePtr ownPalette = MakeImage(4, 9, 5);
    EXPECT_EQ(ImgCopyRect(ownPalette.get(), 0, 0, 2, 2), nullptr);
}

TEST(ImageLibraryFromDib, TakesTypeBitsAndPolarityFromThePalette)
{
    BITMAPINFOHEADER header {};
    header.biSize = 40;
    header.biWidth = 10;
    header.biHeight = 2;
    header.biBitCount = 1;
    header.biXPelsPerMeter = 11811;
    // Each 10-pixel row takes 2 bytes plus 2 of padding.
    const BYTE bits[8] = { 0xF0, 0, 0, 0, 0x0F, 0xC0, 0, 0 }; // bottom row first
    const RGBQUAD whiteFirst[2] = { { 255, 255, 255, 0 }, { 0, 0, 0, 0 } };
    const RGBQUAD blackFirst[2] = { { 0, 0, 0, 0 }, { 255, 255, 255, 0 } };

    ImagePtr asStored(ImgFromDib(&header, whiteFirst, bits));
    ASSERT_TRUE(asStored);
    EXPECT_EQ(ImgGetRow(asStored.get(), 1)[0], 0xF0);
    // This entry point keeps the resolution as given, unlike the packed one tested below.
    EXPECT_EQ(asStored->pHeader->biXPelsPerMeter, 11811);
    // With black as entry 0 the meaning of the bits is reversed, so they are flipped to keep set
    // bits black: 0xF0 becomes 0x0F.
    ImagePtr inverted(ImgFromDib(&header, blackFirst, bits));
    EXPECT_EQ(ImgGetRow(inverted.get(), 1)[0], 0x0F);
    // Without a palette the bits are taken as they are; the top row is the one stored second,
    // 0x0F.
    ImagePtr noPalette(ImgFromDib(&header, nullptr, bits));
    EXPECT_EQ(ImgGetRow(noPalette.get(), 0)[0], 0x0F);

    // Rows stored top row first.
    header.biHeight = -2;
    ImagePtr topDown(ImgFromDib(&header, nullptr, bits));
    ASSERT_TRUE(topDown);
    EXPECT_EQ(ImgGetRow(topDown.get(), 0)[0], 0xF0);

    header.biBitCount = 2;
    EXPECT_EQ(ImgFromDib(&header, nullptr, bits), nullptr);
}

TEST(ImageLibraryFromDib, PackedBlockRoundsResolutionAndFindsTheBits)
{
    // Header, two palette entries (black first), then one row of 8 pixels.
    std::vector<BYTE> block(40 + 8 + 4, 0);
    auto* pHeader = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    pHeader->biSize = 40;
    pHeader->biWidth = 8;
    pHeader->biHeight = 1;
    pHeader->biBitCount = 1;
    pHeader->biXPelsPerMeter = 11811;
    pHeader->biYPelsPerMeter = 3937;
    std::memset(block.data() + 44, 255, 3); // entry 1 white
    block[48] = 0x81;
    ImagePtr image(ImgFromPackedDib(pHeader));
    ASSERT_TRUE(image);
    // The packed import converts by the true inch, 11811 * 0.0254 = 299.99, and rounds to 300
    // before storing 300 * 39. Truncating 11811 / 39 would have given 302.
    EXPECT_EQ(ImgGetDpiX(image.get()), 300);
    EXPECT_EQ(image->pHeader->biXPelsPerMeter, 300 * 39);
    EXPECT_EQ(ImgGetDpiY(image.get()), 100);
    EXPECT_EQ(ImgGetRow(image.get(), 0)[0], 0x7E); // black-first palette: inverted

    pHeader->biBitCount = 16;
    EXPECT_EQ(ImgFromPackedDib(pHeader), nullptr);
}

TEST(ImageLibraryFillRect, SetsAndClearsClippedRectanglesOfBilevelImagesOnly)
{
    ImagePtr image = MakeImage(0, 30, 6);
    ASSERT_EQ(ImgFillRect(image.get(), 3, 1, 20, 2, 1), IMG_OK);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(GetBit(image.get(), x, y), (y >= 1 && y < 3 && x >= 3 && x < 23) ? 1 : 0)
                << x << "," << y;
    }
    // Here a negative start is clipped, unlike in ImgCopyRect, so this call blackens the whole
    // image.
    ASSERT_EQ(ImgFillRect(image.get(), -5, -5, 100, 100, 1), IMG_OK);
    ASSERT_EQ(ImgFillRect(image.get(), 5, 2, 1, 1, 0), IMG_OK);
    EXPECT_EQ(GetBit(image.get(), 5, 2), 0);
    EXPECT_EQ(GetBit(image.get(), 29, 5), 1);
    ImagePtr grey = MakeImage(1, 3, 3);
    EXPECT_EQ(ImgFillRect(grey.get(), 0, 0, 1, 1, 1), IMG_ERROR);
}

TEST(ImageLibraryList, GrowsBy128AndSharesBlocksWithShells)
{
    test::ImageListPtr list(ImgListNew());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->nCapacity, 0);
    for (int i = 0; i < 129; ++i) {
        TImage image {};
        ASSERT_EQ(ImgCreate(&image, 1, 1, 0), IMG_OK);
        image.nTag = i;
        // The local record is not freed afterwards, because the shell in the list points at the
        // same block.
        ASSERT_EQ(AddImage(list.get(), &image), IMG_OK);
        EXPECT_EQ(ImgListGet(list.get(), i)->pHeader, image.pHeader); // the shell shares the block
        // The 128th image fills the first step exactly; the 129th makes the list grow to 256.
        if (i == 127) {
            EXPECT_EQ(list->nCapacity, 128);
        }
    }
    EXPECT_EQ(list->nCapacity, 256);
    EXPECT_EQ(ImgListCount(list.get()), 129);
    EXPECT_EQ(ImgListGet(list.get(), 128)->nTag, 128);
    EXPECT_EQ(ImgListGet(list.get(), 129), nullptr);
    EXPECT_EQ(ImgListGet(list.get(), -1), nullptr);
    EXPECT_EQ(ImgListCount(nullptr), 0);
}

// The hooks get no context argument, so what they record has to go into a global; the test clears
// it before use.
std::vector<std::string> g_imageLibraryReports;

void ImageLibraryRecordError(const char* lpszOperation, const char* lpszFormat, va_list args)
{
    // Longer reports are cut to 255 characters, as vsnprintf never writes past the given size.
    char text[256];
    std::vsnprintf(text, sizeof(text), lpszFormat, args);
    g_imageLibraryReports.push_back(std::string("E ") + lpszOperation + ": " + text);
}

void ImageLibraryRecordMessage(const char* lpszOperation, int nLevel, const char* lpszFormat, va_list args)
{
    char text[256];
    std::vsnprintf(text, sizeof(text), lpszFormat, args);
    g_imageLibraryReports.push_back("M" + std::to_string(nLevel) + " " + lpszOperation + ": " + text);
}

TEST(ImageLibraryReporting, HooksReceiveReportsAndTheDefaultErrorHookReturns)
{
    // The default error hook writes and returns: the process goes on.
    ReportError("AddImage", "Out of memory");

    g_imageLibraryReports.clear();
    ImgSetErrorHook(&ImageLibraryRecordError);
    ImgSetMessageHook(&ImageLibraryRecordMessage);
    ReportError("PutInShell", "Out of %s", "memory");
    ImagePtr rgb = MakeImage(2, 2, 2);
    // Refusing a type sends a level 1 message through the hook as well as returning the code,
    // which accounts for the second expected entry.
    EXPECT_EQ(Invert(rgb.get()), IMG_UNSUPPORTED);
    // The level in force is 1, so a level 3 message is dropped and must be missing from the
    // expected list.
    ReportMessage("Rotate", 3, "not shown at level %d", 1);
    const int previousLevel = ImgSetMessageLevel(3);
    EXPECT_EQ(previousLevel, 1);
    ReportMessage("Rotate", 3, "shown");
    ImgSetMessageLevel(previousLevel);
    // A null hook brings back the default; left installed, the recorders would go on collecting
    // reports from later tests.
    ImgSetErrorHook(nullptr);
    ImgSetMessageHook(nullptr);

    const std::vector<std::string> expected = {
        "E PutInShell: Out of memory",
        "M1 Invert: Image type not handled",
        "M3 Rotate: shown",
    };
    EXPECT_EQ(g_imageLibraryReports, expected);
}

} // namespace
// The allocation hook sees each pixel block's size and can refuse it; a refused block leaves the
// record empty and the call fails as on a full memory.
TEST(ImageLibraryAllocation, TheBlockHookCanRefuseABlock)
{
    // Static, so that the lambda can write to it without a capture and still convert to a plain
    // function pointer.
    static std::int64_t s_nAsked = 0;
    const TImgBlockAllocHook pPrevious = ImgSetBlockAllocHook([](std::int64_t nBytes) {
        s_nAsked = nBytes;
        return false;
    });
    TImage image {};
    EXPECT_EQ(ImgCreate(&image, 10, 33, IMG_TYPE_BILEVEL), IMG_ERROR);
    EXPECT_EQ(image.pHeader, nullptr);
    // The hook is told the size of the whole block: header and palette plus 10 rows of 8 bytes for
    // 33 pixels.
    EXPECT_EQ(s_nAsked, ImgHeaderPartOfType(IMG_TYPE_BILEVEL) + 8 * 10);
    EXPECT_EQ(ImgNewBlank(10, 33), nullptr);
    // Until the previous hook is back, each new block would be refused, so this must come before
    // the next creation.
    ImgSetBlockAllocHook(pPrevious);
    ImagePtr allowed(ImgNewBlank(10, 33));
    EXPECT_NE(allowed, nullptr);
}

} // namespace qm
