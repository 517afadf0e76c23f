/*
 * Exercises loading, saving and measuring of TIFF files, with libtiff and outside programs as the
 * independent side. Fixtures are written with libtiff or tiffcp and loaded through the library,
 * and saved files are read back by the library, libtiff or tiffinfo. The tests write into a
 * temporary folder that is new for each test. Expected results are literal bytes or the source
 * image itself. The later tests use files that are little more than headers to check measuring,
 * then follow the page limit, the progress callback and the ownership of a page taken from a list.
 */
#include "imaging/tifffile.h"

#include "imaging/imageops.h"

#include "imagingtestutil.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstring>

namespace qm {
namespace {

using test::GetBit;
using test::ImageListPtr;
using test::ImagePtr;
using test::MakeImage;
using test::RandomBilevel;
using test::RandomGrey;
using test::SamePixels;
using test::Utf8;

// One directory of a fixture file, written with libtiff directly.
struct TiffFixturePage
{
    // The defaults describe an 8 × 2 page of 1 bit, one byte per row, so two bytes of data
    // complete it.
    int width = 8;
    int height = 2;
    int bits = 1;
    int samples = 1;
    int photometric = PHOTOMETRIC_MINISWHITE; // -1: no tag
    int orientation = 0; // 0: no tag
    int planar = PLANARCONFIG_CONTIG;
    float xResolution = 0; // 0: no tags
    float yResolution = 0;
    int unit = 0; // 0: no tag
    int compression = COMPRESSION_NONE;
    std::vector<std::uint8_t> data; // scanlines in file order (sample by sample when separate)
    std::vector<std::uint16_t> colormap; // red, green and blue tables one after the other
};

// The data of each page must hold scanline × height bytes, times the samples when the planes are
// separate; the copy below does not check it. A failed write turns the result false and skips the
// writes after it, but the file is still closed.
bool WriteTiffFixture(const QString& path, const std::vector<TiffFixturePage>& pages)
{
    TIFF* pTiff = TIFFOpen(Utf8(path).c_str(), "w");
    if (!pTiff)
        return false;
    bool ok = true;
    for (const TiffFixturePage& page : pages) {
        // TIFFSetField is variadic and reads each value by the type its tag has, so the casts must
        // match: 32 bits for the sizes and rows per strip, 16 bits for the others.
        TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(page.width));
        TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, std::uint32_t(page.height));
        TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(page.bits));
        TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(page.samples));
        TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, std::uint16_t(page.planar));
        TIFFSetField(pTiff, TIFFTAG_COMPRESSION, std::uint16_t(page.compression));
        // As many rows per strip as the page has gives a single strip, or one per plane when the
        // samples are separate.
        TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(page.height));
        if (page.photometric >= 0)
            TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(page.photometric));
        if (page.orientation)
            TIFFSetField(pTiff, TIFFTAG_ORIENTATION, std::uint16_t(page.orientation));
        // The vertical resolution is written only together with a positive horizontal one.
        if (page.xResolution > 0) {
            TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, page.xResolution);
            TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, page.yResolution);
        }
        if (page.unit)
            TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, std::uint16_t(page.unit));
        if (!page.colormap.empty()) {
            // 768 values give n = 256, so the green table starts at 256 and the blue one at 512.
            const std::size_t n = page.colormap.size() / 3;
            TIFFSetField(pTiff, TIFFTAG_COLORMAP, page.colormap.data(), page.colormap.data() + n,
                page.colormap.data() + 2 * n);
        }
        // libtiff works this out from the width, bits, samples and planar tags, so it must come
        // after them. With separate planes it is the length of one plane's row.
        const std::size_t scanline = std::size_t(TIFFScanlineSize64(pTiff));
        const int planes = page.planar == PLANARCONFIG_SEPARATE ? page.samples : 1;
        std::vector<std::uint8_t> row(scanline);
        for (int s = 0; s < planes; ++s) {
            for (int y = 0; y < page.height; ++y) {
                // For two pixels in three planes of one row, the scanline is 2 bytes and plane 1
                // starts at (1 × 1 + 0) × 2 = 2.
                const std::size_t at
                    = (std::size_t(s) * std::size_t(page.height) + std::size_t(y)) * scanline;
                // TIFFWriteScanline takes a buffer that is not const and may change it, so it gets
                // a copy rather than the fixture's own data.
                std::memcpy(row.data(), page.data.data() + at, scanline);
                ok = ok && TIFFWriteScanline(pTiff, row.data(), std::uint32_t(y), std::uint16_t(s)) >= 0;
            }
        }
        // Finishes this page's directory; the tags set in the next pass belong to a new one.
        ok = ok && TIFFWriteDirectory(pTiff);
    }
    TIFFClose(pTiff);
    return ok;
}

// The packed 1-bit scanlines of an image, top row first.
std::vector<std::uint8_t> BilevelScanlines(const TImage* pImage)
{
    // Only bytes that hold pixels are taken, not the row padding: width 61 gives 68 / 8 = 8, which
    // is also libtiff's scanline length for the page.
    const std::size_t bytes = std::size_t(ImgGetWidth(pImage) + 7) / 8;
    std::vector<std::uint8_t> data;
    for (int y = 0; y < ImgGetHeight(pImage); ++y)
        data.insert(data.end(), ImgGetRow(pImage, y), ImgGetRow(pImage, y) + bytes);
    return data;
}

// GoogleTest builds a new object for each test, so file names may repeat between tests. The folder
// is removed with the object.
class TiffFiles : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }

    ImageListPtr LoadFile(const QString& path, int* pKind = nullptr)
    {
        // The caller's value is always replaced, with -1 if the load sets no kind. A test of
        // whether the load leaves the kind alone has to call ImgLoadFile directly.
        int kind = -1;
        ImageListPtr list(ImgLoadFile(Utf8(path).c_str(), &kind));
        if (pKind)
            *pKind = kind;
        return list;
    }

    QTemporaryDir m_dir;
};

TEST_F(TiffFiles, ThreePageGroupFourFileMadeByTiffcpLoadsAsThreeBilevelPages)
{
    const QString tiffcp = test::FindTool("tiffcp");
    if (tiffcp.isEmpty())
        GTEST_SKIP() << "tiffcp is not installed";
    std::vector<ImagePtr> sources;
    std::vector<TiffFixturePage> pages;
    for (int i = 0; i < 3; ++i) {
        // The widths 61, 62 and 63 all leave spare bits in the last byte, and the differing widths
        // and seeds would show pages that were mixed up or given another page's size.
        sources.push_back(RandomBilevel(61 + i, 23, unsigned(100 + i), 0.2));
        TiffFixturePage page;
        page.width = 61 + i;
        page.height = 23;
        page.data = BilevelScanlines(sources.back().get());
        pages.push_back(page);
    }
    const QString plain = Path("plain.tif");
    const QString g4 = Path("g4.tif");
    ASSERT_TRUE(WriteTiffFixture(plain, pages));
    // tiffcp does the Group 4 encoding, so the decoder is tested on data that the library did not
    // write itself.
    ASSERT_EQ(test::RunTool(tiffcp, { "-c", "g4", plain, g4 }), 0);

    int kind = 0;
    ImageListPtr list = LoadFile(g4, &kind);
    ASSERT_TRUE(list);
    EXPECT_EQ(kind, COMPRESSION_CCITTFAX4);
    ASSERT_EQ(ImgListCount(list.get()), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ImgGetType(ImgListGet(list.get(), i)), IMG_TYPE_BILEVEL);
        EXPECT_TRUE(SamePixels(ImgListGet(list.get(), i), sources[std::size_t(i)].get())) << i;
        // The fixture pages carry no resolution tags, and 200 is what such a page reports.
        EXPECT_EQ(ImgGetDpiX(ImgListGet(list.get(), i)), 200);
    }
    ImageListPtr bilevel(ImgLoadTiffBilevel(Utf8(g4).c_str(), 0));
    ASSERT_EQ(ImgListCount(bilevel.get()), 3);
}

TEST_F(TiffFiles, SavedGroupFourFileCarriesTheSpecifiedTags)
{
    ImageListPtr list(ImgListNew());
    for (int i = 0; i < 2; ++i) {
        // The heights 40 and 41 tell the two pages apart in the rows per strip checked below.
        TImage* pPage = RandomBilevel(300, 40 + i, unsigned(i), 0.1).release();
        ImgSetDpiX(pPage, 300);
        ImgSetDpiY(pPage, 300);
        AddImage(list.get(), pPage);
        // std::free gives back only the record's own block, not the pixels it points to. ImgFree
        // is not used here, and the list is saved afterwards.
        std::free(pPage);
    }
    const QString path = Path("saved.tif");
    ASSERT_EQ(ImgSavePages(Utf8(path).c_str(), list.get(), IMG_KIND_TIFF_G4), IMG_OK);

    // Read back with libtiff itself: the tags, in both directories.
    TIFF* pTiff = TIFFOpen(Utf8(path).c_str(), "r");
    ASSERT_TRUE(pTiff);
    // TIFFOpen stands at the first directory, so the tags read here are those of the first page.
    // The counts of 2 in the tiffinfo output cover both.
    EXPECT_EQ(TIFFNumberOfDirectories(pTiff), 2);
    std::uint16_t value16 = 0;
    // TIFFGetField gives no default for these tags, so a false result means that the tag is absent
    // from the directory.
    EXPECT_FALSE(TIFFGetField(pTiff, TIFFTAG_RESOLUTIONUNIT, &value16));
    EXPECT_FALSE(TIFFGetField(pTiff, TIFFTAG_ORIENTATION, &value16));
    EXPECT_EQ(TIFFNumberOfStrips(pTiff), 1u);
    float resolution = 0;
    ASSERT_TRUE(TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &resolution));
    EXPECT_EQ(resolution, 300.0f);
    TIFFClose(pTiff);

    // And with tiffinfo, an outside reader.
    const QString tiffinfo = test::FindTool("tiffinfo");
    // The libtiff checks above have already run by now, so a machine without tiffinfo loses only
    // the rest.
    if (tiffinfo.isEmpty())
        GTEST_SKIP() << "tiffinfo is not installed";
    QByteArray output;
    ASSERT_EQ(test::RunTool(tiffinfo, { "-s", path }, &output), 0);
    const QString info = QString::fromUtf8(output);
    EXPECT_EQ(info.count("TIFF Directory at offset"), 2) << info.toStdString();
    EXPECT_EQ(info.count("Software: LUMEK"), 2);
    EXPECT_EQ(info.count("Compression Scheme: CCITT Group 4"), 2);
    EXPECT_EQ(info.count("Photometric Interpretation: min-is-white"), 2);
    // One line per page height: together with the "1 Strips:" count it shows that each page is a
    // single strip of its full height.
    EXPECT_TRUE(info.contains("Rows/Strip: 40"));
    EXPECT_TRUE(info.contains("Rows/Strip: 41"));
    EXPECT_EQ(info.count("1 Strips:"), 2);
    const QRegularExpressionMatch date
        = QRegularExpression(R"(DateTime: (\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2}))").match(info);
    ASSERT_TRUE(date.hasMatch()) << info.toStdString();
    // The month is written from 01 to 12, so a month counted from zero would fail here.
    EXPECT_EQ(date.captured(2).toInt(), QDate::currentDate().month());
    EXPECT_EQ(date.captured(2).size(), 2);
}

TEST_F(TiffFiles, PagesRoundTripInEveryCompression)
{
    ImagePtr bilevel = RandomBilevel(77, 31, 5, 0.3);
    ImagePtr grey = RandomGrey(45, 19, 6);
    // Different values for the two directions, so that a swap of them shows.
    ImgSetDpiX(grey.get(), 600);
    ImgSetDpiY(grey.get(), 150);
    // Each compression is asked for twice, once by its TIFF tag number and once by the library's
    // own kind. Kinds 1 and 40 are both uncompressed.
    for (int kind : { 1, 40, 5, int(IMG_KIND_TIFF_LZW), 32773, int(IMG_KIND_TIFF_PACKBITS) }) {
        SCOPED_TRACE(kind);
        TImage* pages[2] = { bilevel.get(), grey.get() };
        const QString path = Path("round.tif");
        ASSERT_EQ(ImgSavePageArray(Utf8(path).c_str(), pages, 2, kind), IMG_OK);
        int loadedKind = 0;
        ImageListPtr list = LoadFile(path, &loadedKind);
        ASSERT_EQ(ImgListCount(list.get()), 2);
        // A load reports the tag number found in the file, so the library's own kinds come back as
        // 1, 5 and 32773, while the tag numbers come back unchanged.
        EXPECT_EQ(loadedKind,
            kind == 40                           ? 1
                : kind == IMG_KIND_TIFF_LZW      ? 5
                : kind == IMG_KIND_TIFF_PACKBITS ? 32773
                                                 : kind);
        EXPECT_TRUE(SamePixels(ImgListGet(list.get(), 0), bilevel.get()));
        EXPECT_TRUE(SamePixels(ImgListGet(list.get(), 1), grey.get()));
        EXPECT_EQ(ImgGetDpiX(ImgListGet(list.get(), 1)), 600);
        EXPECT_EQ(ImgGetDpiY(ImgListGet(list.get(), 1)), 150);
    }
    // With no name and no pages, the call must be refused before it uses either pointer.
    EXPECT_EQ(ImgSavePageArray(nullptr, nullptr, 0, 4), IMG_UNSUPPORTED);
}

TEST_F(TiffFiles, PhotometricOrientationAndResolutionTagsAreRead)
{
    // The two rows differ from each other and neither is its own mirror image, so a flip in either
    // direction changes the expected bytes.
    const std::vector<std::uint8_t> rows = { 0xF0, 0x01 }; // 8 × 2, file order
    struct Case
    {
        const char* name;
        int photometric;
        int orientation;
        float x;
        float y;
        int unit;
        BYTE top;
        BYTE bottom;
        int dpiX;
        int dpiY;
    };
    // In a loaded bilevel page a set bit is ink, so min-is-black pages come out inverted: 0xF0
    // becomes 0x0F and 0x01 becomes 0xFE. Without the photometric tag the bits stay as
    // min-is-white. Resolutions per centimetre are converted, 300 × 2.54 = 762; without a unit tag
    // they count as per inch, and without any resolution tags the page gets 200.
    const Case cases[] = {
        { "min-is-white", PHOTOMETRIC_MINISWHITE, 0, 0, 0, 0, 0xF0, 0x01, 200, 200 },
        { "min-is-black", PHOTOMETRIC_MINISBLACK, 0, 0, 0, 0, 0x0F, 0xFE, 200, 200 },
        { "no photometric", -1, 0, 0, 0, 0, 0xF0, 0x01, 200, 200 },
        { "bottom-left", PHOTOMETRIC_MINISWHITE, ORIENTATION_BOTLEFT, 0, 0, 0, 0x01, 0xF0, 200, 200 },
        { "bottom-right read as top-left", PHOTOMETRIC_MINISWHITE, ORIENTATION_BOTRIGHT, 0, 0, 0, 0xF0, 0x01,
            200, 200 },
        { "per centimetre", PHOTOMETRIC_MINISWHITE, 0, 300, 300, RESUNIT_CENTIMETER, 0xF0, 0x01, 762, 762 },
        { "per inch", PHOTOMETRIC_MINISWHITE, 0, 300, 150, RESUNIT_INCH, 0xF0, 0x01, 300, 150 },
        { "no tag for the unit", PHOTOMETRIC_MINISWHITE, 0, 240, 240, 0, 0xF0, 0x01, 240, 240 },
        // No absolute unit: vertical = width / 4 = 2, horizontal = 2 × 3 / 1.
        { "no absolute unit", PHOTOMETRIC_MINISWHITE, 0, 3, 1, RESUNIT_NONE, 0xF0, 0x01, 6, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffFixturePage page;
        page.photometric = c.photometric;
        page.orientation = c.orientation;
        page.xResolution = c.x;
        page.yResolution = c.y;
        page.unit = c.unit;
        page.data = rows;
        const QString path = Path("tags.tif");
        ASSERT_TRUE(WriteTiffFixture(path, { page }));
        ImageListPtr list = LoadFile(path);
        ASSERT_TRUE(list);
        const TImage* pImage = ImgListGet(list.get(), 0);
        // The first byte of each row is the whole row, as the page is 8 pixels wide.
        EXPECT_EQ(ImgGetRow(pImage, 0)[0], c.top);
        EXPECT_EQ(ImgGetRow(pImage, 1)[0], c.bottom);
        EXPECT_EQ(ImgGetDpiX(pImage), c.dpiX);
        EXPECT_EQ(ImgGetDpiY(pImage), c.dpiY);
    }
}

TEST_F(TiffFiles, GreyAndPalettePagesLoadInTheColoursTheirTagsGive)
{
    // A colour map of 2 or 256 entries whose first two colours are the ones given (16-bit values)
    // and whose entry i is otherwise the grey i.
    auto colormap = [](int entries, std::uint16_t first, std::uint16_t second) {
        // Three tables in a row, so entry i of a plane is at plane × entries + i. The factor 257
        // spreads 8 bits over 16: 255 × 257 = 65535.
        std::vector<std::uint16_t> map(3 * std::size_t(entries));
        for (int plane = 0; plane < 3; ++plane)
            for (int i = 0; i < entries; ++i)
                map[std::size_t(plane * entries + i)] = std::uint16_t(i * 257);
        for (int plane = 0; plane < 3; ++plane) {
            map[std::size_t(plane * entries)] = first;
            map[std::size_t(plane * entries + 1)] = second;
        }
        return map;
    };
    TiffFixturePage grey;
    grey.width = 4;
    grey.height = 1;
    grey.bits = 8;
    grey.data = { 0, 1, 100, 255 };
    TiffFixturePage palette8 = grey;
    palette8.photometric = PHOTOMETRIC_PALETTE;
    // Entry 0 starts as white and entry 1 is black. The other entries are greys, so pixel 100
    // loads as 100.
    palette8.colormap = colormap(256, 65535, 0);
    // A red first colour reads as the grey of its three components.
    palette8.colormap[0] = 65535;
    // Indexes 256 and 512 are entry 0 of the green and blue tables. With only red left, the grey
    // is (255 + 0 + 0) / 3 = 85.
    palette8.colormap[256] = 0;
    palette8.colormap[512] = 0;
    TiffFixturePage palette1;
    palette1.photometric = PHOTOMETRIC_PALETTE;
    palette1.data = { 0xF0, 0x01 };
    struct Case
    {
        const char* name;
        TiffFixturePage page;
        int photometric;
        std::vector<std::uint16_t> colormap;
        std::vector<std::uint8_t> top;
    };
    // Min-is-white grey is inverted, 100 becoming 255 - 100 = 155. An 8-bit page without the tag
    // loads as stored, like min-is-black, whereas a 1-bit page without it reads as min-is-white.
    // In a 1-bit palette the darker colour becomes the set bit, so with black first 0xF0 turns
    // into 0x0F.
    const Case cases[] = {
        { "grey min-is-black", grey, PHOTOMETRIC_MINISBLACK, {}, { 0, 1, 100, 255 } },
        { "grey min-is-white", grey, PHOTOMETRIC_MINISWHITE, {}, { 255, 254, 155, 0 } },
        { "grey without the tag", grey, -1, {}, { 0, 1, 100, 255 } },
        { "grey palette", palette8, PHOTOMETRIC_PALETTE, palette8.colormap, { 85, 0, 100, 255 } },
        { "1-bit palette, white first", palette1, PHOTOMETRIC_PALETTE, colormap(2, 65535, 0), { 0xF0 } },
        { "1-bit palette, black first", palette1, PHOTOMETRIC_PALETTE, colormap(2, 0, 65535), { 0x0F } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffFixturePage page = c.page;
        page.photometric = c.photometric;
        // The case's own map replaces the one in the page, so the grey cases, whose map is empty,
        // write no colour map tag.
        page.colormap = c.colormap;
        const QString path = Path("colours.tif");
        ASSERT_TRUE(WriteTiffFixture(path, { page }));
        ImageListPtr list = LoadFile(path);
        ASSERT_TRUE(list);
        const TImage* pImage = ImgListGet(list.get(), 0);
        EXPECT_EQ(
            std::vector<std::uint8_t>(ImgGetRow(pImage, 0), ImgGetRow(pImage, 0) + c.top.size()), c.top);
    }

    // A palette page without its colour map is refused.
    TiffFixturePage broken = palette1;
    const QString path = Path("nomap.tif");
    ASSERT_TRUE(WriteTiffFixture(path, { broken }));
    EXPECT_FALSE(LoadFile(path));

    // ImageMagick writes a picture of two colours as a 1-bit palette page, here red ink (its
    // first colour) on white: the ink loads as set bits.
    const QString convert = test::FindTool("convert");
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString drawn = Path("drawn.tif");
    // The rectangle includes both of its corners, so columns 0 to 15 are red. That is two full
    // bytes of ink, and the third byte is white.
    ASSERT_EQ(test::RunTool(convert,
                  { "-size", "64x32", "xc:white", "-fill", "red", "-draw", "rectangle 0,0 15,31", "-alpha",
                      "off", "-type", "Palette", "-compress", "None", drawn }),
        0);
    ImageListPtr drawnList = LoadFile(drawn);
    ASSERT_TRUE(drawnList);
    const TImage* pDrawn = ImgListGet(drawnList.get(), 0);
    ASSERT_EQ(ImgGetType(pDrawn), IMG_TYPE_BILEVEL);
    // The first and last rows show that the ink runs the full height.
    for (int y : { 0, 31 }) {
        EXPECT_EQ(ImgGetRow(pDrawn, y)[0], 0xFF);
        EXPECT_EQ(ImgGetRow(pDrawn, y)[1], 0xFF);
        EXPECT_EQ(ImgGetRow(pDrawn, y)[2], 0x00);
    }
}

TEST_F(TiffFiles, PixelLayoutsGiveTheirTypesAndUnsupportedOnesAreRefused)
{
    TiffFixturePage rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.bits = 8;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.data = { 1, 2, 3, 4, 5, 6 };
    // The same picture as rgb, stored plane by plane; it must load as the same interleaved row.
    TiffFixturePage separate = rgb;
    separate.planar = PLANARCONFIG_SEPARATE;
    separate.data = { 1, 4, 2, 5, 3, 6 }; // plane by plane
    TiffFixturePage rgba = rgb;
    rgba.samples = 4;
    rgba.data = { 1, 2, 3, 4, 5, 6, 7, 8 };
    TiffFixturePage greyAlpha = rgb;
    greyAlpha.samples = 2;
    greyAlpha.photometric = PHOTOMETRIC_MINISBLACK;
    greyAlpha.data = { 9, 8, 7, 6 };
    struct Case
    {
        const char* name;
        TiffFixturePage page;
        int type;
        std::vector<std::uint8_t> row;
    };
    // The samples are expected in file order, red first, with no swap to blue first. The fourth
    // sample of rgba and the second of grey and alpha are kept.
    const Case cases[] = {
        { "rgb", rgb, IMG_TYPE_RGB24, { 1, 2, 3, 4, 5, 6 } },
        { "rgb planes", separate, IMG_TYPE_RGB24, { 1, 2, 3, 4, 5, 6 } },
        { "rgba", rgba, IMG_TYPE_RGB32, { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "grey and alpha", greyAlpha, IMG_TYPE_16BIT, { 9, 8, 7, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("layout.tif");
        ASSERT_TRUE(WriteTiffFixture(path, { c.page }));
        ImageListPtr list = LoadFile(path);
        ASSERT_TRUE(list);
        const TImage* pImage = ImgListGet(list.get(), 0);
        EXPECT_EQ(ImgGetType(pImage), c.type);
        EXPECT_EQ(std::memcmp(ImgGetRow(pImage, 0), c.row.data(), c.row.size()), 0);
        // Reduced to 1 bit through grey.
        ImageListPtr bilevel(ImgLoadTiffBilevel(Utf8(path).c_str(), 0));
        ASSERT_TRUE(bilevel);
        EXPECT_EQ(ImgGetType(ImgListGet(bilevel.get(), 0)), IMG_TYPE_BILEVEL);
    }

    TiffFixturePage deep;
    deep.width = 2;
    deep.height = 1;
    deep.bits = 16;
    deep.photometric = PHOTOMETRIC_MINISBLACK;
    deep.data = { 1, 2, 3, 4 };
    TiffFixturePage ok;
    ok.data = { 0, 0 };
    const QString path = Path("deep.tif");
    // The readable page comes first, so the refusal must come from the second one.
    ASSERT_TRUE(WriteTiffFixture(path, { ok, deep }));
    int kind = 77;
    // One unsupported page fails the whole load, not just that page. The kind is still reported,
    // here the first page's COMPRESSION_NONE.
    EXPECT_FALSE(LoadFile(path, &kind));
    EXPECT_EQ(kind, COMPRESSION_NONE);
    TTiffFile* pFile = OpenTiffRead(Utf8(path).c_str());
    ASSERT_TRUE(pFile);
    // An opened file already stands on its first page, so one step leads to the 16-bit page. The
    // step returns 1 when there is a further page and 0 after the last.
    ASSERT_EQ(NextTIFFImage(pFile), 1);
    // Cleared first, so the null header afterwards shows that the refused read left no header in
    // the record.
    TImage image {};
    EXPECT_EQ(ReadTiffImage(pFile, &image), IMG_UNSUPPORTED);
    EXPECT_EQ(image.pHeader, nullptr);
    EXPECT_EQ(NextTIFFImage(pFile), 0);
    CloseTiff(pFile);

    kind = 77;
    // Called directly because LoadFile would overwrite the 77. A file that cannot be opened leaves
    // the caller's kind as it was.
    EXPECT_EQ(ImgLoadFile(Utf8(Path("missing.tif")).c_str(), &kind), nullptr);
    EXPECT_EQ(kind, 77);
}

int g_tiffAskedThresholds = 0;
// Stands in for the user's answer: counts the question and picks threshold 0. The counter is
// global because the hook is a plain function pointer and can carry no state.
int TiffTestAnswerZero(int)
{
    ++g_tiffAskedThresholds;
    return 0;
}

TEST_F(TiffFiles, GreyPagesAreReducedWithTheThresholdHookWhenAsked)
{
    // The upper two rows are dark (10) and the lower two light (240), so one pixel from each half
    // shows which side became ink.
    ImagePtr dark = MakeImage(IMG_TYPE_GRAY, 16, 4);
    for (int y = 0; y < 4; ++y)
        std::memset(ImgGetRow(dark.get(), y), y < 2 ? 10 : 240, 16);
    ImagePtr bilevel = RandomBilevel(16, 4, 9);
    // The grey page is saved twice with a bilevel page between, so a question asked per file would
    // count 1 and one asked for every page would count 3.
    TImage* pages[3] = { dark.get(), bilevel.get(), dark.get() };
    const QString path = Path("grey.tif");
    ASSERT_EQ(ImgSavePageArray(Utf8(path).c_str(), pages, 3, IMG_KIND_TIFF_LZW), IMG_OK);

    // Without asking, the automatic threshold: the dark half is ink.
    int kind = 0;
    ImageListPtr automatic(ImgLoadFileBilevel(Utf8(path).c_str(), 0, &kind));
    ASSERT_EQ(ImgListCount(automatic.get()), 3);
    EXPECT_EQ(kind, COMPRESSION_LZW);
    EXPECT_EQ(GetBit(ImgListGet(automatic.get(), 0), 3, 0), 1);
    EXPECT_EQ(GetBit(ImgListGet(automatic.get(), 0), 3, 3), 0);
    // A page that already has 1 bit passes through unchanged.
    EXPECT_TRUE(SamePixels(ImgListGet(automatic.get(), 1), bilevel.get()));

    g_tiffAskedThresholds = 0;
    ImgSetAskThreshold(&TiffTestAnswerZero);
    // The hook is installed but the argument is 0, so it must not be called.
    ImageListPtr silent(ImgLoadFileBilevel(Utf8(path).c_str(), 0, &kind));
    EXPECT_EQ(g_tiffAskedThresholds, 0);
    ImageListPtr asked(ImgLoadFileBilevel(Utf8(path).c_str(), 1, &kind));
    // The hook is global to the library, so it is taken out before the checks: a failing ASSERT
    // leaves the test at once, and the hook would then stay in place for later tests.
    ImgSetAskThreshold(nullptr);
    EXPECT_EQ(g_tiffAskedThresholds, 2); // once per grey page
    ASSERT_EQ(ImgListCount(asked.get()), 3);
    EXPECT_EQ(GetBit(ImgListGet(asked.get(), 0), 3, 0), 0); // threshold 0: nothing is ink
}

TEST_F(TiffFiles, SaveResultsAreTruthful)
{
    ImagePtr rgb = MakeImage(IMG_TYPE_RGB24, 4, 4);
    const QString path = Path("refused.tif");
    // Group 4 holds 1-bit pages only. The refusal must not leave a file behind.
    EXPECT_EQ(ImgSaveImage(Utf8(path).c_str(), rgb.get(), 4), IMG_UNSUPPORTED);
    EXPECT_FALSE(QFile::exists(path));

    // The folder "none" does not exist, so nothing can be created there.
    EXPECT_EQ(
        ImgSaveImage(Utf8(Path("none/x.tif")).c_str(), RandomBilevel(8, 8, 1).get(), 4), IMG_CANNOT_WRITE);
    ImageListPtr one(ImgListNew());
    TImage* pPage = ImgNewBlank(8, 8);
    AddImage(one.get(), pPage);
    std::free(pPage);
    // For the same unwritable path, ImgSavePages gives the general IMG_ERROR with kind 4 but
    // IMG_CANNOT_WRITE with kind 5, while ImgSaveImage above gives IMG_CANNOT_WRITE with kind 4.
    EXPECT_EQ(ImgSavePages(Utf8(Path("none/x.tif")).c_str(), one.get(), 4), IMG_ERROR);
    EXPECT_EQ(ImgSavePages(Utf8(Path("none/x.tif")).c_str(), one.get(), 5), IMG_CANNOT_WRITE);
    EXPECT_EQ(ImgSavePages(Utf8(Path("x.tif")).c_str(), one.get(), 7), IMG_UNSUPPORTED);
    ImageListPtr empty(ImgListNew());
    EXPECT_NE(ImgSavePages(Utf8(Path("x.tif")).c_str(), empty.get(), 4), IMG_OK);

    // Group 4 cannot take a grey page: the save fails as a whole and the old file stays.
    const QString target = Path("target.tif");
    ASSERT_TRUE(test::WriteWholeFile(target, "old content"));
    ImagePtr grey = RandomGrey(8, 8, 3);
    // The bilevel page is one that Group 4 can take, so the failure comes from the second page.
    // That first page is released from its smart pointer and has to be freed by hand below; the
    // grey one keeps its owner.
    TImage* pages[2] = { RandomBilevel(8, 8, 2).release(), grey.get() };
    EXPECT_NE(ImgSavePageArray(Utf8(target).c_str(), pages, 2, IMG_KIND_TIFF_G4), IMG_OK);
    ImgFree(pages[0]);
    EXPECT_EQ(test::ReadWholeFile(target), QByteArray("old content"));
    EXPECT_NE(ImgSaveImage(Utf8(target).c_str(), grey.get(), 4), IMG_OK);
    EXPECT_EQ(test::ReadWholeFile(target), QByteArray("old content"));
    // Kind 40 writes the grey page uncompressed.
    EXPECT_EQ(ImgSaveImage(Utf8(target).c_str(), grey.get(), IMG_KIND_TIFF_NONE), IMG_OK);
    int kind = 0;
    ImageListPtr back = LoadFile(target, &kind);
    EXPECT_EQ(kind, COMPRESSION_NONE);
    EXPECT_TRUE(SamePixels(ImgListGet(back.get(), 0), grey.get()));

    // Kind 1024 writes a BMP of the first page.
    const QString bmp = Path("pages.bmp");
    ImgListGet(one.get(), 0);
    EXPECT_EQ(ImgSavePages(Utf8(bmp).c_str(), one.get(), IMG_KIND_BMP), IMG_OK);
    ImageListPtr fromBmp = LoadFile(bmp, &kind);
    // For a BMP the reported kind is the library's own number, not a TIFF compression.
    EXPECT_EQ(kind, IMG_KIND_BMP);
    EXPECT_EQ(ImgListCount(fromBmp.get()), 1);
}

TEST_F(TiffFiles, SoftwareNameAndFileModes)
{
    // 300 characters, of which the file is expected to keep the first 256.
    std::string longName(300, 'n');
    SetSoftwareName(longName.c_str());
    TTiffFile* pFile = OpenTiffWrite(Utf8(Path("w.tif")).c_str());
    ASSERT_TRUE(pFile);
    // Stepping to a next page is for reading; on a file opened for writing it is refused, and a
    // page can still be written afterwards.
    EXPECT_EQ(NextTIFFImage(pFile), IMG_UNSUPPORTED);
    ImagePtr page = RandomBilevel(8, 8, 4);
    ASSERT_EQ(WriteTiffPage(pFile, page.get(), COMPRESSION_PACKBITS), IMG_OK);
    ASSERT_EQ(CloseTiff(pFile), IMG_OK);
    TIFF* pTiff = TIFFOpen(Utf8(Path("w.tif")).c_str(), "r");
    ASSERT_TRUE(pTiff);
    char* pSoftware = nullptr;
    ASSERT_TRUE(TIFFGetField(pTiff, TIFFTAG_SOFTWARE, &pSoftware));
    // The text belongs to libtiff and goes away with TIFFClose, so it is compared before the file
    // is closed.
    EXPECT_EQ(std::string(pSoftware), std::string(256, 'n'));
    TIFFClose(pTiff);

    // Every public save writes "LUMEK".
    ASSERT_EQ(ImgSaveImage(Utf8(Path("w.tif")).c_str(), page.get(), IMG_KIND_TIFF_NONE), IMG_OK);
    pTiff = TIFFOpen(Utf8(Path("w.tif")).c_str(), "r");
    ASSERT_TRUE(TIFFGetField(pTiff, TIFFTAG_SOFTWARE, &pSoftware));
    EXPECT_STREQ(pSoftware, "LUMEK");
    TIFFClose(pTiff);
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// A file whose directories describe grey pages of the given side, each with one strip of a few
// bytes: headers that promise far more than the file holds.
bool WriteHeaderOnlyTiff(const QString& path, int nPages, int nSide, int nBits = 8)
{
    TIFF* pTiff = TIFFOpen(Utf8(path).c_str(), "w");
    if (!pTiff)
        return false;
    bool ok = true;
    const std::uint8_t strip[8] = { 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 };
    for (int i = 0; i < nPages; ++i) {
        TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(nSide));
        TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, std::uint32_t(nSide));
        TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(nBits));
        TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
        TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(pTiff, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_ADOBE_DEFLATE));
        TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(nSide));
        // The raw call stores the bytes as they are, without running the compressor or comparing
        // their number with the page size. The cast is there because libtiff takes a pointer that
        // is not const.
        ok = ok && TIFFWriteRawStrip(pTiff, 0, const_cast<std::uint8_t*>(strip), sizeof strip) >= 0;
        ok = ok && TIFFWriteDirectory(pTiff);
    }
    TIFFClose(pTiff);
    return ok;
}

TEST_F(TiffFiles, FilesAreMeasuredFromTheirHeadersAlone)
{
    const QString huge = Path("huge.tif");
    // Each page promises 32768 × 32768 bytes, or 1 GiB, so a measure that decoded or allocated the
    // pixels would stand out.
    ASSERT_TRUE(WriteHeaderOnlyTiff(huge, 4, 32768));
    const QString fourBit = Path("four-bit.tif");
    ASSERT_TRUE(WriteHeaderOnlyTiff(fourBit, 1, 16, 4));
    const QString twoPages = Path("two.tif");
    ASSERT_TRUE(WriteHeaderOnlyTiff(twoPages, 2, 100));
    const QString cut = Path("cut.tif");
    {
        // The second directory is cut off by the end of the file.
        QFile file(twoPages);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // Both files close at the end of the block, which puts the shortened copy on disk before
        // it is measured.
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() - 40));
    }
    const QString text = Path("words.tif");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("only some words");
    }
    const QString bmp = Path("page.bmp");
    {
        QFile file(bmp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        std::vector<std::uint8_t> palette;
        for (int i = 0; i < 256; ++i)
            palette.insert(palette.end(), { std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0 });
        // At 8 bits a row of 32 pixels is already a multiple of 4 bytes, so 32 × 20 bytes are
        // exactly the padded rows MakeBmp expects.
        file.write(test::MakeBmp(32, 20, 8, palette, std::vector<std::uint8_t>(32 * 20, 200)));
    }
    // 64 bits are needed, as 4 × 32768 × 32768 = 4294967296 does not fit in 32.
    const std::int64_t kSide = 32768;
    // The page limit caps the bytes but not the page count: with a limit of 3 the huge file still
    // has 4 pages, but only 3 GiB. An unsupported page is counted with 0 bytes, and a damaged file
    // keeps what was measured before the break, 1 page of 100 × 100. A BMP is measured by its file
    // size. A missing file and a folder both count as no image.
    const struct
    {
        QString path;
        int nMaxPages;
        int nStatus;
        int nPages;
        std::int64_t nBytes;
    } cases[] = {
        { huge, 128, TImgFileMeasure::kReadable, 4, 4 * kSide * kSide },
        { huge, 3, TImgFileMeasure::kReadable, 4, 3 * kSide * kSide },
        { twoPages, 128, TImgFileMeasure::kReadable, 2, 2 * 100 * 100 },
        { fourBit, 128, TImgFileMeasure::kUnsupported, 1, 0 },
        { cut, 128, TImgFileMeasure::kDamaged, 1, 100 * 100 },
        { text, 128, TImgFileMeasure::kNotImage, 0, 0 },
        { Path("missing.tif"), 128, TImgFileMeasure::kNotImage, 0, 0 },
        { m_dir.path(), 128, TImgFileMeasure::kNotImage, 0, 0 },
        { bmp, 128, TImgFileMeasure::kReadable, 1, QFile(bmp).size() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.nMaxPages));
        const TImgFileMeasure measure = ImgMeasureFile(Utf8(c.path).c_str(), c.nMaxPages);
        EXPECT_EQ(measure.nStatus, c.nStatus);
        EXPECT_EQ(measure.nPages, c.nPages);
        EXPECT_EQ(measure.nPixelBytes, c.nBytes);
    }
}

TEST_F(TiffFiles, PagesLoadOneByOneUpToTheLimitAndStopWhenTold)
{
    std::vector<TiffFixturePage> pages(3);
    for (TiffFixturePage& page : pages)
        page.data.assign(2, 0xA5);
    const QString path = Path("three.tif");
    ASSERT_TRUE(WriteTiffFixture(path, pages));

    std::vector<std::pair<int, int>> reports;
    int kind = 0;
    // The limit of 2 is below the 3 pages of the file, and the callback's total is the number to
    // be loaded, 2, not the number in the file.
    ImageListPtr two(ImgLoadFilePages(Utf8(path).c_str(), &kind, 2, [&](int nDone, int nTotal) {
        reports.emplace_back(nDone, nTotal);
        return true;
    }));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(ImgListCount(two.get()), 2);
    EXPECT_EQ(kind, COMPRESSION_NONE);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>> { { 1, 2 }, { 2, 2 } }));

    int nCalls = 0;
    // The callback answers true on the first call and false on the second, since 2 < 2 fails. A
    // stopped load returns null, not the pages read so far.
    EXPECT_EQ(
        ImgLoadFilePages(Utf8(path).c_str(), &kind, 128, [&](int, int) { return ++nCalls < 2; }), nullptr);
    EXPECT_EQ(nCalls, 2) << "the load goes on after it was stopped";

    // A page taken from the list is the caller's; the list frees only what it still holds.
    ImageListPtr all(ImgLoadFilePages(Utf8(path).c_str(), &kind, 128));
    ASSERT_EQ(ImgListCount(all.get()), 3);
    // Taking a page leaves its place empty: index 1 reads as null afterwards, and the third page
    // does not move down into it.
    ImagePtr taken(ImgListTake(all.get(), 1));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(ImgGetWidth(taken.get()), 8);
    EXPECT_EQ(ImgListGet(all.get(), 1), nullptr);
}

} // namespace
} // namespace qm
