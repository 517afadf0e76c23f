/*
 * Checks that BMP files are written with the right layout, read back with the right pixels and
 * refused when their format is not supported. The input comes from the library's own writer, from
 * MakeBmp, which builds files from a given palette and rows, and from ImageMagick where it is
 * installed. Most tests put a file in the fixture's temporary folder and read it through Load,
 * which returns a copy that outlives the loaded list. Images added to a list share their blocks
 * with it, so each test has to leave a single owner for every block.
 */
#include "imaging/bmpfile.h"

#include "imaging/gear.h"
#include "imaging/imagestream.h"
#include "imaging/tifffile.h"

#include "imagingtestutil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace qm {
namespace {

using test::GetBit;
using test::ImageListPtr;
using test::ImagePtr;
using test::MakeBmp;
using test::MakeImage;
using test::RandomBilevel;
using test::Utf8;

// Reads four bytes, lowest first. The cast to BYTE comes before widening because a signed char of
// 0x80 or more would otherwise spread its sign over the higher bytes.
std::uint32_t BmpTestU32(const QByteArray& bytes, int at)
{
    return std::uint32_t(BYTE(bytes[at])) | std::uint32_t(BYTE(bytes[at + 1])) << 8
        | std::uint32_t(BYTE(bytes[at + 2])) << 16 | std::uint32_t(BYTE(bytes[at + 3])) << 24;
}

class BmpFiles : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }

    // Loads a file as stored through the public loader; null when it does not load.
    ImagePtr Load(const QString& path, int* pKind = nullptr)
    {
        int kind = 0;
        ImageListPtr list(LoadBmpPages(Utf8(path).c_str(), &kind));
        // The kind is handed over even when loading fails, since the refusal tests tell the cases
        // apart by it.
        if (pKind)
            *pKind = kind;
        if (!list || ImgListCount(list.get()) != 1)
            return nullptr;
        // The list frees its own page on return, so the caller gets a separate copy. The copy
        // keeps the pixels but can round the resolution.
        TImage* pImage = ImgNew();
        ImgCopy(pImage, ImgListGet(list.get(), 0));
        return ImagePtr(pImage);
    }

    QTemporaryDir m_dir;
};

TEST_F(BmpFiles, BilevelImageIsWrittenWithTheHeaderOffsetsAndReadsBackExactly)
{
    ImagePtr image = RandomBilevel(100, 10, 7);
    ImgSetXResolution(image.get(), 11811);
    ImgSetYResolution(image.get(), 5905);
    ImageListPtr list(ImgListNew());
    TImage* pOther = ImgNewBlank(5, 5);
    // AddImage shares the blocks instead of copying them. Those of image stay with its ImagePtr,
    // so the list's pointer has to be cleared after saving or they would be freed twice. Those of
    // pOther pass to the list, so only its shell is freed.
    AddImage(list.get(), image.get());
    AddImage(list.get(), pOther); // only the first page is written
    std::free(pOther);
    const QString path = Path("page.bmp");
    ASSERT_EQ(ImgSavePages(Utf8(path).c_str(), list.get(), IMG_KIND_BMP), IMG_OK);
    ImgListGet(list.get(), 0)->pHeader = nullptr; // that block belongs to image

    const QByteArray bytes = test::ReadWholeFile(path);
    // The headers take 14 + 40 bytes and the two palette entries 8, so pixels start at 62. A row
    // of 100 bits needs 13 bytes, padded to 16, and 62 + 10 × 16 = 222.
    ASSERT_EQ(bytes.size(), 222);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(BmpTestU32(bytes, 2), 222u);
    EXPECT_EQ(BmpTestU32(bytes, 6), 0u);
    EXPECT_EQ(BmpTestU32(bytes, 10), 62u);
    EXPECT_EQ(BmpTestU32(bytes, 14), 40u);
    EXPECT_EQ(BmpTestU32(bytes, 18), 100u);
    EXPECT_EQ(BmpTestU32(bytes, 22), 10u);
    EXPECT_EQ(BmpTestU32(bytes, 38), 11811u);
    EXPECT_EQ(BmpTestU32(bytes, 54), 0x00FFFFFFu); // palette entry 0 white
    EXPECT_EQ(BmpTestU32(bytes, 58), 0u);

    int kind = 0;
    ImagePtr back = Load(path, &kind);
    ASSERT_TRUE(back);
    EXPECT_EQ(kind, IMG_KIND_BMP);
    EXPECT_TRUE(test::SamePixels(back.get(), image.get()));
    // 11811 / 39 is 302 in whole numbers, and 302 × 39 = 11778.
    EXPECT_EQ(back->pHeader->biXPelsPerMeter, 11811 / 39 * 39); // the copy above rounds
    // Looks at the list's own page, without the copy made in Load, so the stored value shows
    // unrounded.
    ImageListPtr direct(LoadBmpPages(Utf8(path).c_str(), &kind));
    EXPECT_EQ(ImgListGet(direct.get(), 0)->pHeader->biYPelsPerMeter, 5905);
}

TEST_F(BmpFiles, PolarityFollowsThePalette)
{
    // Each row is one byte of pixels and three of padding, because BMP rows are a multiple of four
    // bytes long.
    const std::vector<std::uint8_t> rows = { 0xC0, 0, 0, 0, 0x01, 0, 0, 0 }; // 8 × 2, top row first
    const std::vector<std::uint8_t> whiteFirst = { 255, 255, 255, 0, 0, 0, 0, 0 };
    const std::vector<std::uint8_t> blackFirst = { 0, 0, 0, 0, 255, 255, 255, 0 };
    struct Case
    {
        std::vector<std::uint8_t> palette;
        bool topDown;
        BYTE top;
    };
    // A set bit means dark after loading, whichever palette entry is black. With black first the
    // bits are therefore inverted: 0xC0 becomes 0x3F and 0x01 becomes 0xFE. The stored row order
    // must not change which row comes out on top.
    const Case cases[] = {
        { whiteFirst, false, 0xC0 },
        { blackFirst, false, 0x3F },
        { whiteFirst, true, 0xC0 },
    };
    for (const Case& c : cases) {
        const QString path = Path("polarity.bmp");
        ASSERT_TRUE(test::WriteWholeFile(path, MakeBmp(8, 2, 1, c.palette, rows, c.topDown)));
        ImagePtr image = Load(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(ImgGetRow(image.get(), 0)[0], c.top);
        EXPECT_EQ(ImgGetRow(image.get(), 1)[0], c.top == 0xC0 ? 0x01 : 0xFE);
    }
}

TEST_F(BmpFiles, GreyPicturesKeepOrInvertTheirBytesAndColourIsKept)
{
    std::vector<std::uint8_t> ascending;
    std::vector<std::uint8_t> descending;
    // Palette entries are four bytes: three equal colour bytes for a grey, then a zero. The second
    // palette runs from white down to black.
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) {
            ascending.push_back(std::uint8_t(i));
            descending.push_back(std::uint8_t(255 - i));
        }
        ascending.push_back(0);
        descending.push_back(0);
    }
    const std::vector<std::uint8_t> rows = { 10, 200, 0, 0 };
    for (bool asc : { true, false }) {
        const QString path = Path("grey.bmp");
        test::WriteWholeFile(path, MakeBmp(2, 1, 8, asc ? ascending : descending, rows));
        ImagePtr image = Load(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(ImgGetType(image.get()), IMG_TYPE_GRAY);
        // The loaded byte is the grey itself, not the index: in the descending palette index 10
        // stands for 255 - 10 = 245 and index 200 for 55.
        EXPECT_EQ(ImgGetRow(image.get(), 0)[0], asc ? 10 : 245);
        EXPECT_EQ(ImgGetRow(image.get(), 0)[1], asc ? 200 : 55);
        // Reduced to 1 bit at the automatic threshold.
        int kind = 0;
        ImageListPtr bilevel(LoadBmpPagesBilevel(Utf8(path).c_str(), &kind));
        ASSERT_TRUE(bilevel);
        EXPECT_EQ(ImgGetType(ImgListGet(bilevel.get(), 0)), IMG_TYPE_BILEVEL);
    }
    // Two pixels of three bytes, then two bytes of padding. Only the first six are compared below,
    // and they must keep the file's channel order.
    const std::vector<std::uint8_t> colour = { 1, 2, 3, 4, 5, 6, 0, 0 };
    const QString path = Path("colour.bmp");
    test::WriteWholeFile(path, MakeBmp(2, 1, 24, {}, colour));
    ImagePtr image = Load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(ImgGetType(image.get()), IMG_TYPE_RGB24);
    EXPECT_EQ(std::memcmp(ImgGetRow(image.get(), 0), colour.data(), 6), 0);
    int kind = 0;
    EXPECT_EQ(LoadBmpPagesBilevel(Utf8(path).c_str(), &kind), nullptr); // colour is not reduced here
}

TEST_F(BmpFiles, CompressedAndOddFilesAreRefused)
{
    const std::vector<std::uint8_t> palette = { 255, 255, 255, 0, 0, 0, 0, 0 };
    const std::vector<std::uint8_t> rows(8, 0);
    const QString rle = Path("rle.bmp");
    // The last argument marks the file as compressed. The loader returns null but sets a kind of
    // its own, so a caller can tell a compressed BMP from other refusals.
    test::WriteWholeFile(rle, MakeBmp(8, 2, 1, palette, rows, false, 1));
    int kind = 0;
    EXPECT_EQ(LoadBmpPages(Utf8(rle).c_str(), &kind), nullptr);
    EXPECT_EQ(kind, IMG_KIND_BMP_COMPRESSED);
    // Starts at a value that is not the expected one, so the 0 below shows that the call wrote it.
    // The same holds for kind in the cases that follow.
    int count = 7;
    EXPECT_EQ(GetImageFilePageCount(Utf8(rle).c_str(), &count), GEAR_COMPRESSED_BMP);
    EXPECT_EQ(count, 0);

    const QString twoBit = Path("twobit.bmp");
    test::WriteWholeFile(twoBit, MakeBmp(8, 2, 2, palette, rows));
    // Two bits per pixel is refused too, but the file is still recognised as a BMP.
    kind = 0;
    EXPECT_EQ(LoadBmpPages(Utf8(twoBit).c_str(), &kind), nullptr);
    EXPECT_EQ(kind, IMG_KIND_BMP);

    const QString text = Path("text.bmp");
    test::WriteWholeFile(text, QByteArray(100, 'x'));
    // A file without the BMP signature must leave kind as it was.
    kind = 5;
    EXPECT_EQ(LoadBmpPages(Utf8(text).c_str(), &kind), nullptr);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(LoadBmpPages(Utf8(Path("missing.bmp")).c_str(), &kind), nullptr);
}

TEST_F(BmpFiles, SaveFailuresAreReportedAndLeaveTheOldFile)
{
    // Three ways to fail: no list, a list without pages, and a folder that does not exist and must
    // not be created.
    EXPECT_EQ(ImgSaveBmp(Utf8(Path("x.bmp")).c_str(), nullptr), IMG_SAVE_FAILED);
    ImageListPtr empty(ImgListNew());
    EXPECT_EQ(ImgSaveBmp(Utf8(Path("x.bmp")).c_str(), empty.get()), IMG_SAVE_FAILED);
    ImageListPtr list(ImgListNew());
    TImage* pImage = ImgNewBlank(4, 4);
    AddImage(list.get(), pImage);
    std::free(pImage);
    EXPECT_EQ(ImgSaveBmp(Utf8(Path("no/such/folder/x.bmp")).c_str(), list.get()), IMG_SAVE_FAILED);
    EXPECT_FALSE(QFile::exists(Path("no/such/folder/x.bmp")));
}

// ImageMagick's files: 1-bit with either palette order, 8-bit with a short palette, 24-bit and
// run-length compressed.
TEST_F(BmpFiles, ImageMagickVariantsLoadOrAreRefused)
{
    const QString convert = test::FindTool("convert");
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString pbm = Path("source.pbm");
    // 16 × 4 with ink at known places.
    test::WriteWholeFile(pbm,
        "P1\n16 4\n1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n1 1 1 1 0 0 0 0 0 0 0 0 0 0 0 0\n");
    // The same picture as the PBM text above, where 1 is black.
    const int ink[4][16] = {
        { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 },
        { 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
        { 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
    struct Variant
    {
        const char* name;
        QStringList arguments;
        int bitCount; // 0: refused
        bool negated; // the picture itself is the negative of the source
    };
    const Variant variants[] = {
        { "black-first", { "-type", "bilevel" }, 1, false },
        { "white-first", { "-type", "bilevel", "-negate" }, 1, true },
        { "truecolour", { "-type", "TrueColor" }, 24, false },
        { "rle", { "-compress", "RLE", "-type", "Palette" }, 0, false },
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const QString bmp = Path(QString(v.name) + ".bmp");
        // The BMP3: prefix makes convert write the 40-byte info header instead of a newer, longer
        // one.
        ASSERT_EQ(
            test::RunTool(convert, QStringList { pbm } + v.arguments + QStringList { "BMP3:" + bmp }), 0);
        const QByteArray bytes = test::ReadWholeFile(bmp);
        ASSERT_GT(bytes.size(), 54);
        int kind = 0;
        ImagePtr image = Load(bmp, &kind);
        if (v.bitCount == 0) {
            EXPECT_FALSE(image);
            EXPECT_EQ(kind, IMG_KIND_BMP_COMPRESSED);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(kind, IMG_KIND_BMP);
        EXPECT_EQ(ImgGetWidth(image.get()), 16);
        EXPECT_EQ(ImgGetHeight(image.get()), 4);
        EXPECT_EQ(ImgGetBitCount(image.get()), v.bitCount);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 16; ++x) {
                // With -negate the picture itself changes, not just its palette, so the expected
                // ink flips as well.
                const int dark = v.negated ? 1 - ink[y][x] : ink[y][x];
                // In 1-bit pages dark is a set bit, while in 24-bit pages dark is 0 and the first
                // channel of pixel x is at byte 3 * x.
                if (v.bitCount == 1)
                    ASSERT_EQ(GetBit(image.get(), x, y), dark) << x << "," << y;
                else
                    ASSERT_EQ(ImgGetRow(image.get(), y)[3 * x], dark ? 0 : 255) << x << "," << y;
            }
        }
    }

    // An 8-bit picture with a short grey palette (20 greys): the bytes are the palette indices as
    // stored (entry 0 is darker than entry 1).
    const QString pgm = Path("grey.pgm");
    // Twenty different greys in steps of 12, from 0 to 228, so that convert writes a palette
    // shorter than 256 entries.
    test::WriteWholeFile(
        pgm, "P2\n4 5\n255\n0 12 24 36\n48 60 72 84\n96 108 120 132\n144 156 168 180\n192 204 216 228\n");
    const QString grey = Path("grey.bmp");
    ASSERT_EQ(test::RunTool(convert, { pgm, "-type", "Palette", "-compress", "None", "BMP3:" + grey }), 0);
    const QByteArray bytes = test::ReadWholeFile(grey);
    // Byte 28 holds the bit count. Without this check a change in convert's choice of depth would
    // make the comparison below meaningless.
    ASSERT_EQ(BYTE(bytes[28]), 8);
    const int offBits = int(BmpTestU32(bytes, 10));
    ImagePtr image = Load(grey);
    ASSERT_TRUE(image);
    EXPECT_EQ(ImgGetType(image.get()), IMG_TYPE_GRAY);
    // Rows are stored bottom first, and four pixels need no padding, so row y starts at offBits +
    // (4 - y) * 4: the top row is 16 bytes in.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ImgGetRow(image.get(), y)[x], BYTE(bytes[offBits + (4 - y) * 4 + x]));
    }
}

TEST(BmpStreams, WriteThenReadInMemory)
{
    ImagePtr image = MakeImage(IMG_TYPE_GRAY, 5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            ImgGetRow(image.get(), y)[x] = BYTE(40 * y + x);
    }
    CImgMemoryStream out;
    ASSERT_EQ(SaveBmpToStream(out, image.get()), IMG_OK);
    // The headers take 54 bytes, the 256 palette entries 1024, and each 5-byte row is padded to 8,
    // so 54 + 1024 + 24 = 1102.
    EXPECT_EQ(out.Size(), 54 + 1024 + 8 * 3);
    // This stream borrows the buffer of out, which must stay alive and unwritten while it is read.
    CImgMemoryStream in(out.Data(), std::size_t(out.Size()));
    int kind = 0;
    ImagePtr back(LoadBmpImageFromStream(in, &kind, 0));
    ASSERT_TRUE(back);
    EXPECT_TRUE(test::SamePixels(back.get(), image.get()));
}

} // namespace
} // namespace qm
