#include "framework/widgets/scrollzoomview.h"

#include "framework/controls/scrollbar.h"
#include "framework/core/cmdui.h"
#include "framework/docview/tests/docviewtestsupport.h"
#include "framework/gdi/dc.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/menu.h"
#include "framework/windows/qmqtaction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QWheelEvent>

#include <cmath>
#include <map>
#include <memory>

namespace qm::test {

// A zooming view over one page of a given size and origin; its content is the page at the zoom.
class ScrollZoomTestView : public CScrollZoomView
{
    DECLARE_DYNCREATE(ScrollZoomTestView)
public:
    CSize GetPageSize() override { return m_page; }
    CPoint GetPageOrigin(bool) override { return m_origin; }
    void OnUpdate(CView*, LPARAM, CObject*) override
    {
        SetScrollSizes(
            CSize(DocToDevice(m_page.cx + 2 * m_origin.x), DocToDevice(m_page.cy + 2 * m_origin.y)),
            CSize(20, 20));
    }

    CSize m_page { 0, 0 };
    CPoint m_origin { 0, 0 };
};

IMPLEMENT_DYNCREATE(ScrollZoomTestView, CScrollZoomView)

namespace {

// Zoom settings as the Display page keeps them, with the MDI settings the frames read.
class ScrollZoomTestSettings : public IPropertiesOwner
{
public:
    ScrollZoomTestSettings(int nUnits, double fCalibration)
    {
        CreateDialogProperties(false);
        AddInt(kZoomPageUnitsProperty, false, nUnits);
        AddDouble(kZoomCalibrationProperty, false, fCalibration);
        CreateHiddenProperties(false);
        AddBool(kMdiTabbedProperty, false, false);
        AddInt(kMdiArrangementProperty, false, -1);
    }
};

// Records what an update handler did to a command.
class ScrollZoomRecordingCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override { m_enabled = bOn != FALSE; }
    void SetRadio(BOOL bOn) override { m_radio = bOn != FALSE ? 1 : 0; }

    bool m_enabled = false;
    int m_radio = -1; // -1: not touched
};

class ScrollZoomViewTest : public DocViewTest
{
protected:
    void SetUp() override
    {
        DocViewTest::SetUp();
        UseSettings(0, 4.3);
        auto* pTemplate = new CMultiDocTemplate(
            131, RUNTIME_CLASS(TestDocument), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(ScrollZoomTestView));
        pTemplate->SetFullDocString(kZavDocString);
        m_app->AddDocTemplate(pTemplate);
        CDocument* pDoc = pTemplate->OpenDocumentFile(nullptr, TRUE);
        ASSERT_NE(pDoc, nullptr);
        POSITION pos = pDoc->GetFirstViewPosition();
        m_pView = dynamic_cast<ScrollZoomTestView*>(pDoc->GetNextView(pos));
        ASSERT_NE(m_pView, nullptr);
        Settle();
    }
    void TearDown() override
    {
        DocViewTest::TearDown();
        m_zoomSettings.reset();
    }

    void UseSettings(int nUnits, double fCalibration)
    {
        auto settings = std::make_unique<ScrollZoomTestSettings>(nUnits, fCalibration);
        SetSettingsApp(settings.get());
        m_zoomSettings = std::move(settings);
    }

    // A page large enough to scroll in both directions, shown at the zoom.
    void ShowPage(CSize page, double fZoom)
    {
        m_pView->m_page = page;
        m_pView->SetZoomFactor(fZoom);
        m_pView->OnUpdate(nullptr, 0, nullptr);
        Settle();
        m_pView->OnUpdate(nullptr, 0, nullptr);
    }

    std::map<UINT, ScrollZoomRecordingCmdUI> UpdateAll()
    {
        std::map<UINT, ScrollZoomRecordingCmdUI> result;
        for (UINT id = ID_ZOOM_8; id <= ID_ZOOM_MAXIMUM; ++id) {
            ScrollZoomRecordingCmdUI& ui = result[id];
            ui.m_nID = id;
            m_pView->OnUpdateZoomCommand(&ui);
        }
        return result;
    }

    std::unique_ptr<ScrollZoomTestSettings> m_zoomSettings;
    ScrollZoomTestView* m_pView = nullptr;
};

TEST_F(ScrollZoomViewTest, LargeContentGetsABarUnitAndScrollsInDevicePixels)
{
    m_pView->SetScrollSizes(CSize(200000, 10), CSize(10, 10));
    Settle();
    m_pView->SetScrollSizes(CSize(200000, 10), CSize(10, 10));
    const int nPage = m_pView->GetScrollPageSize().cx;
    ASSERT_GT(nPage, 100);

    // A range of 99000 pixels: unit 99000 / 32760 + 1 = 4, bar maximum 24750.
    m_pView->SetScrollSizes(CSize(99000 + nPage, 10), CSize(10, 10));
    EXPECT_EQ(m_pView->GetScrollRangeSize().cx, 99000);
    EXPECT_EQ(m_pView->GetBarUnit(SB_HORZ), 4);
    EXPECT_EQ(m_pView->GetBarMaximum().cx, 24750);
    EXPECT_EQ(m_pView->GetDeviceScrollMax(SB_HORZ), 99000);
    // The content is lower than the page: no vertical range.
    EXPECT_EQ(m_pView->GetBarMaximum().cy, 0);

    struct Case
    {
        const char* name;
        UINT code;
        int pos;
        int expected;
    };
    const Case cases[] = {
        { "thumb track", SB_THUMBTRACK, 40001, 40000 },
        { "line down: one line of bar units", SB_LINEDOWN, 0, 40040 },
        { "thumb track beyond the maximum", SB_THUMBTRACK, 500000, 99000 },
        { "thumb track to a negative position: the start", SB_THUMBTRACK, -8, 0 },
        { "top", SB_TOP, 0, 0 },
        { "bottom", SB_BOTTOM, 0, 99000 },
        { "line up at the limit", SB_LINEUP, 0, 98960 },
    };
    for (const Case& c : cases) {
        if (c.code == SB_THUMBTRACK)
            m_pView->HScrollTo(c.code, c.pos);
        else
            m_pView->OnHScroll(c.code, 0, nullptr);
        EXPECT_EQ(m_pView->GetScrollPosition().x, c.expected) << c.name;
        EXPECT_EQ(m_pView->GetDeviceScrollPos(SB_HORZ), c.expected) << c.name;
    }
    EXPECT_TRUE(m_pView->OnScrollBy(CSize(0, 0), TRUE));
    // Without scrolling, the step is worked out and the bar left where it was.
    EXPECT_TRUE(m_pView->OnScroll(0xFF00 | SB_TOP, 0, FALSE));
    EXPECT_TRUE(m_pView->OnScrollBy(CSize(-500, 0), FALSE));
    EXPECT_EQ(m_pView->GetScrollPosition().x, 98960);

    // A smaller content keeps the device position as far as its range allows, and none at all
    // when it fits the page.
    m_pView->SetScrollSizes(CSize(nPage + 5000, 10), CSize(10, 10));
    EXPECT_EQ(m_pView->GetBarUnit(SB_HORZ), 1);
    EXPECT_EQ(m_pView->GetScrollPosition().x, 5000);
    // Scrolling horizontally to a pixel offset lands on whole lines of 10 pixels, within the range.
    for (const Case& c : { Case { "inside", SB_THUMBTRACK, 1237, 1230 },
             Case { "negative", SB_THUMBTRACK, -15, 0 }, Case { "beyond", SB_THUMBTRACK, 9999, 5000 } }) {
        m_pView->ScrollHorizontally(c.code, c.pos);
        EXPECT_EQ(m_pView->GetScrollPosition().x, c.expected) << c.name;
    }
    m_pView->SetScrollSizes(CSize(nPage / 2, 10), CSize(10, 10));
    EXPECT_EQ(m_pView->GetBarMaximum().cx, 0);
    EXPECT_EQ(m_pView->GetScrollPosition().x, 0);
}

// A resize repeats the sizes for the new page: the device position stays as far as the new range
// allows.
TEST_F(ScrollZoomViewTest, ResizingKeepsTheDevicePositionWithinTheNewRange)
{
    // The view fills its frame's sub-window.
    QWidget* pWindow = m_pView->GetWidget();
    while (pWindow && !qobject_cast<QMdiSubWindow*>(pWindow))
        pWindow = pWindow->parentWidget();
    ASSERT_NE(pWindow, nullptr);
    pWindow->resize(800, 600);
    Settle();
    const int nPage = m_pView->GetScrollPageSize().cx;
    ASSERT_GT(nPage, 400);
    m_pView->SetScrollSizes(CSize(nPage + 3000, 10), CSize(10, 10));
    m_pView->HScrollTo(SB_THUMBTRACK, 2900);
    ASSERT_EQ(m_pView->GetScrollPosition().x, 2900);

    // Narrower: the range grows and the position stays where it was.
    pWindow->resize(500, 600);
    Settle();
    const int nNarrower = m_pView->GetScrollPageSize().cx;
    ASSERT_LT(nNarrower, nPage);
    EXPECT_EQ(m_pView->GetScrollRangeSize().cx, nPage + 3000 - nNarrower);
    EXPECT_EQ(m_pView->GetScrollPosition().x, 2900);

    // At the end of the range, back to the first width: the range shrinks and the position with it.
    m_pView->OnHScroll(SB_BOTTOM, 0, nullptr);
    ASSERT_EQ(m_pView->GetScrollPosition().x, nPage + 3000 - nNarrower);
    pWindow->resize(800, 600);
    Settle();
    EXPECT_EQ(m_pView->GetScrollPageSize().cx, nPage);
    EXPECT_EQ(m_pView->GetScrollPosition().x, 3000);
}

TEST_F(ScrollZoomViewTest, HeaderOffsetsShrinkThePageAndShiftTheOrigin)
{
    m_pView->SetScrollSizes(CSize(5000, 5000), CSize(10, 10));
    const CSize page = m_pView->GetScrollPageSize();
    m_pView->m_nHHeaderOffset = 50;
    m_pView->m_nVHeaderOffset = 20;
    m_pView->SetScrollSizes(CSize(5000, 5000), CSize(10, 10));
    EXPECT_EQ(m_pView->GetScrollPageSize(), CSize(page.cx - 50, page.cy - 20));
    m_pView->ScrollToDevicePoint(CPoint(100, 200));
    CDC dc;
    m_pView->OnPrepareDC(&dc, nullptr);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(-100 + 50, -200 + 20));
}

TEST_F(ScrollZoomViewTest, WheelScrollsOneLineAndZoomsOnlyVerticallyWithControl)
{
    ShowPage(CSize(2000000, 2000000), 1.0);
    m_pView->ScrollToDevicePoint(CPoint(100, 100));
    const double fZoom = m_pView->GetZoom();
    struct Case
    {
        const char* name;
        UINT flags;
        short delta;
        CPoint scroll;
        double zoomRatio;
    };
    const Case cases[] = {
        { "down by a large delta: one line", 0, -600, CPoint(100, 120), 1.0 },
        { "up", 0, 120, CPoint(100, 100), 1.0 },
        { "right", MK_HWHEEL, -120, CPoint(120, 100), 1.0 },
        { "Ctrl with a horizontal turn: nothing", MK_CONTROL | MK_HWHEEL, 120, CPoint(120, 100), 1.0 },
    };
    for (const Case& c : cases) {
        m_pView->OnMouseWheel(c.flags, c.delta, CPoint());
        EXPECT_EQ(m_pView->GetScrollPosition(), c.scroll) << c.name;
        EXPECT_DOUBLE_EQ(m_pView->GetZoom(), fZoom * c.zoomRatio) << c.name;
    }
    m_pView->OnMouseWheel(MK_CONTROL, 120, CPoint());
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), fZoom * kZoomWheelStep);
    m_pView->OnMouseWheel(MK_CONTROL, -120, CPoint());
    EXPECT_NEAR(m_pView->GetZoom(), fZoom, 1e-12);
}

TEST_F(ScrollZoomViewTest, FourControlWheelStepsDoubleThePercentageAroundTheCentre)
{
    ShowPage(CSize(2000000, 2000000), 0.5);
    m_pView->ScrollToDevicePoint(CPoint(50, 60));
    const CPoint centre = m_pView->GetVisibleCentre(false);
    const double fPercent = m_pView->GetZoomPercent();
    QWidget* pViewport = m_pView->GetScrollArea()->viewport();
    for (int step = 0; step < 4; ++step) {
        const QPointF at(pViewport->width() / 2.0, pViewport->height() / 2.0);
        QWheelEvent wheel(at, QPointF(pViewport->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pViewport, &wheel);
        // The centre stays within the truncations of a pixel or two that each step adds.
        const double fTolerance = (step + 1) * 2.0 * 100.0 / m_pView->GetZoom() + 2.0;
        const CPoint now = m_pView->GetVisibleCentre(false);
        EXPECT_NEAR(now.x, centre.x, fTolerance) << "step " << step;
        EXPECT_NEAR(now.y, centre.y, fTolerance) << "step " << step;
    }
    EXPECT_NEAR(m_pView->GetZoomPercent(), 2.0 * fPercent, 1e-9);
}

TEST_F(ScrollZoomViewTest, TheFramesZoomInCommandZoomsItsViewOneStepUntilTheFrameIsGone)
{
    ShowPage(CSize(2000000, 2000000), 0.5);
    CFrameWnd* pFrame = m_pView->GetParentFrame();
    ASSERT_NE(pFrame, nullptr);
    MenuTemplateItem popup;
    popup.nKind = MenuItemPopup;
    popup.children.push_back(pFrame->MakeZoomInCommand(QStringLiteral("Zoom &In")));
    ASSERT_TRUE(popup.children.front().HasCallback());
    CMenu menu;
    ASSERT_TRUE(menu.BuildFromTemplate(popup));
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().front()->text(), QStringLiteral("Zoom &In"));
    const double fPercent = m_pView->GetZoomPercent();
    menu.actions().front()->trigger();
    EXPECT_NEAR(m_pView->GetZoomPercent(), fPercent * 1.189207115002721, 1e-9);

    // A frame without a view, and a frame that is gone, take the command without effect.
    CFrameWnd bare;
    const MenuTemplateItem::Callback withoutView = *bare.MakeZoomInCommand(QString()).GetCallback();
    withoutView();
    const MenuTemplateItem::Callback afterwards = *pFrame->MakeZoomInCommand(QString()).GetCallback();
    m_pView->GetDocument()->SetModifiedFlag(FALSE);
    m_app->CloseAllDocuments(FALSE);
    Settle();
    m_pView = nullptr;
    afterwards();
}

TEST_F(ScrollZoomViewTest, DisplayFactorFollowsTheCalibrationSettings)
{
    struct Case
    {
        int units;
        double calibration;
        double factor;
    };
    const Case cases[] = {
        { 0, 4.3, 90.0936 },
        { 1, 10.922, 10.922 * 0.291 * 72.0 / 2.54 },
        { 2, 4.3, 0.0 },
        { -1, 4.3, 0.0 },
    };
    for (const Case& c : cases) {
        UseSettings(c.units, c.calibration);
        EXPECT_NEAR(GetZoomDisplayFactor(), c.factor, 1e-9) << c.units;
    }
    SetSettingsApp(nullptr);
    EXPECT_EQ(GetZoomDisplayFactor(), 0.0);
}

TEST_F(ScrollZoomViewTest, PercentageCommandsAreEnabledWithinTheLimitsAndCheckedWhenShown)
{
    ShowPage(CSize(3000, 4000), 1.0);
    m_pView->OnZoomCommand(40279); // "100%"
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), 100.0 / 90.0936);
    std::map<UINT, ScrollZoomRecordingCmdUI> states = UpdateAll();
    for (UINT id = ID_ZOOM_8; id <= ID_ZOOM_MAXIMUM; ++id) {
        const bool bEnabled = (id >= 40275 && id <= 40282) || id > ID_ZOOM_1600;
        EXPECT_EQ(states[id].m_enabled, bEnabled) << id;
        if (id <= ID_ZOOM_1600)
            EXPECT_EQ(states[id].m_radio, id == 40279 ? 1 : 0) << id;
        else
            EXPECT_EQ(states[id].m_radio, 0) << id;
    }

    // Beyond the maximum: the factor ends at the limit and no command is checked.
    m_pView->OnZoomCommand(ID_ZOOM_1600);
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), kZoomMaximum);
    states = UpdateAll();
    for (UINT id = ID_ZOOM_8; id <= ID_ZOOM_MAXIMUM; ++id)
        EXPECT_EQ(states[id].m_radio, -1) << id;
    m_pView->OnZoomCommand(ID_ZOOM_8);
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), kZoomMinimum);
    m_pView->OnZoomCommand(ID_ZOOM_MAXIMUM);
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), kZoomMaximum);

    // An unknown page unit: nothing is checked, 8% to 100% stay enabled, a percentage asks for
    // the maximum.
    UseSettings(5, 4.3);
    states = UpdateAll();
    for (UINT id = ID_ZOOM_8; id <= 40279; ++id) {
        EXPECT_TRUE(states[id].m_enabled) << id;
        EXPECT_EQ(states[id].m_radio, -1) << id;
    }
    m_pView->OnZoomCommand(40278);
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), kZoomMaximum);
    EXPECT_EQ(m_pView->GetZoomPercent(), 0.0);

    // A percentage set by its command is checked even where the product of factor and zoom comes
    // out a hair above it (12.000000000000002 here).
    struct Case
    {
        int units;
        double calibration;
        UINT id;
    };
    const Case cases[] = { { 0, 1.01, 40272 }, { 1, 10.922, 40279 }, { 0, 4.3, 40280 } };
    for (const Case& c : cases) {
        UseSettings(c.units, c.calibration);
        m_pView->OnZoomCommand(c.id);
        states = UpdateAll();
        EXPECT_EQ(states[c.id].m_radio, 1) << c.id << " at " << c.calibration;
    }
}

TEST_F(ScrollZoomViewTest, FitCommandsZoomToThePageOrAroundItsMiddle)
{
    CRect client;
    ShowPage(CSize(200000, 200000), 1.0);
    m_pView->GetClientRect(&client);
    ASSERT_GT(client.Width(), 100);
    m_pView->OnZoomCommand(ID_ZOOM_FIT_WIDTH);
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), client.Width() / 200000.0 * 100.0);
    m_pView->GetClientRect(&client);
    m_pView->OnZoomCommand(ID_ZOOM_FIT_HEIGHT);
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), client.Height() / 200000.0 * 100.0);

    // A page 40 device pixels wide or less (here none at all) zooms in by the square root of 2.
    struct Case
    {
        const char* name;
        CSize page;
        UINT id;
    };
    const Case cases[] = {
        { "no page, fit width", CSize(0, 0), ID_ZOOM_FIT_WIDTH },
        { "no page, fit height", CSize(0, 0), ID_ZOOM_FIT_HEIGHT },
        { "narrow page, fit width", CSize(3000, 3000), ID_ZOOM_FIT_WIDTH },
    };
    for (const Case& c : cases) {
        m_pView->m_page = c.page;
        m_pView->SetZoomFactor(1.0);
        m_pView->OnZoomCommand(c.id);
        EXPECT_DOUBLE_EQ(m_pView->GetZoom(), std::sqrt(2.0)) << c.name;
    }
    // Without a page the zoom keeps the document origin in place.
    EXPECT_EQ(m_pView->GetScrollPosition(), CPoint(0, 0));

    // A narrow page tall enough to scroll: the middle of its left-to-right line, far below the
    // window, keeps its place on the screen; centring the window instead would scroll less.
    ShowPage(CSize(3000, 20000000), 1.0);
    m_pView->ScrollToPoint(CPoint(0, 0), kZoomTopLeft, true);
    const int nMiddle = 10000000;
    const int nBefore = m_pView->DocToDevice(nMiddle) - m_pView->GetScrollPosition().y;
    m_pView->OnZoomCommand(ID_ZOOM_FIT_WIDTH);
    ASSERT_DOUBLE_EQ(m_pView->GetZoom(), std::sqrt(2.0));
    const int nAfter = m_pView->DocToDevice(nMiddle) - m_pView->GetScrollPosition().y;
    // The centre and the scroll truncate to whole units: a few pixels; the window's middle kept
    // instead would put the point some 40000 pixels further down.
    EXPECT_NEAR(nAfter, nBefore, 4);
    EXPECT_GT(m_pView->GetScrollPosition().y, 0);
}

TEST_F(ScrollZoomViewTest, ZoomRectanglesAndScrollTargetsStayInsideTheContent)
{
    ShowPage(CSize(2000000, 2000000), 1.0);
    CRect client;
    m_pView->GetClientRect(&client);

    // A drag of zero height fits its width only.
    CSelectionRect flat;
    flat.Begin({ CPoint(0, 100), CPoint(100000, 500000) });
    flat.Extend({ CPoint(300, 100), CPoint(400000, 500000) });
    m_pView->ZoomToRect(flat, kZoomCentre);
    EXPECT_DOUBLE_EQ(m_pView->GetZoom(), client.Width() / 300000.0 * 100.0);

    m_pView->SetZoom(2.0, CPoint(0, 0), kZoomCentre, true);
    EXPECT_EQ(m_pView->GetScrollPosition(), CPoint(0, 0));
    m_pView->SetZoom(2.0, CPoint(100000000, 100000000), kZoomCentre, true);
    EXPECT_EQ(m_pView->GetScrollPosition(),
        CPoint(m_pView->GetDeviceScrollMax(SB_HORZ), m_pView->GetDeviceScrollMax(SB_VERT)));
    EXPECT_GT(m_pView->GetScrollPosition().x, 0);

    m_pView->ScrollToPoint(CPoint(100, 120), kZoomTopLeft, true);
    EXPECT_EQ(m_pView->GetScrollPosition(), CPoint(100, 120));
    m_pView->ScrollToPoint(CPoint(client.Width(), client.Height()), kZoomCentre, true);
    EXPECT_EQ(m_pView->GetScrollPosition(),
        CPoint(client.Width() - client.Width() / 2, client.Height() - client.Height() / 2));
    m_pView->ScrollToPoint(CPoint(-50, -50), kZoomTopLeft, true);
    EXPECT_EQ(m_pView->GetScrollPosition(), CPoint(0, 0));

    // Factors that are no zoom change nothing.
    const double fZoom = m_pView->GetZoom();
    m_pView->ZoomAroundPoint(CPoint(10, 10), 0.0);
    m_pView->SetZoomFactor(std::nan(""));
    EXPECT_EQ(m_pView->GetZoom(), fZoom);
}

TEST_F(ScrollZoomViewTest, ZoomCommandsAreRegisteredForZoomViews)
{
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    struct CPlainView : CView
    {
        void OnDraw(CDC*) override { }
    } plainView;
    struct CPlainObject : CObject
    {
    } plainObject;
    // A document-level entry added later still runs after the view's.
    QMQtAction* pLast = pManager->FindAction(int(ID_ZOOM_MAXIMUM));
    ASSERT_NE(pLast, nullptr);
    pLast->AddCommandHandler(
        kCommandLevelDocument, [](CObject*) { return false; }, [](CObject*) {});
    for (UINT id = ID_ZOOM_8; id <= ID_ZOOM_MAXIMUM; ++id) {
        SCOPED_TRACE(id);
        QMQtAction* pAction = pManager->FindAction(int(id));
        ASSERT_NE(pAction, nullptr);
        const std::vector<TCommandHandler>& handlers = pAction->GetHandlers();
        ASSERT_FALSE(handlers.empty());
        const TCommandHandler& first = handlers.front();
        EXPECT_EQ(first.level, kCommandLevelView);
        EXPECT_TRUE(first.isTarget(m_pView));
        EXPECT_FALSE(first.isTarget(&plainView)) << "only zooming views take the command";
        EXPECT_FALSE(first.isTarget(&plainObject));
        for (std::size_t i = 1; i < handlers.size(); ++i)
            EXPECT_LE(handlers[i - 1].level, handlers[i].level);
    }
}

TEST(SelectionRect, DragNeedsMoreThanFortyPixels)
{
    struct Case
    {
        CPoint end;
        bool drag;
    };
    const Case cases[] = {
        { CPoint(140, 140), false },
        { CPoint(141, 100), true },
        { CPoint(100, 141), true },
        { CPoint(59, 100), true },
        { CPoint(60, 60), false },
    };
    for (const Case& c : cases) {
        CSelectionRect rect;
        rect.Begin({ CPoint(100, 100), CPoint(0, 0) });
        rect.Extend({ c.end, CPoint(0, 0) });
        EXPECT_EQ(rect.IsDrag(), c.drag) << c.end.x << "," << c.end.y;
    }
}

TEST(SelectionRect, FirstDrawingHasNothingToErase)
{
    CSelectionRect rect;
    rect.Begin({ CPoint(10, 10), CPoint(100, 100) });
    rect.Extend({ CPoint(30, 5), CPoint(300, 50) });
    rect.UpdateDirection();
    EXPECT_TRUE(rect.IsEndAboveStart());

    CRect* pOld = nullptr;
    CRect* pNew = nullptr;
    CRect moved;
    rect.GetDrawRects(&pOld, &pNew, CRect(0, 0, 10, 10), &moved, CPoint(0, 0));
    EXPECT_EQ(pOld, nullptr);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(*pNew, CRect(10, 10, 30, 5));
    delete pNew;

    rect.Extend({ CPoint(50, 60), CPoint(500, 600) });
    rect.GetDrawRects(&pOld, &pNew, CRect(0, 0, 10, 10), &moved, CPoint(5, 7));
    ASSERT_NE(pOld, nullptr);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(*pOld, CRect(10, 10, 30, 5));
    EXPECT_EQ(*pNew, CRect(10, 10, 50, 60));
    EXPECT_EQ(moved, CRect(-5, -7, 5, 3));
    delete pOld;
    delete pNew;
}

} // namespace
} // namespace qm::test
