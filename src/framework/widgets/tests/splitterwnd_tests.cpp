#include "framework/widgets/splitterwnd.h"

#include "framework/controls/scrollbar.h"
#include "framework/docview/tests/docviewtestsupport.h"
#include "framework/widgets/scrview.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QSplitter>

#include <memory>

namespace qm::test {

// A splitter that records the scroll style it was given.
class SplitterTestWnd : public CSplitterWnd
{
public:
    void SetScrollStyle(DWORD dwStyle) override { m_dwScrollStyle = dwStyle; }
    DWORD m_dwScrollStyle = 0xFFFFFFFF;
};

// A splitter whose upper pane stays when the lower one goes, as the MIDI frames' splitter.
class UpperStayingSplitter : public SplitterTestWnd
{
public:
    UpperStayingSplitter() { m_bUpperPaneStays = true; }
};

namespace {

// The splitter's id in the test frames, apart from the frame's own view.
constexpr UINT kSplitterTestId = 0xE9F0;

class SplitterWndTest : public DocViewTest
{
protected:
    void SetUp() override
    {
        DocViewTest::SetUp();
        m_pDoc = NewDocument(AddTemplate(129, kZavDocString));
        ASSERT_NE(m_pDoc, nullptr);
        m_pFrame = FramesOf(m_pDoc).front();
        ASSERT_NE(m_pFrame, nullptr);
    }

    // A dynamic splitter of scrolling views over the test document.
    bool CreateDynamic(int nMaxRows = 2, int nMaxCols = 1)
    {
        return CreateDynamic(m_splitter, nMaxRows, nMaxCols);
    }
    bool CreateDynamic(CSplitterWnd& splitter, int nMaxRows = 2, int nMaxCols = 1)
    {
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CScrView);
        context.m_pCurrentDoc = m_pDoc;
        context.m_pCurrentFrame = m_pFrame;
        return splitter.Create(m_pFrame, nMaxRows, nMaxCols, CSize(10, 10), &context,
                   WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT, kSplitterTestId)
            != FALSE;
    }

    TestDocument* m_pDoc = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    SplitterTestWnd m_splitter; // outlives the frames closed in TearDown
};

// A change of the display or of the system settings, under either name, lays the panes out again.
TEST(SplitterWndMapTest, DisplayAndSettingChangesReachOnDisplayChange)
{
    const MessageMapEntry* pEntries = CSplitterWnd::GetThisMessageMap()->lpEntries;
    EXPECT_EQ(UINT(WM_WININICHANGE), 0x1Au);
    for (UINT nMessage : { UINT(WM_DISPLAYCHANGE), UINT(WM_WININICHANGE), UINT(WM_SETTINGCHANGE) })
        EXPECT_NE(AfxFindMessageEntry(pEntries, nMessage, 0, 0), nullptr) << nMessage;
}

TEST_F(SplitterWndTest, DynamicSplitterHasTwoRowsWithTheFirstCollapsed)
{
    ASSERT_TRUE(CreateDynamic());
    Settle();
    EXPECT_EQ(m_splitter.GetRowCount(), 2);
    EXPECT_EQ(m_splitter.GetColumnCount(), 1);
    EXPECT_EQ(m_splitter.m_dwScrollStyle, DWORD(WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT));
    EXPECT_EQ(m_splitter.GetDynamicViewClass(), RUNTIME_CLASS(CScrView));
    EXPECT_EQ(m_pFrame->FindChild(kSplitterTestId), &m_splitter);

    QSplitter* pSplitter = m_splitter.GetSplitter();
    ASSERT_NE(pSplitter, nullptr);
    ASSERT_EQ(pSplitter->count(), 2);
    EXPECT_EQ(pSplitter->orientation(), Qt::Vertical);
    EXPECT_EQ(pSplitter->sizes().value(0), 0);
    EXPECT_GT(pSplitter->sizes().value(1), 0);

    // The panes are views of the document under their pane ids, each with scroll bars of its own.
    for (int row = 0; row < 2; ++row) {
        auto* pView = dynamic_cast<CScrView*>(m_splitter.GetPane(row, 0));
        ASSERT_NE(pView, nullptr) << row;
        EXPECT_EQ(pView->GetDocument(), m_pDoc);
        EXPECT_EQ(m_splitter.GetChildId(pView), UINT(m_splitter.IdFromRowCol(row, 0)));
        EXPECT_EQ(pSplitter->widget(row), pView->GetSafeHwnd());
        CScrollBar* pHorz = pView->GetScrollBarCtrl(SB_HORZ);
        CScrollBar* pVert = pView->GetScrollBarCtrl(SB_VERT);
        ASSERT_NE(pHorz, nullptr);
        ASSERT_NE(pVert, nullptr);
        EXPECT_EQ(pView->GetChildId(pHorz), UINT(AFX_IDW_HSCROLL_FIRST));
        EXPECT_EQ(pView->GetChildId(pVert), UINT(AFX_IDW_VSCROLL_FIRST));
        EXPECT_EQ(pView->GetParentSplitter(), &m_splitter);
        EXPECT_EQ(pView->GetParentFrame(), m_pFrame);
    }
}

// A splitter whose upper pane stays starts with that pane alone; splitting adds a pane below
// that shows the same document, and deleting the row takes it away again.
TEST_F(SplitterWndTest, UpperPaneStaysAndSplittingAddsTheLowerPane)
{
    UpperStayingSplitter splitter;
    ASSERT_TRUE(CreateDynamic(splitter));
    splitter.MoveWindow(0, 0, 200, 300);
    Settle();
    EXPECT_TRUE(splitter.IsUpperPaneStaying());
    EXPECT_EQ(splitter.GetRowCount(), 1);
    CWnd* pUpper = splitter.GetPane(0, 0);
    ASSERT_NE(pUpper, nullptr);
    EXPECT_EQ(splitter.GetPane(1, 0), nullptr);
    ASSERT_EQ(splitter.GetSplitter()->count(), 1);

    ASSERT_TRUE(splitter.SplitRow(200));
    EXPECT_EQ(splitter.GetRowCount(), 2);
    auto* pLower = dynamic_cast<CScrView*>(splitter.GetPane(1, 0));
    ASSERT_NE(pLower, nullptr);
    EXPECT_EQ(pLower->GetDocument(), m_pDoc);
    EXPECT_EQ(splitter.GetSplitter()->count(), 2);
    EXPECT_GT(splitter.GetSplitter()->sizes().value(0), 0);
    // No third row.
    EXPECT_TRUE(splitter.SplitRow(100));
    EXPECT_EQ(splitter.GetRowCount(), 2);

    splitter.DeleteRow(1);
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 0), pUpper);
    EXPECT_EQ(splitter.GetPane(1, 0), nullptr);
    splitter.DestroyWindow();
}

TEST_F(SplitterWndTest, PaneIdsAndRowDeletion)
{
    EXPECT_EQ(m_splitter.IdFromRowCol(1, 2), 0xE912);
    EXPECT_EQ(m_splitter.IdFromRowCol(0, 0), 0xE900);
    ASSERT_TRUE(CreateDynamic());
    CWnd* pSecond = m_splitter.GetPane(1, 0);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(m_splitter.GetPane(-1, 0), nullptr);
    EXPECT_EQ(m_splitter.GetPane(0, 16), nullptr);

    // Deleting the first row moves the second pane up under the first pane id.
    m_splitter.DeleteRow(0);
    EXPECT_EQ(m_splitter.GetRowCount(), 1);
    EXPECT_EQ(m_splitter.GetPane(0, 0), pSecond);
    EXPECT_EQ(m_splitter.GetPane(1, 0), nullptr);
    m_splitter.DeleteRow(5); // no such row: nothing
    EXPECT_EQ(m_splitter.GetRowCount(), 1);
}

TEST_F(SplitterWndTest, BadSizesCreateNoSplitter)
{
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CScrView);
    EXPECT_FALSE(
        m_splitter.Create(m_pFrame, 1, 1, CSize(0, 0), &context, SPLS_DYNAMIC_SPLIT, kSplitterTestId));
    EXPECT_FALSE(
        m_splitter.Create(m_pFrame, 2, 17, CSize(0, 0), &context, SPLS_DYNAMIC_SPLIT, kSplitterTestId));
    EXPECT_FALSE(m_splitter.CreateStatic(m_pFrame, 0, 1, 0, kSplitterTestId));
    EXPECT_EQ(m_splitter.GetSafeHwnd(), nullptr);
}

TEST_F(SplitterWndTest, SplitPositionIsCappedAtNinetyFivePercent)
{
    ASSERT_TRUE(CreateDynamic());
    Settle();
    QSplitter* pSplitter = m_splitter.GetSplitter();
    // Panes that may get small, so that the share is the splitter's own.
    for (int i = 0; i < pSplitter->count(); ++i)
        pSplitter->widget(i)->setMinimumSize(1, 1);
    const int nHeight = pSplitter->height();
    ASSERT_GT(nHeight, 100);
    const int nTotal = pSplitter->sizes().value(0) + pSplitter->sizes().value(1);
    struct Case
    {
        int position;
        double share;
    };
    const Case cases[] = {
        { nHeight / 2, 0.5 },
        { nHeight, 0.95 },
        { nHeight * 3, 0.95 },
        { -50, 0.0 },
    };
    for (const Case& c : cases) {
        m_splitter.SetSplitPosition(c.position);
        EXPECT_NEAR(pSplitter->sizes().value(0), c.share * nTotal, 2.0) << c.position;
    }
    EXPECT_TRUE(m_splitter.SplitRow(nHeight / 2));
    m_splitter.CollapseFirstPane();
    EXPECT_EQ(pSplitter->sizes().value(0), 0);
}

TEST_F(SplitterWndTest, TheFramesActiveViewIsTheActivePaneButNeighboursDoNotScroll)
{
    ASSERT_TRUE(CreateDynamic());
    auto* pPane = dynamic_cast<CView*>(m_splitter.GetPane(1, 0));
    ASSERT_NE(pPane, nullptr);
    m_splitter.SetActivePane(1, 0);
    EXPECT_EQ(m_pFrame->GetActiveView(), pPane);
    int row = 7;
    int col = 7;
    EXPECT_EQ(m_splitter.GetActivePane(&row, &col), pPane);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 0);
    EXPECT_TRUE(m_splitter.CanActivateNext());
    m_splitter.ActivateNext(FALSE); // wraps to the first row
    EXPECT_EQ(m_pFrame->GetActiveView(), m_splitter.GetPane(0, 0));
    EXPECT_FALSE(m_splitter.DoScroll(pPane, 0x0100, TRUE));
    EXPECT_FALSE(m_splitter.DoScrollBy(pPane, CSize(0, 10), TRUE));
    // Without a current size no column can be split off.
    EXPECT_FALSE(m_splitter.SplitColumn(100));

    // The frame's own view is no pane of this splitter.
    CView* pFrameView = nullptr;
    for (POSITION pos = m_pDoc->GetFirstViewPosition(); pos && !pFrameView;)
        pFrameView = dynamic_cast<TestView*>(m_pDoc->GetNextView(pos));
    ASSERT_NE(pFrameView, nullptr);
    m_pFrame->SetActiveView(pFrameView, TRUE);
    ASSERT_EQ(m_pFrame->GetActiveView(), pFrameView);
    row = col = 7;
    EXPECT_EQ(m_splitter.GetActivePane(&row, &col), nullptr);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(col, -1);
}

// Closing the pane the user works in leaves the frame with the other pane active, so the
// view's commands stay enabled and its keys keep arriving.
TEST_F(SplitterWndTest, DeletingTheActivePanesRowActivatesTheNeighbour)
{
    UpperStayingSplitter splitter;
    ASSERT_TRUE(CreateDynamic(splitter));
    splitter.MoveWindow(0, 0, 200, 300);
    Settle();
    CWnd* pUpper = splitter.GetPane(0, 0);
    ASSERT_NE(pUpper, nullptr);
    ASSERT_TRUE(splitter.SplitRow(150));
    ASSERT_NE(splitter.GetPane(1, 0), nullptr);
    splitter.SetActivePane(1, 0);
    splitter.DeleteRow(1);
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_EQ(m_pFrame->GetActiveView(), pUpper);
    splitter.DestroyWindow();

    // An inactive row goes without moving the activation; the active pane moves up a row.
    ASSERT_TRUE(CreateDynamic());
    CWnd* pLower = m_splitter.GetPane(1, 0);
    ASSERT_NE(pLower, nullptr);
    m_splitter.SetActivePane(1, 0);
    m_splitter.DeleteRow(0);
    EXPECT_EQ(m_pFrame->GetActiveView(), pLower);
    int row = 7;
    int col = 7;
    EXPECT_EQ(m_splitter.GetActivePane(&row, &col), pLower);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
}

TEST_F(SplitterWndTest, ViewsInPanesUseTheSplitterBarsOfTheirRowAndColumn)
{
    ASSERT_TRUE(m_splitter.CreateStatic(m_pFrame, 1, 2, 0, kSplitterTestId));
    CCreateContext context;
    context.m_pCurrentDoc = m_pDoc;
    ASSERT_TRUE(m_splitter.CreateView(0, 1, RUNTIME_CLASS(TestView), CSize(50, 50), &context));
    EXPECT_FALSE(m_splitter.CreateView(0, 2, RUNTIME_CLASS(TestView), CSize(50, 50), &context));
    auto* pView = dynamic_cast<CView*>(m_splitter.GetPane(0, 1));
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetParentSplitter(), &m_splitter);

    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_HORZ, CRect(0, 0, 30, 30), &m_splitter, AFX_IDW_HSCROLL_FIRST + 1));
    EXPECT_EQ(pView->GetScrollBarCtrl(SB_HORZ), &bar);
    // The splitter made no bar for row 0, and the frame's bars are not the pane's.
    EXPECT_EQ(pView->GetScrollBarCtrl(SB_VERT), nullptr);
}

TEST_F(SplitterWndTest, KeyboardSplitTracksTheBarOfTheLayout)
{
    struct Case
    {
        const char* name;
        int rows;
        int cols;
        bool dynamic;
        bool result;
        int code;
    };
    const Case cases[] = {
        { "dynamic: two rows, one column", 2, 1, true, true, 101 },
        { "static two by two", 2, 2, false, true, 301 },
        { "static one row, two columns", 1, 2, false, true, 201 },
        { "static single pane", 1, 1, false, false, 0 },
    };
    for (const Case& c : cases) {
        SplitterTestWnd splitter;
        if (c.dynamic) {
            CCreateContext context;
            context.m_pNewViewClass = RUNTIME_CLASS(CScrView);
            context.m_pCurrentDoc = m_pDoc;
            ASSERT_TRUE(splitter.Create(
                m_pFrame, c.rows, c.cols, CSize(0, 0), &context, SPLS_DYNAMIC_SPLIT, kSplitterTestId + 1))
                << c.name;
        } else {
            ASSERT_TRUE(splitter.CreateStatic(m_pFrame, c.rows, c.cols, 0, kSplitterTestId + 1)) << c.name;
        }
        EXPECT_EQ(splitter.DoKeyboardSplit() != FALSE, c.result) << c.name;
        EXPECT_EQ(splitter.IsTracking() != FALSE, c.result) << c.name;
        EXPECT_EQ(splitter.GetTrackedHitCode(), c.code) << c.name;
        CWnd::ReleaseCapture();
        m_pFrame->UnregisterChild(&splitter);
        splitter.DestroyWindow();
    }
}

// Each pane's views make scroll bars of their own; a user's step on one moves that pane alone, and
// by one step: the bar has moved before it reports the step.
TEST_F(SplitterWndTest, APanesOwnScrollBarsStepThatPaneOnce)
{
    ASSERT_TRUE(CreateDynamic());
    m_splitter.SetSplitPosition(150);
    Settle();
    CScrView* panes[2] = { dynamic_cast<CScrView*>(m_splitter.GetPane(0, 0)),
        dynamic_cast<CScrView*>(m_splitter.GetPane(1, 0)) };
    for (CScrView* pPane : panes) {
        ASSERT_NE(pPane, nullptr);
        pPane->SetScrollSizes(CSize(5000, 5000), CSize(10, 10));
    }
    Settle();
    struct Case
    {
        int nPane;
        int nBar;
        QAbstractSlider::SliderAction action;
        int nStep; // pixels, the line size; 0 for a page
    };
    const Case cases[] = {
        { 1, SB_VERT, QAbstractSlider::SliderSingleStepAdd, 10 },
        { 1, SB_HORZ, QAbstractSlider::SliderPageStepAdd, 0 },
        { 0, SB_VERT, QAbstractSlider::SliderPageStepAdd, 0 },
        { 0, SB_HORZ, QAbstractSlider::SliderSingleStepAdd, 10 },
    };
    for (const Case& c : cases) {
        CScrView* pPane = panes[c.nPane];
        CScrView* pOther = panes[1 - c.nPane];
        CScrollBar* pBar = pPane->GetScrollBarCtrl(c.nBar);
        ASSERT_NE(pBar, nullptr);
        ASSERT_NE(pBar->GetSlider(), nullptr);
        const auto along = [&c](CPoint p) { return c.nBar == SB_HORZ ? p.x : p.y; };
        const int nBefore = along(pPane->GetScrollPosition());
        const CPoint otherBefore = pOther->GetScrollPosition();
        const int nStep = c.nStep ? c.nStep : pBar->GetSlider()->pageStep();
        pBar->GetSlider()->triggerAction(c.action);
        Settle();
        EXPECT_EQ(along(pPane->GetScrollPosition()), nBefore + nStep) << c.nPane << " " << c.nBar;
        EXPECT_EQ(pOther->GetScrollPosition(), otherBefore) << c.nPane << " " << c.nBar;
    }
}

// A splitter whose row and column sizes and scroll bars a test lays out by hand, as RecalcLayout
// would in a splitter that draws its own bars.
class HandLaidSplitter : public SplitterTestWnd
{
public:
    void SetCurrentSizes(std::initializer_list<int> rows, std::initializer_list<int> cols)
    {
        int row = 0;
        for (int nSize : rows)
            m_pRowInfo[row++].nCurSize = nSize;
        int col = 0;
        for (int nSize : cols)
            m_pColInfo[col++].nCurSize = nSize;
    }
    void SetLayout(int nRows, int nCols, BOOL bHasVScroll, BOOL bHasHScroll)
    {
        m_nRows = nRows;
        m_nCols = nCols;
        m_bHasVScroll = bHasVScroll;
        m_bHasHScroll = bHasHScroll;
    }
    CRect GetTracker() const { return m_rectTracker; }
    CPoint GetTrackOffset() const { return m_ptTrackOffset; }
};

// Row 0 is 50 high and column 0 90 wide inside borders of 2; the bars after them are 7 wide.
TEST_F(SplitterWndTest, HitTestFindsTheBarsCrossingsAndSplitterBoxes)
{
    HandLaidSplitter splitter;
    ASSERT_TRUE(splitter.CreateStatic(m_pFrame, 2, 2, 0, kSplitterTestId + 1));
    splitter.MoveWindow(0, 0, 200, 200);
    splitter.SetCurrentSizes({ 50, 60 }, { 90, 80 });
    CRect client;
    splitter.GetClientRect(&client);
    ASSERT_GT(client.Width(), 110);
    ASSERT_GT(client.Height(), 70);
    const int x0 = client.left + 2;
    const int y0 = client.top + 2;
    const struct
    {
        const char* name;
        CPoint pt;
        int code;
    } cases[] = {
        { "inside the first pane", { x0 + 10, y0 + 10 }, 0 },
        { "bar after column 0", { x0 + 92, y0 + 10 }, 201 },
        { "first pixel of that bar", { x0 + 90, y0 + 10 }, 201 },
        { "just past that bar", { x0 + 97, y0 + 10 }, 0 },
        { "bar after row 0", { x0 + 10, y0 + 53 }, 101 },
        { "crossing of both", { x0 + 92, y0 + 53 }, 301 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitter.HitTest(c.pt), c.code) << c.name;

    // The splitter boxes exist only with scroll bars and room for another row or column; they
    // start from the inside rectangle, which is empty here.
    splitter.SetLayout(1, 1, TRUE, TRUE);
    EXPECT_EQ(splitter.HitTest(CPoint(client.right - 4, y0 + 2)), 1);
    EXPECT_EQ(splitter.HitTest(CPoint(x0 + 2, client.bottom - 4)), 2);
    splitter.SetLayout(2, 2, TRUE, TRUE);
    EXPECT_EQ(splitter.HitTest(CPoint(client.right - 4, y0 + 2)), 0);
    m_pFrame->UnregisterChild(&splitter);
}

TEST_F(SplitterWndTest, HitRectsAndTrackingStartFromTheBarsPlace)
{
    HandLaidSplitter splitter;
    ASSERT_TRUE(splitter.CreateStatic(m_pFrame, 2, 2, 0, kSplitterTestId + 1));
    splitter.MoveWindow(0, 0, 200, 200);
    splitter.SetCurrentSizes({ 50, 60 }, { 90, 80 });
    CRect client;
    splitter.GetClientRect(&client);
    ASSERT_EQ(client, CRect(0, 0, 200, 200));
    client.InflateRect(-2, -2);
    const struct
    {
        int code;
        CRect rect;
        CPoint offset;
    } cases[] = {
        // Bars are 7 - (2 * 2 - 1) = 4 thick and tracked from their middle.
        { 101, CRect(client.left, client.top + 51, client.right, client.top + 55), CPoint(0, -2) },
        { 201, CRect(client.left + 91, client.top, client.left + 95, client.bottom), CPoint(-2, 0) },
        { 1, CRect(client.left, client.top, client.right, client.top + 4), CPoint(0, -2) },
        { 2, CRect(client.left, client.top, client.left + 4, client.bottom), CPoint(-2, 0) },
        { 999, client, CPoint(0, 0) },
    };
    for (const auto& c : cases) {
        CRect rect;
        splitter.GetHitRect(c.code, rect);
        EXPECT_EQ(rect, c.rect) << c.code;
        EXPECT_EQ(splitter.GetTrackOffset(), c.offset) << c.code;
    }

    splitter.StartTracking(0);
    EXPECT_FALSE(splitter.IsTracking());
    splitter.StartTracking(201);
    EXPECT_TRUE(splitter.IsTracking());
    EXPECT_EQ(splitter.GetTrackedHitCode(), 201);
    EXPECT_EQ(splitter.GetTracker(), cases[1].rect);
    EXPECT_EQ(CWnd::GetCapture(), &splitter);
    // Losing the capture stops nothing here: StopTracking is the derived splitter's.
    CWnd::ReleaseCapture();
    m_pFrame->UnregisterChild(&splitter);
}

// Tracking a row's size to below its minimum, or so far that the next row is squeezed below its
// minimum, deletes a row of a dynamic splitter; a static splitter keeps its rows.
TEST_F(SplitterWndTest, TrackingARowBeyondItsMinimumsDeletesARow)
{
    const struct
    {
        const char* name;
        bool bDynamic;
        int y;
        int nRowsAfter;
        int nIdealAfter;
    } cases[] = {
        { "dynamic, below the minimum", true, 5, 1, -1 },
        { "dynamic, squeezing the next row", true, 95, 1, 95 },
        { "dynamic, within the minimums", true, 40, 2, 40 },
        { "static, below the minimum", false, 5, 2, 0 },
    };
    for (const auto& c : cases) {
        HandLaidSplitter splitter;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CScrView);
        context.m_pCurrentDoc = m_pDoc;
        ASSERT_TRUE(splitter.Create(m_pFrame, 2, 1, CSize(10, 10), &context,
            c.bDynamic ? DWORD(SPLS_DYNAMIC_SPLIT) : 0u, kSplitterTestId + 1))
            << c.name;
        splitter.SetCurrentSizes({ 50, 50 }, { 100 });
        CWnd* pFirst = splitter.GetPane(0, 0);
        ASSERT_NE(pFirst, nullptr);
        // The tracked position is taken into the first pane's coordinates.
        CPoint origin(0, 0);
        pFirst->ClientToScreen(&origin);
        splitter.ScreenToClient(&origin);
        splitter.TrackRowSize(origin.y + c.y, 0);
        EXPECT_EQ(splitter.GetRowCount(), c.nRowsAfter) << c.name;
        if (c.nIdealAfter >= 0 && c.nRowsAfter == 2) {
            EXPECT_EQ(splitter.GetRowInfoRecord(0)->nIdealSize, c.nIdealAfter) << c.name;
        }
        m_pFrame->UnregisterChild(&splitter);
        splitter.DestroyWindow();
    }
}

// A double click on the bar after row 0 of a dynamic splitter deletes the row after it.
TEST_F(SplitterWndTest, DoubleClickOnARowBarDeletesTheNextRow)
{
    HandLaidSplitter splitter;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CScrView);
    context.m_pCurrentDoc = m_pDoc;
    ASSERT_TRUE(
        splitter.Create(m_pFrame, 2, 1, CSize(10, 10), &context, SPLS_DYNAMIC_SPLIT, kSplitterTestId + 1));
    splitter.MoveWindow(0, 0, 200, 200);
    splitter.SetCurrentSizes({ 50, 50 }, { 100 });
    CWnd* pFirst = splitter.GetPane(0, 0);
    CRect client;
    splitter.GetClientRect(&client);
    splitter.OnLButtonDblClk(0, CPoint(client.left + 12, client.top + 2 + 53));
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 0), pFirst);
    m_pFrame->UnregisterChild(&splitter);
    splitter.DestroyWindow();
}

} // namespace
} // namespace qm::test
