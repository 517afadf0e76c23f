// The Tesseract engine on rendered 300 dpi text, checked against the tesseract program, and the
// Leptonica page holder's file loading.
#include "framework/core/logging.h"
#include "pagetestutil.h"
#include "platform/openmplimit.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/ocr/qmpix.h"
#include "recognition/ocr/tesseractocr.h"
#include "recognition/ocr/tests/ocrrendering.h"
#include "testdata.h"

#include <leptonica/allheaders.h>

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using test::RenderPage;

// The bounding box of the ink inside a rectangle; empty when there is none.
CRect InkBounds(Pix* pPix, const CRect& r)
{
    CRect bounds(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = std::max(0, int(r.top)); y < std::min(int(r.bottom), int(pixGetHeight(pPix))); ++y) {
        for (int x = std::max(0, int(r.left)); x < std::min(int(r.right), int(pixGetWidth(pPix))); ++x) {
            l_uint32 v = 0;
            pixGetPixel(pPix, x, y, &v);
            if (v) {
                bounds.left = std::min(bounds.left, LONG(x));
                bounds.top = std::min(bounds.top, LONG(y));
                bounds.right = std::max(bounds.right, LONG(x + 1));
                bounds.bottom = std::max(bounds.bottom, LONG(y + 1));
            }
        }
    }
    return bounds.left == INT_MAX ? CRect() : bounds;
}

std::vector<std::string> WordTexts(const std::vector<TOcrSymbol>& words)
{
    std::vector<std::string> texts;
    for (const TOcrSymbol& w : words)
        texts.emplace_back(w.Recognized.GetString());
    return texts;
}

// The words the tesseract program reads from the crop in single-block mode.
std::vector<std::string> ProgramWords(Pix* pPage, const CRect& crop, const QTemporaryDir& folder)
{
    Box* pBox = boxCreate(crop.left, crop.top, crop.Width(), crop.Height());
    Pix* pCrop = pixClipRectangle(pPage, pBox, nullptr);
    boxDestroy(&pBox);
    const QString path = folder.filePath("crop.png");
    EXPECT_EQ(pixWrite(path.toUtf8().constData(), pCrop, IFF_PNG), 0);
    pixDestroy(&pCrop);
    QProcess program;
    // The program's OpenMP threads spin against every other job on a busy machine; one thread
    // reads the same words.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OMP_THREAD_LIMIT", "1");
    program.setProcessEnvironment(environment);
    program.start("tesseract",
        { path, "stdout", "--psm", "6", "-l", "eng+deu", "--tessdata-dir",
            QString::fromUtf8(ResolveTesseractDataPath(GetTesseractDataPath()).GetString()) });
    EXPECT_TRUE(program.waitForFinished(60000));
    std::vector<std::string> words;
    for (const QString& w :
        QString::fromUtf8(program.readAllStandardOutput()).split(QRegExp("\\s+"), Qt::SkipEmptyParts))
        words.push_back(w.toStdString());
    return words;
}

class TesseractOcrTest : public ::testing::Test
{
protected:
    static std::unique_ptr<CTesseractOcr> NewEngine()
    {
        return std::make_unique<CTesseractOcr>(
            ResolveTesseractDataPath(GetTesseractDataPath()), nullptr, true);
    }
    QTemporaryDir folder;
};

TEST_F(TesseractOcrTest, RegionWordsMatchTheProgramInPageCoordinates)
{
    struct Case
    {
        const char* text;
        bool bItalic;
        CRect region; // the text is drawn at (60, 40) on a 1400 x 300 page
    };
    const Case cases[] = {
        { "poco rit.", true, CRect(20, 10, 1300, 250) },
        { "a tempo", false, CRect(20, 10, 1300, 250) },
        { "Allegro moderato", false, CRect(20, 10, 1300, 250) },
        // The enlarged box starts left of and above the page: white padding, same coordinates.
        { "a tempo", false, CRect(-40, -30, 1300, 250) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QMPix page = RenderPage(1400, 300, { { c.text, 60, 40, 14, c.bItalic } });
        const CRect ink = InkBounds(page.Get(), CRect(0, 0, 1400, 300));
        auto ocr = NewEngine();
        ASSERT_TRUE(ocr->IsReady());
        TOcrPageImages images;
        images.pPix = page.Get();
        ocr->RecognizeRegion(images, c.region);

        CRect crop = ink;
        crop.InflateRect(10, 10);
        EXPECT_EQ(WordTexts(ocr->GetWords()), ProgramWords(page.Get(), crop, folder));
        ASSERT_FALSE(ocr->GetWords().empty());
        CRect words = ocr->GetWords().front().Rect;
        for (const TOcrSymbol& w : ocr->GetWords()) {
            words.UnionRect(&words, &w.Rect);
            EXPECT_EQ(w.Line, 1);
            EXPECT_EQ(w.Group, 1);
        }
        EXPECT_NEAR(words.left, ink.left, 2);
        EXPECT_NEAR(words.top, ink.top, 2);
        EXPECT_NEAR(words.right, ink.right, 2);
        EXPECT_NEAR(words.bottom, ink.bottom, 2);
        EXPECT_FALSE(ocr->GetSymbols().empty());
        ASSERT_EQ(ocr->GetLines().size(), 1u);
    }
}

TEST_F(TesseractOcrTest, LaterBlocksContinueTheLineNumbers)
{
    QMPix page = RenderPage(1400, 700, { { "Allegro", 60, 40 }, { "a tempo", 60, 450 } });
    auto ocr = NewEngine();
    TOcrPageImages images;
    images.pPix = page.Get();
    ocr->RecognizeRegion(images, CRect(0, 0, 1400, 700));
    ASSERT_EQ(WordTexts(ocr->GetWords()), (std::vector<std::string> { "Allegro", "a", "tempo" }));
    EXPECT_EQ(ocr->GetWords()[0].Line, 1);
    EXPECT_EQ(ocr->GetWords()[1].Line, 2);
    EXPECT_EQ(ocr->GetWords()[2].Line, 2);
    EXPECT_EQ(ocr->GetLines().size(), 2u);
    EXPECT_EQ(ocr->GetLineInfos().size(), 2u);
}

TEST_F(TesseractOcrTest, WordOutsideTheRegionIsSkipped)
{
    QMPix page = RenderPage(1000, 300, { { "Allegro", 100, 60 } });
    const CRect ink = InkBounds(page.Get(), CRect(0, 0, 1000, 300));
    TOcrPageImages images;
    images.pPix = page.Get();
    auto inside = NewEngine();
    inside->RecognizeRegion(images, ink);
    EXPECT_EQ(WordTexts(inside->GetWords()), std::vector<std::string> { "Allegro" });

    CRect shortRegion = ink;
    shortRegion.right -= 1;
    auto outside = NewEngine();
    outside->RecognizeRegion(images, shortRegion);
    EXPECT_TRUE(outside->GetWords().empty());
    EXPECT_TRUE(outside->GetSymbols().empty());
}

TEST_F(TesseractOcrTest, NumbersReadWhole)
{
    const std::pair<const char*, int> cases[] = { { "12", 12 }, { "0", 0 }, { "O", -1 } };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        QMPix page = RenderPage(400, 300, { { text, 120, 80, 20 } });
        TOcrPageImages images;
        images.pPix = page.Get();
        CRect region = InkBounds(page.Get(), CRect(0, 0, 400, 300));
        region.InflateRect(4, 4);
        EXPECT_EQ(NewEngine()->RecognizeNumber(images, region), expected);
    }
}

TEST_F(TesseractOcrTest, PageRegionsAroundTheStaves)
{
    TStaffTrace staves[2] {};
    const auto setStaff = [](TStaffTrace& s, int x0, int x1, int top0, int top1) {
        s.nSamples = 2;
        s.aSample[0].nX = x0;
        s.aSample[1].nX = x1;
        for (int k = 0; k < 5; ++k) {
            s.aSample[0].anY[k] = top0 + 20 * k;
            s.aSample[1].anY[k] = top1 + 20 * k;
        }
        s.aSample[0].nLines = s.aSample[1].nLines = 5;
    };
    setStaff(staves[0], 100, 900, 200, 204);
    setStaff(staves[1], 90, 910, 500, 498);
    const std::vector<CRect> rects = CTesseractOcr::PageTextRegions(staves, 2, 1000, 1400);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], CRect(0, 0, 1000, 204));
    EXPECT_EQ(rects[1], CRect(90, 280, 910, 500));
    EXPECT_EQ(rects[2], CRect(0, 580, 1000, 1400));
    EXPECT_TRUE(CTesseractOcr::PageTextRegions(staves, 0, 1000, 1400).empty());

    // A whole page: the words of each region, and the regions in the dump.
    QMPix page = RenderPage(1000, 1400, { { "Andante", 100, 60 }, { "cresc.", 120, 330 } });
    auto ocr = NewEngine();
    TOcrPageImages images;
    images.pPix = page.Get();
    ocr->RecognizePage(images, staves, 2, nullptr);
    EXPECT_EQ(WordTexts(ocr->GetWords()), (std::vector<std::string> { "Andante", "cresc." }));
    const std::string dump = ocr->Dump().GetString();
    EXPECT_EQ(dump.rfind("Rectognition rectangles[3]:\nrect: [0 0 1000 204]\n", 0), 0u) << dump;
}

TEST_F(TesseractOcrTest, WithoutLanguageDataEveryReadIsEmpty)
{
    LoggingSettings logging;
    logging.bDebugOutput = false;
    logging.logFilePath = folder.filePath("ocr.log");
    logging.bReplaceExistingFile = true;
    ASSERT_TRUE(InitLogging(logging));
    CTesseractOcr ocr(CString(folder.path().toUtf8().constData()), nullptr, true);
    ShutdownLogging();
    EXPECT_FALSE(ocr.IsReady());
    QFile log(folder.filePath("ocr.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Tesseract could not be initialised"))
        << "one log line names the failure";
    QMPix page = RenderPage(600, 200, { { "Allegro", 40, 40 } });
    TOcrPageImages images;
    images.pPix = page.Get();
    const CRect region(0, 0, 600, 200);
    ocr.RecognizeRegion(images, region);
    ocr.RecognizeWord(images, region);
    EXPECT_EQ(ocr.RecognizeNumber(images, region), -1);
    TStaffTrace staff {};
    staff.nSamples = 1;
    staff.aSample[0].nLines = 5;
    ocr.RecognizePage(images, &staff, 1, nullptr);
    EXPECT_TRUE(ocr.GetSymbols().empty());
    EXPECT_TRUE(ocr.GetWords().empty());
    EXPECT_TRUE(ocr.GetLines().empty());
    // Nor does a number field fall back to the glyph reader.
    const test::TRenderedPage digits = test::RenderBothPages(600, 200, { { "12", 40, 40 } });
    ocr.SetPageImages(digits.Images());
    EXPECT_TRUE(ocr.ReadWordsIn(region, CTextOcr::TRectField::Number).empty());
}

TEST_F(TesseractOcrTest, WordModeReadsOneWord)
{
    QMPix page = RenderPage(600, 200, { { "rit.", 60, 40 } });
    TOcrPageImages images;
    images.pPix = page.Get();
    CRect region = InkBounds(page.Get(), CRect(0, 0, 600, 200));
    auto ocr = NewEngine();
    ocr->RecognizeWord(images, region);
    std::string read;
    for (const TOcrSymbol& s : ocr->GetSymbols()) {
        read += s.Recognized.GetString();
        EXPECT_TRUE(CRect().IntersectRect(&s.Rect, &region));
    }
    EXPECT_EQ(read, "rit.");
    EXPECT_TRUE(ocr->GetWords().empty());
}

// A detector's small rectangle round a few characters, where the page layout finds no text line, is
// read as one line: the ending and tuplet numbers come back, in page coordinates, and an empty
// rectangle reads nothing.
TEST_F(TesseractOcrTest, SmallRectanglesReadTheirCharacters)
{
    struct Case
    {
        const char* text;
        int pointSize;
        bool bItalic;
    };
    const Case cases[] = { { "1.", 12, false }, { "2.", 12, false }, { "3", 10, true }, { "12", 10, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QMPix page = RenderPage(600, 200, { { c.text, 300, 80, c.pointSize, c.bItalic } });
        const CRect ink = InkBounds(page.Get(), CRect(0, 0, 600, 200));
        ASSERT_FALSE(ink.IsRectEmpty());
        CRect strip = ink;
        strip.InflateRect(3, 3);
        auto ocr = NewEngine();
        TOcrPageImages images;
        images.pPix = page.Get();
        ocr->SetPageImages(images);
        const std::vector<TOcrSymbol> words = ocr->ReadWordsIn(strip);
        EXPECT_EQ(WordTexts(words), std::vector<std::string> { c.text });
        for (const TOcrSymbol& w : words) {
            EXPECT_NEAR(w.Rect.left, ink.left, 2);
            EXPECT_NEAR(w.Rect.top, ink.top, 2);
        }
        EXPECT_TRUE(ocr->ReadWordsIn(CRect(40, 40, 80, 80)).empty());
        // A rectangle grown from a glyph may cut its edge columns: the word still comes back,
        // its box within the rectangle.
        CRect cut = ink;
        cut.DeflateRect(2, 0, 1, 0);
        const std::vector<TOcrSymbol> inCut = ocr->ReadWordsIn(cut);
        EXPECT_EQ(WordTexts(inCut), std::vector<std::string> { c.text });
        for (const TOcrSymbol& w : inCut)
            EXPECT_TRUE(w.Rect.left >= cut.left && w.Rect.right <= cut.right);
    }
}

// Ending numbers in bold read as a number field come back as digits with their punctuation, and
// the narrowed alphabet ends with the reading: a word strip read next still reads its letters.
TEST_F(TesseractOcrTest, NumberFieldsReadBoldEndingNumbers)
{
    for (const char* text : { "1.", "2." }) {
        SCOPED_TRACE(text);
        QMPix page = RenderPage(
            600, 200, { { text, 300, 80, 12, false, "Liberation Serif", true }, { "rit.", 60, 80 } });
        const CRect ink = InkBounds(page.Get(), CRect(280, 0, 600, 200));
        ASSERT_FALSE(ink.IsRectEmpty());
        CRect strip = ink;
        strip.InflateRect(3, 3);
        auto ocr = NewEngine();
        TOcrPageImages images;
        images.pPix = page.Get();
        ocr->SetPageImages(images);
        const std::vector<TOcrSymbol> words = ocr->ReadWordsIn(strip, CTextOcr::TRectField::Number);
        EXPECT_EQ(WordTexts(words), std::vector<std::string> { text });
        const CRect word = InkBounds(page.Get(), CRect(0, 0, 280, 200));
        EXPECT_EQ(
            WordTexts(ocr->ReadWordsIn(CRect(word.left - 3, word.top - 3, word.right + 3, word.bottom + 3))),
            std::vector<std::string> { "rit." });
    }
}

// The engraved bold "1." with its long flag, which the library reads as "4." or not at all, and a
// "2." it reads unsure: strips beside the endings' hooks of an engraved page, read as number
// fields, give their numbers.
TEST_F(TesseractOcrTest, DoubtedNumberFieldsTakeTheGlyphReadersDigits)
{
    const std::string path = test::testDataPath("analysis/tests/data/engraved/curves.tif").toStdString();
    const test::TestBitmap bitmap = test::LoadTestBitmap(path);
    std::vector<BYTE> dib = test::RecognitionDib(bitmap);
    QMPix pix;
    ASSERT_TRUE(pix.LoadFromFile(CString(path.c_str()), 0));
    TOcrPageImages images;
    images.pDib = dib.data();
    images.pPix = pix.Get();
    auto ocr = NewEngine();
    ocr->SetPageImages(images);
    const std::pair<CRect, const char*> strips[]
        = { { CRect(189, 894, 305, 934), "1." }, { CRect(189, 1126, 305, 1166), "2." } };
    for (const auto& [strip, text] : strips) {
        SCOPED_TRACE(text);
        const std::vector<TOcrSymbol> words = ocr->ReadWordsIn(strip, CTextOcr::TRectField::Number);
        ASSERT_EQ(WordTexts(words), std::vector<std::string> { text });
        EXPECT_GT(words[0].Rect.left, strip.left);
    }
}

// Pages of a TIFF file, and files the holder refuses.
TEST_F(TesseractOcrTest, PixLoadsTiffPagesAndRefusesBadFiles)
{
    QStringList pages;
    std::vector<QMPix> drawn;
    for (int i = 0; i < 3; ++i) {
        drawn.push_back(RenderPage(300, 120, { { i == 1 ? "two" : "page", 10 + 30 * i, 10 } }));
        pages << folder.filePath(QString("p%1.tif").arg(i));
        ASSERT_EQ(pixWrite(pages.back().toUtf8().constData(), drawn.back().Get(), IFF_TIFF_G4), 0);
    }
    const QString joined = folder.filePath("three.tif");
    ASSERT_EQ(QProcess::execute("tiffcp", pages + QStringList { joined }), 0);
    const CString path(joined.toUtf8().constData());

    QMPix second;
    ASSERT_TRUE(second.LoadFromFile(path, 1));
    l_int32 same = 0;
    pixEqual(second.Get(), drawn[1].Get(), &same);
    EXPECT_TRUE(same);
    QMPix any;
    EXPECT_TRUE(any.LoadFromFile(path));

    for (int bad : { 3, -1 }) {
        QMPix missing;
        EXPECT_FALSE(missing.LoadFromFile(path, bad)) << bad;
        EXPECT_FALSE(missing.IsValid());
    }

    QFile whole(joined);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString truncatedPath = folder.filePath("truncated.tif");
    QFile truncated(truncatedPath);
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(bytes.left(bytes.size() / 3));
    truncated.close();
    // The pages cut off are not loadable; reading what is left does not crash.
    const CString cutPath(truncatedPath.toUtf8().constData());
    QMPix cut;
    EXPECT_FALSE(cut.LoadFromFile(cutPath, 2));
    EXPECT_FALSE(cut.IsValid());
    for (int page : { 0, 1 })
        cut.LoadFromFile(cutPath, page);

    // An oversized file (sparse, nothing written) is refused before it is read.
    const QString hugePath = folder.filePath("huge.tif");
    QFile huge(hugePath);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(QMPix::kMaxFileBytes + 1));
    huge.close();
    QMPix big;
    EXPECT_FALSE(big.LoadFromFile(CString(hugePath.toUtf8().constData()), 0));
    EXPECT_FALSE(big.LoadFromFile(CString(folder.filePath("absent.tif").toUtf8().constData())));
}

// The engine's OpenMP runtime reads its thread limit only when it loads, so the limit is set per
// thread that reads text: there, the engine's parallel regions run on that thread alone. Other
// threads keep the runtime's default, and a limit the user put in the environment stays in charge.
// Text lines sorted by their tops; a line whose vertical centre falls in the line before (or the
// line before's centre in it) joins it.
TEST(TextLines, LinesWhoseCentresFallInEachOtherMerge)
{
    using tesseract_ocr::TBox;
    const std::vector<TBox> merged = tesseract_ocr::MergeTextLines(
        { TBox { 0, 100, 50, 20 }, TBox { 0, 10, 40, 20 }, TBox { 30, 15, 40, 20 } });
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].x, 0);
    EXPECT_EQ(merged[0].y, 10);
    EXPECT_EQ(merged[0].width, 70);
    EXPECT_EQ(merged[0].height, 25);
    EXPECT_EQ(merged[1].y, 100);
    // Centres just outside each other: two lines.
    EXPECT_EQ(tesseract_ocr::MergeTextLines({ TBox { 0, 10, 40, 20 }, TBox { 0, 30, 40, 20 } }).size(), 2u);
    EXPECT_TRUE(tesseract_ocr::MergeTextLines({}).empty());
}

TEST(TextEngineThreads, AThreadThatReadsTextRunsTheEnginesParallelRegionsAlone)
{
    using GetLevels = int (*)();
    auto pGetLevels = reinterpret_cast<GetLevels>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
    if (pGetLevels == nullptr)
        GTEST_SKIP() << "the text engine brings no OpenMP runtime";
    const char* pUserLimit = std::getenv("OMP_THREAD_LIMIT");
    const std::string userLimit = pUserLimit ? pUserLimit : "";
    auto levelsOnANewThread = [&](const char* pLimit, bool bSerialise) {
        if (pLimit)
            setenv("OMP_THREAD_LIMIT", pLimit, 1);
        else
            unsetenv("OMP_THREAD_LIMIT");
        int nLevels = -1;
        std::thread worker([&] {
            if (bSerialise)
                SerialiseOpenMpOnThisThread();
            nLevels = pGetLevels();
        });
        worker.join();
        return nLevels;
    };
    const int nDefault = levelsOnANewThread(nullptr, false);
    EXPECT_NE(nDefault, 0);
    EXPECT_EQ(levelsOnANewThread(nullptr, true), 0);
    EXPECT_EQ(levelsOnANewThread(nullptr, false), nDefault) << "another thread keeps the default";
    EXPECT_EQ(levelsOnANewThread("4", true), nDefault) << "the user's limit stays in charge";
    if (pUserLimit)
        setenv("OMP_THREAD_LIMIT", userLimit.c_str(), 1);
    else
        unsetenv("OMP_THREAD_LIMIT");
}

} // namespace
} // namespace qm
