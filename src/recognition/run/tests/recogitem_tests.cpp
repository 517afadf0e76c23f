// The page item's image loading: the 1-bit, grey and text recogniser images of a page of a TIFF or
// BMP file, checked against pages joined by the libtiff tools.
#include "imaging/imagelib.h"
#include "recognition/ocr/tests/ocrrendering.h"
#include "recognition/run/recogitem.h"

#include <leptonica/allheaders.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

using test::RenderPage;

CString PathOf(const QTemporaryDir& folder, const char* name)
{
    return CString(folder.filePath(name).toUtf8().constData());
}

// Whether the 1-bit image-library page and the Leptonica page hold the same ink: the program's
// pages keep the paper as set bits, Leptonica's ink.
bool SamePixels(const TImage* pImage, Pix* pPix)
{
    const int w = ImgGetWidth(pImage);
    const int h = ImgGetHeight(pImage);
    if (w != int(pixGetWidth(pPix)) || h != int(pixGetHeight(pPix)) || ImgGetBitCount(pImage) != 1)
        return false;
    for (int y = 0; y < h; ++y) {
        const BYTE* pRow = ImgGetRow(pImage, y);
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(pPix, x, y, &v);
            if (int((pRow[x >> 3] >> (7 - (x & 7))) & 1) == int(v))
                return false;
        }
    }
    return true;
}

class RecogItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStringList pages;
        for (int i = 0; i < 3; ++i) {
            drawn.push_back(RenderPage(400, 160, { { i == 1 ? "zwei" : "Seite", 20 + 40 * i, 30 } }));
            pages << folder.filePath(QString("p%1.tif").arg(i));
            ASSERT_EQ(pixWrite(pages.back().toUtf8().constData(), drawn.back().Get(), IFF_TIFF_G4), 0);
        }
        ASSERT_EQ(QProcess::execute("tiffcp", pages + QStringList { folder.filePath("three.tif") }), 0);
        ASSERT_TRUE(QFile::copy(folder.filePath("three.tif"), folder.filePath("THREE.TIF")));
        ASSERT_EQ(pixWrite(folder.filePath("page.bmp").toUtf8().constData(), drawn[1].Get(), IFF_BMP), 0);
    }

    QTemporaryDir folder;
    std::vector<QMPix> drawn;
};

TEST_F(RecogItemTest, PagesOfTiffAndBmpFiles)
{
    struct Case
    {
        const char* file;
        int page;
        int drawnPage;
    };
    for (const Case& c :
        { Case { "three.tif", 2, 1 }, Case { "THREE.TIF", 3, 2 }, Case { "page.bmp", 1, 1 } }) {
        SCOPED_TRACE(c.file);
        CRecogItem item(PathOf(folder, c.file), c.page);
        ASSERT_TRUE(item.LoadImages(true));
        EXPECT_EQ(item.m_gearFile.m_pPage, nullptr);
        EXPECT_EQ(ImgGetBitCount(item.m_gearNets.m_pPage), 8);
        EXPECT_TRUE(SamePixels(item.m_gearBits.m_pPage, drawn[std::size_t(c.drawnPage)].Get()));
        l_int32 same = 0;
        pixEqual(item.m_pix.Get(), drawn[std::size_t(c.drawnPage)].Get(), &same);
        EXPECT_TRUE(same);
        // A second call keeps what is loaded.
        const TImage* pBits = item.m_gearBits.m_pPage;
        EXPECT_TRUE(item.LoadImages(true));
        EXPECT_EQ(item.m_gearBits.m_pPage, pBits);
    }

    CRecogItem pageOnly(PathOf(folder, "three.tif"), 1);
    EXPECT_TRUE(pageOnly.LoadImages(false));
    EXPECT_NE(pageOnly.m_gearFile.m_pPage, nullptr);
    EXPECT_EQ(pageOnly.m_gearBits.m_pPage, nullptr);
    EXPECT_FALSE(pageOnly.m_pix.IsValid());
}

TEST_F(RecogItemTest, DamagedAndMissingPagesAreNotLoadable)
{
    QFile whole(folder.filePath("three.tif"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(folder.filePath("cut.tif"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 3));
    cut.close();
    for (const auto& [file, page] :
        { std::pair { "cut.tif", 3 }, std::pair { "three.tif", 4 }, std::pair { "absent.tif", 1 } }) {
        SCOPED_TRACE(file);
        CRecogItem item(PathOf(folder, file), page);
        EXPECT_FALSE(item.LoadImages(true));
        EXPECT_FALSE(item.HasImages());
    }
    // The pages before the cut may load or not; reading them does not crash.
    for (int page : { 1, 2 }) {
        CRecogItem item(PathOf(folder, "cut.tif"), page);
        item.LoadImages(true);
    }
}

} // namespace
} // namespace qm
