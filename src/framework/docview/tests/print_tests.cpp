/*
 * Checks how views print and scroll, from page ranges written into PDF files to the map mode a
 * scroll view gives its DC. The print test passes its settings to the view and gets the printed
 * pages back through static members of TestView, so each case has to set them and empty the page
 * list before it prints. The scroll tests take the first view of a new document and compare
 * positions in device units, with several steps starting from where the step before left the view.
 */
#include "docviewtestsupport.h"

#include "framework/gdi/dc.h"
#include "modalcloser.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <vector>

namespace qm::test {
namespace {

// The output of a poppler tool, or an empty text when it cannot run.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool,
    // a run of more than 30 seconds and a non-zero exit code all end in the same empty text.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the number after "Pages:" from pdfinfo's output. The answer is -1 when no such line is
// found, which covers a failed run as well; no page list has that size, so the comparison in the
// test fails instead of passing by chance.
int PdfPageCount(const QString& path)
{
    const QString info = RunTool("pdfinfo", { path });
    const QRegularExpressionMatch match = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

using PrintTest = DocViewTest;

TEST_F(PrintTest, AViewPrintsItsPageRangeIntoAPdfFile)
{
    // Both tools are looked up before anything is printed, because RunTool answers a missing
    // program with an empty text and the checks would then report a printing error.
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty()
        || QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    POSITION pos = pDoc->GetFirstViewPosition();
    CView* pView = pDoc->GetNextView(pos);
    ASSERT_NE(pView, nullptr);

    // One print job: the maximum and range given to the view, and the pages expected in the order
    // they are printed.
    struct Case
    {
        const char* name;
        UINT maxPage;
        UINT from;
        UINT to;
        std::vector<UINT> pages;
    };
    // The pages follow from CView::OnFilePrint. A from or to of 0 becomes the first or last page,
    // so 0 to 0 with a maximum of 3 gives 1, 2, 3. From 5 to 2 counts down: 5, 4, 3, 2. A to of 9
    // is clamped to the maximum of 3, leaving 2, 3. With no maximum set, CView::OnPrepareDC ends
    // the job after page 1.
    const Case cases[] = {
        { "never sets the maximum", 0, 0, 0, { 1 } },
        { "range left at 0", 3, 0, 0, { 1, 2, 3 } },
        { "reversed range", 6, 5, 2, { 5, 4, 3, 2 } },
        { "range beyond the maximum", 3, 2, 9, { 2, 3 } },
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case writes a file of its own, print0.pdf, print1.pdf and so on, so a job that
        // writes nothing cannot be judged by the file of the case before.
        const QString path = TempPath(QString("print%1.pdf").arg(n++).toUtf8().constData());
        TestView::s_strPrintFile = path.toUtf8().constData();
        TestView::s_nMaxPage = c.maxPage;
        TestView::s_nFromPage = c.from;
        TestView::s_nToPage = c.to;
        // The list is static and outlives the case; without this the pages of earlier cases would
        // still be in it.
        TestView::s_printedPages.clear();
        pView->OnFilePrint();
        EXPECT_EQ(TestView::s_printedPages, c.pages) << c.name;
        EXPECT_EQ(PdfPageCount(path), int(c.pages.size())) << c.name;
        // The "-" makes pdftotext write to standard output, which RunTool returns. The PAGE- marks
        // show the order of the pages inside the file, which the page count cannot tell: 5, 4, 3,
        // 2 and 2, 3, 4, 5 both count four.
        const QString text = RunTool("pdftotext", { path, "-" });
        QStringList order;
        QRegularExpressionMatchIterator it = QRegularExpression("PAGE-(\\d+)").globalMatch(text);
        while (it.hasNext())
            order << it.next().captured(1);
        QStringList expected;
        for (UINT page : c.pages)
            expected << QString::number(page);
        EXPECT_EQ(order, expected) << c.name;
    }
}

// Printing to a file needs its name: without one nothing is printed. A view's border becomes a
// client edge.
TEST_F(PrintTest, PrintToFileWithoutANamePrintsNothingAndTheBorderBecomesAClientEdge)
{
    // Asks for printing to a file but has an empty name, so DoPreparePrinting returns FALSE before
    // it would open a print dialog.
    class CNamelessFileView : public CView
    {
    public:
        void OnDraw(CDC*) override { ++nDrawn; }
        BOOL IsPrintToFile() override { return TRUE; }
        CString GetPrintFileName() override { return CString(); }
        BOOL OnPreparePrinting(CPrintInfo* pInfo) override
        {
            bPrepared = DoPreparePrinting(pInfo) != FALSE;
            return bPrepared;
        }
        int nDrawn = 0;
        // Starts as true, so the false expected below proves that OnPreparePrinting ran and was
        // refused.
        bool bPrepared = true;
    };
    CNamelessFileView view;
    view.OnFilePrint();
    EXPECT_FALSE(view.bPrepared);
    EXPECT_EQ(view.nDrawn, 0);

    CREATESTRUCT cs;
    cs.style = LONG(WS_CHILD | WS_BORDER);
    EXPECT_TRUE(view.PreCreateWindow(cs));
    EXPECT_STREQ(cs.lpszClass, "AfxFrameOrView70s");
    EXPECT_EQ(cs.style & LONG(WS_BORDER), 0);
    EXPECT_NE(cs.dwExStyle & WS_EX_CLIENTEDGE, 0u);
}

TEST_F(PrintTest, ScrollSizesTakeTheirDefaultsFromTheTotal)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pView = dynamic_cast<CScrollView*>(pDoc->GetNextView(pos));
    ASSERT_NE(pView, nullptr);

    // Without page and line sizes, the page is a tenth of the total and the line a tenth of the
    // page: 1000 gives 100 and 10, 500 gives 50 and 5.
    pView->SetScrollSizes(MM_TEXT, CSize(1000, 500));
    EXPECT_EQ(pView->GetPageSize(), CSize(100, 50));
    EXPECT_EQ(pView->GetLineSize(), CSize(10, 5));
    // Each direction is settled by itself: a negative size counts by its amount, so -200 becomes
    // 200 and -7 becomes 7, while a 0 takes the default. The line width is then a tenth of the
    // given page, 200 / 10 = 20, and not of the total.
    pView->SetScrollSizes(MM_TEXT, CSize(1000, 500), CSize(-200, 0), CSize(0, -7));
    EXPECT_EQ(pView->GetPageSize(), CSize(200, 50));
    EXPECT_EQ(pView->GetLineSize(), CSize(20, 7));

    // A wheel event with Ctrl held does not scroll; without it one line is scrolled.
    pView->SetScrollSizes(MM_TEXT, CSize(5000, 5000), CSize(100, 100), CSize(10, 10));
    pView->ScrollToDevicePosition(CPoint(0, 0));
    EXPECT_FALSE(pView->OnMouseWheel(MK_CONTROL, -120, CPoint()));
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 0));
    // A negative wheel delta raises the vertical position; the 20 expected here is twice the line
    // height of 10 set above.
    EXPECT_TRUE(pView->OnMouseWheel(0, -120, CPoint()));
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 20));

    // Centred and smaller than the window: a negative position.
    pView->SetCenter(TRUE);
    pView->SetScrollSizes(MM_TEXT, CSize(10, 10));
    CRect client;
    pView->GetClientRect(&client);
    // The formula below holds only for a window larger than the content. With a client width of
    // 210 the x position is -((210 - 10) / 2) = -100, so the content starts 100 pixels in from the
    // left.
    ASSERT_GT(client.Width(), 10);
    EXPECT_EQ(pView->GetDeviceScrollPosition(),
        CPoint(-((client.Width() - 10) / 2), -((client.Height() - 10) / 2)));
}

// There is no print preview: the command shows the message of its string and nothing else.
// The wheel distance is a tenth of the size in each enabled direction.
TEST_F(PrintTest, PrintPreviewOnlyShowsItsMessageAndWheelDistancesAreATenth)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pView = dynamic_cast<CScrollView*>(pDoc->GetNextView(pos));
    ASSERT_NE(pView, nullptr);
    {
        // Has to exist before the command is called, since the message box is modal and the call
        // returns only once the box is closed.
        test::ModalCloser closer;
        pView->OnFilePrintPreview();
        EXPECT_TRUE(closer.acted());
        CString message;
        message.LoadString(61705);
        EXPECT_EQ(closer.seenText(), QString::fromUtf8(message.GetString()));
    }
    EXPECT_EQ(pView->GetWheelScrollDistance(CSize(100, 50), TRUE, TRUE), CSize(10, 5));
    EXPECT_EQ(pView->GetWheelScrollDistance(CSize(100, 50), TRUE, FALSE), CSize(10, 0));
    EXPECT_EQ(pView->GetWheelScrollDistance(CSize(100, 50), FALSE, TRUE), CSize(0, 5));
}

// Scroll codes move by a line or a page, to the ends or to the thumb; the other direction's byte
// of 8 or more leaves that bar alone, and scrolling stops at the limits.
TEST_F(PrintTest, ScrollCodesMoveByTheirStepAndStopAtTheLimits)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pView = dynamic_cast<CScrollView*>(pDoc->GetNextView(pos));
    ASSERT_NE(pView, nullptr);
    // Page and line sizes differ between the two directions, so a step taken from the wrong one
    // shows up in the position.
    pView->SetScrollSizes(MM_TEXT, CSize(5000, 5000), CSize(100, 200), CSize(10, 20));
    const int nLimitX = pView->GetScrollLimit(SB_HORZ);
    const int nLimitY = pView->GetScrollLimit(SB_VERT);
    // The cases move as far as 250 across and 220 down; limits above 300 keep the line, page and
    // thumb steps from being cut short.
    ASSERT_GT(nLimitX, 300);
    ASSERT_GT(nLimitY, 300);

    struct Case
    {
        const char* what;
        // The low byte holds the horizontal code and the high byte the vertical one; 0xFF in
        // either byte leaves that direction where it is.
        UINT nCode;
        UINT nPos;
        CPoint expected;
    };
    // The rows run in order on one view and build on each other. Horizontally the line and page
    // steps give 10, 110, 100 and 0; vertically a page and a line give 200 and 220, which the
    // thumb row then keeps while it sets x to 250.
    const Case cases[] = {
        { "line down", 0xFF00 | SB_LINEDOWN, 0, CPoint(10, 0) },
        { "page down", 0xFF00 | SB_PAGEDOWN, 0, CPoint(110, 0) },
        { "line up", 0xFF00 | SB_LINEUP, 0, CPoint(100, 0) },
        { "page up below zero", 0xFF00 | SB_PAGEUP, 0, CPoint(0, 0) },
        { "vertical page down", (SB_PAGEDOWN << 8) | 0xFF, 0, CPoint(0, 200) },
        { "vertical line down", (SB_LINEDOWN << 8) | 0xFF, 0, CPoint(0, 220) },
        { "thumb", 0xFF00 | SB_THUMBTRACK, 250, CPoint(250, 220) },
        { "bottom", (SB_BOTTOM << 8) | 0xFF, 0, CPoint(250, nLimitY) },
        { "end right", 0xFF00 | SB_BOTTOM, 0, CPoint(nLimitX, nLimitY) },
        { "top", (SB_TOP << 8) | 0xFF, 0, CPoint(nLimitX, 0) },
    };
    pView->ScrollToDevicePosition(CPoint(0, 0));
    for (const Case& c : cases) {
        pView->OnScroll(c.nCode, c.nPos, TRUE);
        EXPECT_EQ(pView->GetDeviceScrollPosition(), c.expected) << c.what;
    }

    // Without the do-scroll flag a move is only reported.
    pView->ScrollToDevicePosition(CPoint(0, 0));
    // With FALSE the result tells whether the view would move, and the position stays as it was.
    EXPECT_TRUE(pView->OnScrollBy(CSize(30, 40), FALSE));
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 0));
    EXPECT_FALSE(pView->OnScrollBy(CSize(-30, -40), TRUE)) << "already at the start";
    EXPECT_TRUE(pView->OnScrollBy(CSize(30, 40), TRUE));
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(30, 40));

    EXPECT_EQ(pView->GetWheelScrollDistance(CSize(100, 50), TRUE, FALSE), CSize(10, 0));
    EXPECT_EQ(pView->GetWheelScrollDistance(CSize(100, 50), FALSE, TRUE), CSize(0, 5));
}

// Records what a view hands the DC before it draws.
class MapModeRecordingDC : public CDC
{
public:
    // The overrides keep their arguments and do not call CDC, so the test sees just what
    // OnPrepareDC passes in.
    int SetMapMode(int nMapMode) override
    {
        mapModes.push_back(nMapMode);
        return 0;
    }
    CSize SetWindowExt(int cx, int cy) override
    {
        windowExt = CSize(cx, cy);
        return CSize();
    }
    CSize SetViewportExt(int cx, int cy) override
    {
        viewportExt = CSize(cx, cy);
        return CSize();
    }
    CPoint SetViewportOrg(int x, int y) override
    {
        origin = CPoint(x, y);
        return CPoint();
    }
    // A list and not a single value, so that a missing or repeated SetMapMode call fails the
    // comparison too.
    std::vector<int> mapModes;
    CSize windowExt;
    CSize viewportExt;
    // Starts at a value the view is not expected to set, so finding (0, 0) proves that
    // SetViewportOrg was called.
    CPoint origin { -1, -1 };
};

TEST_F(PrintTest, AScrollViewHandsItsMapModeToTheDcEvenWhenItIsZero)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pView = dynamic_cast<CScrollView*>(pDoc->GetNextView(pos));
    ASSERT_NE(pView, nullptr);

    // Pairs the mode given to the view with the one the DC must receive. MM_SCALETOFIT is a mode
    // of the scroll view alone and reaches the DC as MM_ANISOTROPIC; the other two pass unchanged.
    const struct
    {
        int nViewMode;
        int nDcMode;
    } cases[] = { { 0, 0 }, { MM_TEXT, MM_TEXT }, { MM_SCALETOFIT, MM_ANISOTROPIC } };
    for (const auto& c : cases) {
        pView->SetScrollSizes(c.nViewMode, CSize(3000, 2000));
        MapModeRecordingDC dc;
        pView->OnPrepareDC(&dc, nullptr);
        EXPECT_EQ(dc.mapModes, std::vector<int> { c.nDcMode }) << c.nViewMode;
        EXPECT_EQ(dc.origin, CPoint(0, 0)) << c.nViewMode;
    }
    // Scaled to fit, the logical total maps onto the device total.
    MapModeRecordingDC scaled;
    // Relies on the last row of the loop, which left the view in MM_SCALETOFIT with a total of
    // 3000 by 2000.
    pView->OnPrepareDC(&scaled, nullptr);
    EXPECT_EQ(scaled.windowExt, CSize(3000, 2000));
    // The device total is not fixed by this test, so it is only checked to have been set to
    // something other than an empty size.
    EXPECT_FALSE(scaled.viewportExt == CSize());
}

} // namespace
} // namespace qm::test
