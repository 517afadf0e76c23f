// Printing and PDF export of a laid-out score, checked with poppler's own tools: page count and
// paper size, the text on the pages, and the first page against the screen drawing.
#include "scoreview/scoreprint.h"

#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/gdi/dc.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "scoreview/quavermont4view.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scorecontextview.h"

#include "imagecomparison.h"
#include "scoreview/tests/nullscorecontextview.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace qm {

namespace {

// Adds nothing to the null view. It exists so the fixture has a view to hand to CScoreContext.
class CPrintTestView : public test::CNullScoreContextView
{
};

// Returns the tool's standard output, or an empty string when it cannot start, runs past 30
// seconds or exits non-zero. The pdftoppm calls ignore the result, and the tests check the image
// it should have written instead.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// All three tools must be on the path, even for a test that uses fewer. Otherwise the caller skips
// rather than fails.
bool HavePoppler()
{
    for (const char* tool : { "pdfinfo", "pdftotext", "pdftoppm" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

class ScorePrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        score.SetOwner(&document);
        score.SetTitle("Printed Title");
        CPart* pPart = test::AddFixturePart(score, 4, 48);
        // The widths must be set before Reformat lays the bars out. Together with the 48 bars they
        // decide the page count, and the tests below need three pages.
        for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
            pBar->SetWidth(10668);
        score.Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(&score, &transaction, &view);
    }
    CString PathIn(const char* pszName) const { return CString(dir.filePath(QString::fromLatin1(pszName))); }

    // Declaration order matters: the stack and transaction take the document's address, and the
    // context points at the score, transaction and view. Since members are destroyed in reverse,
    // the context goes before everything it points to.
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, nullptr };
    CPrintTestView view;
    std::unique_ptr<CScoreContext> pContext;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ScorePrintTest, EveryLaidOutPageBecomesAPdfPageOfItsPaper)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    // The title on the first page and page numbers on every page.
    score.GetPart(0)->SetParam(0, 1);
    document.SetPropertyInt(8244, 0);
    // Numbering starts at 101, so the three pages must read 101, 102 and 103. Such numbers are
    // hard to confuse with other digits on the page.
    document.SetPropertyInt(8300, 101);
    score.Reformat(nullptr);
    ASSERT_TRUE(pContext->ForceSync());
    ASSERT_EQ(GetScorePrintPageCount(*pContext), 3);
    const CString strPdf = PathIn("score.pdf");
    ASSERT_TRUE(ExportScorePdf(*pContext, strPdf));
    const QString info = RunTool("pdfinfo", { strPdf.ToQString() });
    // The newline after the 3 keeps a count such as 31 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    // 612 x 792 points at 72 to the inch is 8.5 x 11 inches.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+612 x 792 pts"))) << info.toStdString();
    // poppler reads every page back.
    const QString text = RunTool("pdftotext", { strPdf.ToQString(), "-" });
    // pdftotext ends each page with a form feed, so three pages give three. The split below then
    // yields a fourth, empty piece, which the loop leaves out.
    EXPECT_EQ(text.count(QChar('\f')), 3);
    EXPECT_EQ(text.count(QStringLiteral("Printed Title")), 1) << text.toStdString();
    const QStringList pages = text.split(QChar('\f'));
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(
            pages.value(n).contains(QRegularExpression(QStringLiteral("(^|\\s)%1(\\s|$)").arg(101 + n))))
            << "page " << n << ": " << pages.value(n).toStdString();
    EXPECT_EQ(pContext->GetZoom(), 100.0) << "the screen zoom comes back";
}

TEST_F(ScorePrintTest, AReversedRangePrintsBackwards)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    const CString strPdf = PathIn("reversed.pdf");
    // A first page above the last asks for descending order: printed page 1 holds laid-out page 3,
    // and printed page 2 holds page 2.
    ASSERT_TRUE(ExportScorePdf(*pContext, strPdf, 3, 2));
    EXPECT_TRUE(RunTool("pdfinfo", { strPdf.ToQString() }).contains(QRegularExpression("Pages:\\s+2\\n")));
    // Each printed page against the laid-out page it should hold, rendered alone.
    for (int nPrinted = 1; nPrinted <= 2; ++nPrinted) {
        const CString strSingle = PathIn("single.pdf");
        // 4 - nPrinted gives the laid-out page, 3 then 2. Each round overwrites the same
        // single-page file.
        ASSERT_TRUE(ExportScorePdf(*pContext, strSingle, 4 - nPrinted, 4 - nPrinted));
        const QString prefix = dir.filePath(QString("page%1").arg(nPrinted));
        // With -singlefile the output is exactly the prefix plus .png, without a page number,
        // which the loading below relies on.
        RunTool("pdftoppm",
            { "-r", "30", "-gray", "-f", QString::number(nPrinted), "-l", QString::number(nPrinted),
                "-singlefile", "-png", strPdf.ToQString(), prefix });
        RunTool(
            "pdftoppm", { "-r", "30", "-gray", "-singlefile", "-png", strSingle.ToQString(), prefix + "s" });
        const QImage printed(prefix + ".png");
        const QImage single(prefix + "s.png");
        ASSERT_FALSE(printed.isNull());
        EXPECT_LT(test::ImageDifference(printed, single, 16, nullptr), 0.001) << nPrinted;
    }
}

TEST_F(ScorePrintTest, TheFirstPageMatchesTheScreenDrawingAtTheSameScale)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    constexpr int kDpi = 100;
    const CString strPdf = PathIn("first.pdf");
    ASSERT_TRUE(ExportScorePdf(*pContext, strPdf, 1, 1, kDpi));
    const QString prefix = dir.filePath("first");
    // Antialiasing is off for text and vectors, so blended grey edges do not count as differences
    // from the screen drawing.
    RunTool("pdftoppm",
        { "-r", QString::number(kDpi), "-singlefile", "-png", "-aa", "no", "-aaVector", "no",
            strPdf.ToQString(), prefix });
    const QImage printed = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(printed.isNull());
    // 8.5 x 11 inches at 100 dots per inch.
    EXPECT_EQ(printed.size(), QSize(850, 1100));
    int nInk = 0;
    for (int y = 0; y < printed.height(); ++y)
        for (int x = 0; x < printed.width(); ++x)
            nInk += qGray(printed.pixel(x, y)) < 128;
    // Without this, a blank export would match an equally blank screen drawing.
    EXPECT_GT(nInk, 1000) << "the page holds the staves";

    QImage screen(printed.size(), QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        // The scale applies to the context only within this block. Leaving it also destroys the
        // device context before the painter, and ends the painter before the image is compared.
        CScorePrintScale scale(*pContext, kDpi);
        QPainter painter(&screen);
        CLentPainterDC dc(&painter);
        // Pages count from 0 here but from 1 in ExportScorePdf, so both mean the first page.
        DrawScorePrintPage(*pContext, &dc, 0);
    }
    QImage difference;
    const double fShare = test::ImageDifference(printed, screen, 48, &difference, 1);
    EXPECT_LT(fShare, 0.002);
    if (fShare >= 0.002) {
        printed.save(dir.filePath("printed.png"));
        // The temporary directory is deleted with the fixture, so these copies go to the working
        // directory, where they outlast a failed run.
        screen.save(QDir::current().filePath("scoreprint_screen.png"));
        printed.save(QDir::current().filePath("scoreprint_printed.png"));
    }
}

} // namespace qm

namespace qm {

TEST(ScoreExportNames, SuggestionsComeFromThePathOrACleanedTitle)
{
    struct Case
    {
        const char *path, *title, *mp3, *musicXml;
    };
    // A document path wins over the title, and only its last suffix is replaced or dropped:
    // Song.v2.zav keeps .v2. Without a path the title is cleaned, each slash becoming a hyphen and
    // each double dot a single one, so ../../etc/passwd becomes .-.-etc-passwd. The MP3 name then
    // goes into the given last folder, while the MusicXML name has no folder.
    const Case cases[] = {
        { "/scores/Song.v2.zav", "Ignored", "/scores/Song.v2.mp3", "/scores/Song.v2" },
        { "", "Song", "/last/Song", "Song" },
        { "", "", "/last/Unnamed.zav", "Unnamed" },
        { "", "../../etc/passwd", "/last/.-.-etc-passwd", ".-.-etc-passwd" },
        { "", "A/B..C", "/last/A-B.C", "A-B.C" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SuggestMp3FileName(c.path, c.title, "/last"), c.mp3) << c.title;
        EXPECT_EQ(SuggestMusicXmlFileName(c.path, c.title), c.musicXml) << c.title;
    }
}

} // namespace qm
