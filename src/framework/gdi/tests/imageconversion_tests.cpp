/*
 * Checks how a QImage becomes a TImage record: which bit value means black, the byte order of
 * colour pixels, the resulting depth and the inputs that are refused. The tests paint a few known
 * pixels, convert with TImageFromQImage and read the rows back through ImgGetRow. Because the
 * conversion turns the caller's image upside down, expected pixels come from a copy taken before
 * the call. A fixture repeats the black and white check on TIFF files made by outside tools, and
 * skips itself where those are absent.
 */
#include "framework/gdi/imageconversion.h"

#include "imaging/imageops.h"
#include "imaging/tifffile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

namespace qm {
namespace {

// Lets a unique_ptr release the record through ImgFree, also when a failed ASSERT leaves the test
// early.
struct ImageRecordDeleter
{
    void operator()(TImage* pImage) const { ImgFree(pImage); }
};
using ImageRecord = std::unique_ptr<TImage, ImageRecordDeleter>;

// Pixels are packed with the leftmost one in the highest bit: x = 12 lies in byte 1 under the mask
// 0x80 >> 4, which is 0x08.
bool RecordBit(const TImage* pImage, int x, int y)
{
    return (ImgGetRow(pImage, y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}

// The width of 13 leaves the second byte of a row partly used, and the two set pixels sit off
// centre so that a flipped result shows. Fill and setPixel work on table indexes here, so the same
// bits change colour with the table.
QImage MonoImage(const QVector<QRgb>& colourTable)
{
    QImage image(13, 5, QImage::Format_Mono);
    image.setColorTable(colourTable);
    image.fill(0);
    image.setPixel(2, 1, 1);
    image.setPixel(12, 4, 1);
    return image;
}

TEST(ImageConversionTest, BlackIsBitOneWhicheverWayTheColourTableRuns)
{
    struct Case
    {
        const char* name;
        QVector<QRgb> colourTable;
        bool bSetIsBlack;
    };
    const Case cases[] = {
        { "black first", { qRgb(0, 0, 0), qRgb(255, 255, 255) }, false },
        { "white first", { qRgb(255, 255, 255), qRgb(0, 0, 0) }, true },
    };
    for (const Case& c : cases) {
        QImage image = MonoImage(c.colourTable);
        // These are 300 and 200 dpi. They differ so that swapped axes would be noticed.
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(7874);
        // This must come before the conversion, which flips the rows of the image it is given.
        const QImage original = image.copy();
        ImageRecord pRecord(TImageFromQImage(image));
        ASSERT_NE(pRecord, nullptr) << c.name;
        EXPECT_EQ(ImgGetType(pRecord.get()), IMG_TYPE_BILEVEL);
        EXPECT_EQ(ImgGetWidth(pRecord.get()), 13);
        EXPECT_EQ(ImgGetHeight(pRecord.get()), 5);
        EXPECT_EQ(ImgGetHeader(pRecord.get())->biXPelsPerMeter, 11811);
        EXPECT_EQ(ImgGetHeader(pRecord.get())->biYPelsPerMeter, 7874);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 13; ++x) {
                const bool bBlack = original.pixel(x, y) == qRgb(0, 0, 0);
                EXPECT_EQ(RecordBit(pRecord.get(), x, y), bBlack) << c.name << " " << x << "," << y;
            }
        }
        // A vertical flip moves the set pixel of row 1 to row 3 of the five rows.
        EXPECT_EQ(image, original.mirrored(false, true)) << "the caller's image ends upside down";
    }
}

TEST(ImageConversionTest, DeepImagesAreCopiedWithoutInversionAndRowsEndAsBlueGreenRed)
{
    QImage grey(3, 2, QImage::Format_Indexed8);
    QVector<QRgb> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.push_back(qRgb(i, i, i));
    // The table has to be in place before setPixel, which rejects an index outside it. With this
    // ramp the index equals the grey level, so an inverted copy would show 245 instead of 10.
    grey.setColorTable(ramp);
    grey.setPixel(0, 0, 10);
    grey.setPixel(2, 1, 200);
    ImageRecord pGrey(TImageFromQImage(grey));
    ASSERT_NE(pGrey, nullptr);
    EXPECT_EQ(ImgGetBitCount(pGrey.get()), 8);
    EXPECT_EQ(ImgGetRow(pGrey.get(), 0)[0], 10);
    EXPECT_EQ(ImgGetRow(pGrey.get(), 1)[2], 200);

    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    rgb.setPixel(1, 0, qRgb(10, 20, 30));
    ImageRecord pRgb(TImageFromQImage(rgb));
    ASSERT_NE(pRgb, nullptr);
    EXPECT_EQ(ImgGetBitCount(pRgb.get()), 24);
    // Three bytes per pixel put x = 1 at byte 3, where blue 30 comes first and red 10 last.
    const BYTE* pTop = ImgGetRow(pRgb.get(), 0);
    EXPECT_EQ(pTop[3], 30);
    EXPECT_EQ(pTop[4], 20);
    EXPECT_EQ(pTop[5], 10);

    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.fill(qRgb(1, 2, 3));
    ImageRecord pArgb(TImageFromQImage(argb));
    ASSERT_NE(pArgb, nullptr);
    EXPECT_EQ(ImgGetBitCount(pArgb.get()), 32);
    EXPECT_EQ(ImgGetRow(pArgb.get(), 0)[0], 3);
    EXPECT_EQ(ImgGetRow(pArgb.get(), 0)[2], 1);

    QImage rgba(1, 1, QImage::Format_RGBA8888);
    rgba.fill(QColor(1, 2, 3));
    ImageRecord pRgba(TImageFromQImage(rgba));
    ASSERT_NE(pRgba, nullptr);
    EXPECT_EQ(ImgGetRow(pRgba.get(), 0)[0], 3) << "byte-ordered formats end as blue first too";
}

TEST(ImageConversionTest, NullImagesAndUnsupportedDepthsGiveNoRecord)
{
    QImage null;
    EXPECT_EQ(TImageFromQImage(null), nullptr);
    QImage deep(2, 2, QImage::Format_RGBA64);
    deep.fill(Qt::red);
    ImageRecord pDeep(TImageFromQImage(deep));
    ASSERT_NE(pDeep, nullptr) << "64-bit pixels are brought down to 32";
    EXPECT_EQ(ImgGetBitCount(pDeep.get()), 32);
    // The record stays with the caller after the refusal, so the test frees it itself.
    TImage* pFilled = ImgNewBlank(2, 2);
    QImage image = MonoImage({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    EXPECT_EQ(CopyQImageToImage(image, pFilled), -1) << "a record that already holds an image";
    ImgFree(pFilled);
    EXPECT_EQ(CopyQImageToImage(image, nullptr), -1);
}

// 1-bit TIFF pages of either photometric interpretation, made with libtiff's tools, read by
// Qt's TIFF plugin.
class ImageConversionTiffTest : public ::testing::Test
{
protected:
    // A missing tool or Qt plugin says nothing about the conversion, so it skips the test instead
    // of failing it.
    void SetUp() override
    {
        m_tiffcp = QStandardPaths::findExecutable("tiffcp");
        m_tiffset = QStandardPaths::findExecutable("tiffset");
        if (m_tiffcp.isEmpty() || m_tiffset.isEmpty())
            GTEST_SKIP() << "tiffcp and tiffset (libtiff-tools) are not installed";
        if (!QImageReader::supportedImageFormats().contains("tiff"))
            GTEST_SKIP() << "Qt reads no TIFF files here (qt5-image-formats-plugins)";
        ASSERT_TRUE(m_dir.isValid());
    }

    // A program that does not start or runs longer than 30 seconds makes waitForFinished answer
    // false. The exit status is looked at before the exit code, which means nothing after a crash.
    static bool Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    QString m_tiffcp;
    QString m_tiffset;
    QTemporaryDir m_dir;
};

TEST_F(ImageConversionTiffTest, MinIsBlackAndMinIsWhitePagesBothGiveBlackAsBitOne)
{
    // A page with a few set bits, written uncompressed, copied by tiffcp and given each
    // photometric interpretation by tiffset: the same bits mean black in one file, white in the
    // other.
    TImage* pPage = ImgNewBlank(20, 30);
    ASSERT_NE(pPage, nullptr);
    // ImgNewBlank takes the height first: the page has 20 rows of 30 pixels. ImgFillRect takes x,
    // y, width and height, so the second block below ends exactly in the bottom right corner.
    ImgFillRect(pPage, 0, 0, 30, 20, 0);
    ImgFillRect(pPage, 3, 2, 5, 4, 1);
    ImgFillRect(pPage, 25, 15, 5, 5, 1);
    const QString written = m_dir.filePath("page.tif");
    ASSERT_EQ(ImgSaveImage(written.toUtf8().constData(), pPage, IMG_KIND_TIFF_NONE), 0);

    struct Case
    {
        const char* name;
        int nPhotometric;
    };
    for (const Case c : { Case { "minisblack", 1 }, Case { "miniswhite", 0 } }) {
        const QString path = m_dir.filePath(QString("%1.tif").arg(c.name));
        // Each case works on its own copy, because tiffset changes the file in place. It rewrites
        // the tag and leaves the bits alone.
        ASSERT_TRUE(Run(m_tiffcp, { "-c", "none", written, path }));
        ASSERT_TRUE(Run(m_tiffset, { "-s", "262", QString::number(c.nPhotometric), path }));
        QImage image(path);
        ASSERT_FALSE(image.isNull()) << c.name;
        ASSERT_EQ(image.depth(), 1) << c.name;
        const QImage original = image.copy();
        ImageRecord pRecord(TImageFromQImage(image));
        ASSERT_NE(pRecord, nullptr) << c.name;
        int black = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                // Judging by the colour Qt shows keeps the check independent of the order in which
                // the plugin fills the colour table.
                const bool bBlack = qGray(original.pixel(x, y)) < 128;
                black += bBlack ? 1 : 0;
                EXPECT_EQ(RecordBit(pRecord.get(), x, y), bBlack) << c.name << " " << x << "," << y;
                const bool bStored = RecordBit(pPage, x, y);
                // With photometric 0 a zero bit is white, so stored ones are black; with 1 it is
                // the other way round. The blocks cover 20 + 25 = 45 pixels, giving 45 black
                // pixels in one file and 555 in the other.
                EXPECT_EQ(bBlack, c.nPhotometric == 0 ? bStored : !bStored) << c.name << " " << x << "," << y;
            }
        }
        EXPECT_GT(black, 0) << c.name;
    }
    ImgFree(pPage);
}

} // namespace
} // namespace qm
