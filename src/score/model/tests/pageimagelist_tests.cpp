#include "framework/gdi/bitmap.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"
#include "score/model/pageimagelist.h"
#include "score/model/part.h"
#include "score/model/recogrect.h"
#include "score/model/score.h"
#include "score/model/tests/scorefixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// A TIFF of nPages blank 1-bit pages of 40 x 30 pixels.
void WritePageImageTiff(const QString& path, int nPages)
{
    TImageList* pList = ImgListNew();
    for (int i = 0; i < nPages; ++i) {
        TImage* pPage = ImgNewBlank(30, 40);
        ImgSetDpiX(pPage, 200);
        ImgSetDpiY(pPage, 200);
        // The list takes the pixels; the record itself is the caller's.
        AddImage(pList, pPage);
        std::free(pPage);
    }
    ASSERT_EQ(ImgSavePages(path.toUtf8().constData(), pList, IMG_KIND_TIFF_G4), IMG_OK);
    ImgListFree(pList);
}

std::vector<BYTE> PageImageBlock(const std::vector<std::pair<const char*, int>>& entries)
{
    CZAVWriter writer;
    writer.Write(DWORD(entries.size()), 2);
    for (const auto& slot : entries) {
        writer.WriteCString(slot.first, ZAV_ENCODING_NATIVE);
        writer.Write(DWORD(slot.second), 2);
    }
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

bool ReadPageImages(CPageImageList& list, const std::vector<BYTE>& bytes, const QString& documentPath)
{
    CZAVReader reader(CString(documentPath), nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(WORD(ZAV_CURRENT_VERSION));
    return list.Read(reader);
}

// Points the home folder at a folder of the test's own while it lives.
class CHomeFolderOverride
{
public:
    explicit CHomeFolderOverride(const QString& folder)
        : m_saved(qgetenv("HOME"))
    {
        qputenv("HOME", folder.toUtf8());
    }
    ~CHomeFolderOverride() { qputenv("HOME", m_saved); }

private:
    QByteArray m_saved;
};

std::vector<BYTE> RecogRectBytes(const TRecogRect& rect)
{
    CZAVWriter writer;
    rect.Write(writer);
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

TEST(RecogRectTest, RecordHoldsTheIndexAndOnlyThenLeftRightTopBottom)
{
    EXPECT_EQ(RecogRectBytes(TRecogRect()), (std::vector<BYTE> { 0xFF, 0xFF }));
    const TRecogRect set(CRect(1, 2, 3, 0x01020304), 5); // left, top, right, bottom
    const std::vector<BYTE> bytes = RecogRectBytes(set);
    EXPECT_EQ(bytes,
        (std::vector<BYTE> { 0x00, 0x05, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0x01, 0x02, 0x03, 0x04 }));

    CZAVWriter writer;
    set.Write(writer);
    TRecogRect().Write(writer);
    CZAVReader reader(writer, nullptr);
    TRecogRect first;
    TRecogRect second(CRect(9, 9, 9, 9), 2);
    first.Read(reader);
    second.Read(reader);
    EXPECT_EQ(first, set);
    EXPECT_FALSE(second.IsSet());
    EXPECT_FALSE(reader.IsCorrupt());
}

TEST(RecogRectTest, UnionCopiesIntoAnEmptyOneAndKeepsItsOwnIndex)
{
    const TRecogRect a(CRect(10, 10, 20, 20), 1);
    const TRecogRect b(CRect(15, 5, 30, 18), 3);
    TRecogRect empty;
    empty.Union(a);
    EXPECT_EQ(empty, a);
    TRecogRect kept = a;
    kept.Union(TRecogRect());
    EXPECT_EQ(kept, a);
    TRecogRect united = a;
    united.Union(b);
    EXPECT_EQ(united, TRecogRect(CRect(10, 5, 30, 20), 1));
}

TEST(PageImageListTest, SlotsReadBackUpToTheLastSetOneAndWriteAsRead)
{
    CPageImageList list;
    ASSERT_TRUE(
        ReadPageImages(list, PageImageBlock({ { "a.tif", 0 }, { "", 0 }, { "c.tif", 2 }, { "", 0 } }), ""));
    EXPECT_EQ(list.GetCount(), 3) << "the list grows only up to the last slot that is set";
    CString path;
    int nPage = -1;
    EXPECT_FALSE(list.GetImage(1, path, nPage));
    ASSERT_TRUE(list.GetImage(2, path, nPage));
    EXPECT_EQ(path, "c.tif");
    EXPECT_EQ(nPage, 2);
    EXPECT_FALSE(list.AllLoaded()) << "neither file exists";
    EXPECT_EQ(list.GetNotFoundText(2), "\n Image not found.\n\n File: c.tif\n page: 3");
    CZAVWriter writer;
    list.Write(writer);
    EXPECT_EQ(std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength()),
        PageImageBlock({ { "a.tif", 0 }, { "", 0 }, { "c.tif", 2 } }));

    CPageImageList none;
    ASSERT_TRUE(ReadPageImages(none, PageImageBlock({}), ""));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(none.AllLoaded());
    // A count the data cannot hold is refused and leaves the list as it was.
    std::vector<BYTE> damaged = PageImageBlock({ { "a.tif", 0 } });
    damaged[1] = 9;
    EXPECT_FALSE(ReadPageImages(list, damaged, ""));
    EXPECT_EQ(list.GetCount(), 3);
}

TEST(PageImageListTest, ImagesAreFoundBesideAMovedScoreFileAndByItsTitle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WritePageImageTiff(dir.filePath("scan.tif"), 2);
    // The score and its scan moved together: found through the score file's folder.
    CPageImageList moved;
    ASSERT_TRUE(ReadPageImages(
        moved, PageImageBlock({ { "/no/longer/here/scan.tif", 1 } }), dir.filePath("song.zav")));
    ASSERT_TRUE(moved.AllLoaded());
    const TPageImageEntry* pEntry = moved.GetEntry(0);
    EXPECT_EQ(pEntry->strPath, CString(dir.filePath("scan.tif")));
    EXPECT_EQ(pEntry->nPageCount, 2);
    EXPECT_EQ(pEntry->nWidth, 40);
    EXPECT_EQ(pEntry->nHeight, 30);
    EXPECT_DOUBLE_EQ(pEntry->fResolution, 200.0);

    // An image named like the score file, its extension in capitals.
    WritePageImageTiff(dir.filePath("piece.TIF"), 1);
    CPageImageList byTitle;
    ASSERT_TRUE(
        ReadPageImages(byTitle, PageImageBlock({ { "/gone/other.tif", 0 } }), dir.filePath("piece.zav")));
    EXPECT_TRUE(byTitle.AllLoaded());
    EXPECT_EQ(byTitle.GetEntry(0)->strPath, CString(dir.filePath("piece.TIF")));

    // A page beyond the file's pages is not loaded.
    CPageImageList beyond;
    EXPECT_FALSE(beyond.Set(0, CString(dir.filePath("scan.tif")), 2, CString(), CString()));
    EXPECT_EQ(beyond.GetEntry(0)->nPageCount, 2);
    EXPECT_FALSE(beyond.AllLoaded());
}

// A grey scan is thresholded to 1 bit on loading: its dark half and its light half come out as
// opposite bits.
TEST(PageImageListTest, AGreyScanIsLoadedAsOneBitPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TImage grey {};
    ASSERT_EQ(ImgCreate(&grey, 16, 16, IMG_TYPE_GRAY), IMG_OK);
    for (int y = 0; y < 16; ++y) {
        BYTE* pRow = ImgGetRow(&grey, y);
        for (int x = 0; x < 16; ++x)
            pRow[x] = x < 8 ? 0 : 255;
    }
    ASSERT_EQ(ImgSaveImage(dir.filePath("grey.tif").toUtf8().constData(), &grey, IMG_KIND_TIFF_NONE), IMG_OK);
    ImgFreeBlock(&grey);

    CPageImageList list;
    ASSERT_TRUE(list.Set(0, CString(dir.filePath("grey.tif")), 0, CString(), CString()));
    const TPageImageEntry* pEntry = list.GetEntry(0);
    EXPECT_EQ(pEntry->nWidth, 16);
    EXPECT_EQ(pEntry->nHeight, 16);
    ASSERT_GE(pEntry->bits.size(), std::size_t(pEntry->nStride) * 16);
    for (int y = 0; y < 16; ++y) {
        const BYTE* pRow = pEntry->bits.data() + std::size_t(y) * std::size_t(pEntry->nStride);
        EXPECT_TRUE(pRow[0] == 0x00 || pRow[0] == 0xFF) << y;
        EXPECT_EQ(BYTE(pRow[0] ^ pRow[1]), 0xFF) << y;
    }
}

TEST(PageImageListTest, TheHomeSearchMatchesTheTitleLiterallyAndSkipsWhatIsNoFile)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    CHomeFolderOverride override(home.path());
    QDir(home.path()).mkpath("deep/er");
    // "*" and "?" in the title are characters, not patterns.
    WritePageImageTiff(home.filePath("deep/weXrdY.tif"), 1);
    WritePageImageTiff(home.filePath("deep/er/we*rd?.tif"), 1);
    // A FIFO named like the page: opening it would block.
    ASSERT_EQ(::mkfifo(home.filePath("deep/pipe.tif").toUtf8().constData(), 0600), 0);
    // A folder that links back to the home folder would loop.
    ASSERT_TRUE(QFile::link(home.path(), home.filePath("deep/er/loop")));
    QFile broken(home.filePath("broken.tif"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();

    CPageImageList list;
    list.Set(0, "/gone/we*rd?.tif", 0, CString(), CString());
    list.Set(2, "/gone/pipe.tif", 0, CString(), CString());
    list.Set(3, "/gone/broken.tif", 0, CString(), CString());
    // A slot already loaded keeps its file although the home folder holds one of its title.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    WritePageImageTiff(elsewhere.filePath("weXrdY.tif"), 1);
    ASSERT_TRUE(list.Set(4, CString(elsewhere.filePath("weXrdY.tif")), 0, CString(), CString()));
    EXPECT_FALSE(list.SearchAndLocate(nullptr));
    EXPECT_EQ(list.GetEntry(4)->strPath, CString(elsewhere.filePath("weXrdY.tif")));
    EXPECT_TRUE(list.GetEntry(0)->bLoaded);
    EXPECT_EQ(list.GetEntry(0)->strPath, CString(home.filePath("deep/er/we*rd?.tif")));
    EXPECT_FALSE(list.GetEntry(2)->bLoaded);
    EXPECT_EQ(list.GetEntry(2)->strPath, "/gone/pipe.tif") << "the FIFO is never a candidate";
    // A candidate that cannot be loaded stays as the slot's path.
    EXPECT_FALSE(list.GetEntry(3)->bLoaded);
    EXPECT_EQ(list.GetEntry(3)->strPath, CString(home.filePath("broken.tif")));

    CPageImageList cancelled;
    cancelled.Set(0, "/gone/weXrdY.tif", 0, CString(), CString());
    EXPECT_FALSE(cancelled.SearchAndLocate([] { return true; }));
    EXPECT_FALSE(cancelled.GetEntry(0)->bLoaded);
}

// A view's bitmap caches follow the parts' image lists, dropping what they held; the listing has
// one row per image slot and one empty row per laid-out page beyond them.
TEST(PageImageListTest, TheScoreSizesTheBitmapCachesToTheImageListsAndListsEveryPage)
{
    CScore score;
    CPart* pScanned = AddFixturePart(score, 1, 2);
    CPart* pPlain = AddFixturePart(score, 1, 2);
    EXPECT_FALSE(pScanned->GetPageImages().Set(2, "/nowhere/scan.tif", 4, "", ""));
    score.Reformat(nullptr);
    ASSERT_EQ(pScanned->GetPageCount(), 1);
    ASSERT_EQ(pPlain->GetPageCount(), 1);

    // Left from an earlier layout with three parts, bitmaps in it.
    CPageImageCaches caches(3);
    caches[0] = { new CBitmap(), nullptr };
    caches[2] = { new CBitmap() };
    score.GetPartImageLists(caches);
    ASSERT_EQ(caches.size(), 2u);
    EXPECT_EQ(caches[0], std::vector<CBitmap*>(3, nullptr));
    EXPECT_TRUE(caches[1].empty());

    CImgList rows;
    score.ListPageImages(rows);
    struct Row
    {
        const char* path;
        int imagePage;
        int part;
        int page;
    };
    const Row expected[]
        = { { "", 0, 0, 0 }, { "", 0, 0, 1 }, { "/nowhere/scan.tif", 5, 0, 2 }, { "", 0, 1, 0 } };
    ASSERT_EQ(rows.GetCount(), 4);
    for (int i = 0; i < rows.GetCount(); ++i) {
        const CImgItem& row = *rows.GetAt(i);
        EXPECT_STREQ(row.m_strPath.GetString(), expected[i].path) << i;
        EXPECT_EQ(row.m_nImagePage, expected[i].imagePage) << i;
        EXPECT_EQ(row.m_nPageCount != 0, *expected[i].path != 0) << i;
        EXPECT_EQ(row.m_nPart, expected[i].part) << i;
        EXPECT_EQ(row.m_nPage, expected[i].page) << i;
    }
}

// Pages are given from 1 and kept from 0; a located image makes a screen bitmap of its scaled
// size, a missing one none and the "Image not found" text.
TEST(PageImageListTest, TheScoreSetsPartImagesAndMakesBitmapsOfTheLocatedOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WritePageImageTiff(dir.filePath("scan.tif"), 2);
    CScore score;
    CPart* pFirst = AddFixturePart(score, 1, 1);
    CPart* pSecond = AddFixturePart(score, 1, 1);
    EXPECT_FALSE(score.HasPageImages());
    EXPECT_TRUE(score.AllPageImagesLoaded());

    score.SetPartImage(1, 0, CString(dir.filePath("scan.tif")), 2);
    score.SetPartImage(5, 0, CString(dir.filePath("scan.tif")), 1); // no such part: nothing
    EXPECT_FALSE(pFirst->HasImages());
    ASSERT_TRUE(pSecond->HasImages());
    CString path;
    int nPage = -1;
    ASSERT_TRUE(pSecond->GetImage(0, path, nPage));
    EXPECT_EQ(nPage, 1);
    EXPECT_TRUE(score.HasPageImages());
    EXPECT_TRUE(score.AllPageImagesLoaded());

    // 40 x 30 pixels at 200 dpi: 45.72 page units a pixel.
    CString message("left over");
    const std::unique_ptr<CBitmap> pBitmap
        = pSecond->GetPageImages().CreateBitmap(0, 10.0, 77724, 100584, message);
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_TRUE(message.IsEmpty());
    ASSERT_NE(pBitmap->GetPixmap(), nullptr);
    EXPECT_EQ(pBitmap->GetPixmap()->width(), int(40 * 10.0 * 45.72 / 100.0));
    EXPECT_EQ(pBitmap->GetPixmap()->height(), int(30 * 10.0 * 45.72 / 100.0));

    score.SetPartImage(0, 1, "/nowhere/gone.tif", 3);
    EXPECT_FALSE(score.AllPageImagesLoaded());
    EXPECT_EQ(pFirst->GetPageImages().CreateBitmap(1, 10.0, 77724, 100584, message), nullptr);
    EXPECT_EQ(message, "\n Image not found.\n\n File: /nowhere/gone.tif\n page: 3");
    // Emptying the slot by an empty path leaves every remaining image loaded.
    score.SetPartImage(0, 1, CString(), 1);
    EXPECT_TRUE(score.AllPageImagesLoaded());
}

TEST(PageImageListTest, LowResolutionImagesAreScaledToFillThePage)
{
    EXPECT_DOUBLE_EQ(GetPageImageScale(2550, 3300, 77724, 100584, 300.0), 30.48);
    // 100 dpi: 9144 / 100, times the smaller ratio of page to image inches.
    const double fScale = GetPageImageScale(850, 1000, 77724, 100584, 100.0);
    EXPECT_NEAR(fScale, 91.44 * std::min(8.5 / 8.5, 11.0 / 10.0), 1e-9);
}

} // namespace
} // namespace qm::test
