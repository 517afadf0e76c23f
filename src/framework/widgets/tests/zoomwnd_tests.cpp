/*
 * Exercises the rectangle conversions, the zoom window and the page preview against exact values,
 * mostly without showing anything on screen. Many cases share one object and run in sequence, so
 * an expected value often depends on the calls before it. The zoom window tests follow one flag
 * word from setting a mode through the popup menu to the profile, and check that a loaded page and
 * its scaled bitmap are reused. Others destroy a window while its widget lives on, or close it
 * with and without an owner. The preview tests draw into an in-memory image and read its pixels
 * back.
 */
#include "framework/widgets/pagepreviewwnd.h"
#include "framework/widgets/zoomwnd.h"

#include "framework/core/shortrect.h"
#include "framework/gdi/dc.h"
#include "framework/io/macpreferences.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/menu.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/winapp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace qm {

// Rectangles print as their edges in failure messages (defined with the geometry tests).
void PrintTo(const CRect& rect, std::ostream* os);

namespace {

// Width and height become exclusive right and bottom edges, so x 10 with width 30 gives right 40,
// and y 20 with height 40 gives bottom 60.
TEST(RectConversions, PositionAndSizeRectanglesRoundTrip)
{
    const CRect rect = XYWHToCRect(TRectXYWH { 10, 20, 30, 40 });
    EXPECT_EQ(rect, CRect(10, 20, 40, 60));
    const TRectXYWH back = CRectToXYWH(rect);
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.y, 20);
    EXPECT_EQ(back.width, 30);
    EXPECT_EQ(back.height, 40);
    // The member forms, also for empty, inverted and negative rectangles.
    const struct
    {
        TRectXYWH xywh;
        CRect rect;
    } cases[] = { { { 10, 20, 30, 40 }, CRect(10, 20, 40, 60) }, { { 0, 0, 0, 0 }, CRect(0, 0, 0, 0) },
        { { -5, -7, 3, 2 }, CRect(-5, -7, -2, -5) }, { { 8, 9, -4, -6 }, CRect(8, 9, 4, 3) } };
    // Each case is converted both ways, so negative sizes must survive: x 8 with width -4 gives
    // right 4, and 4 - 8 gives -4 back. Nothing may normalise the edges on the way.
    for (const auto& c : cases) {
        EXPECT_EQ(c.xywh.ConvertXYWHToCRect(), c.rect);
        const TRectXYWH converted = TRectXYWH::ConvertCRectToXYWH(c.rect);
        EXPECT_EQ(std::vector<int>({ converted.x, converted.y, converted.width, converted.height }),
            std::vector<int>({ c.xywh.x, c.xywh.y, c.xywh.width, c.xywh.height }));
    }
    // Short rectangles keep the low 16 bits of each edge. 70000 wraps to 4464 and 70010 to 4474,
    // so the width of 10 is still right although the position is not.
    const TShortRect cut = XYWHToShortRect(TRectXYWH { 70000, 0, 10, 5 });
    EXPECT_EQ(cut.left, std::int16_t(70000));
    EXPECT_EQ(cut.right, std::int16_t(70010));
    EXPECT_EQ(cut.bottom, 5);
    CPoint to(0, 0);
    CopyPoint(CPoint(3, -4), to);
    EXPECT_EQ(to, CPoint(3, -4));
}

// The low byte holds the zoom and the bits above it must come through every mode change. The
// window starts at 0x10102, which is 50 percent.
TEST(ZoomWnd, ZoomModesReplaceTheLowByteOnly)
{
    CZoomWnd wnd;
    EXPECT_EQ(wnd.GetZoomFlags(), 0x10102u);
    EXPECT_EQ(wnd.GetZoomPercent(), 50);
    struct Case
    {
        int nEntry;
        int nResult;
        DWORD dwFlags;
        int nPercent;
    };
    // The rows run in order on one window, so each expectation includes what earlier rows did.
    // Entry 2 turns 0x10102 into 0x10104; the rejected entries 4 and -1 leave that value alone;
    // entry 0 then gives 0x10101.
    const Case cases[] = {
        { 1, 1, 0x10102, 50 }, { 2, 2, 0x10104, 25 }, { 4, -1, 0x10104, 25 }, { -1, -1, 0x10104, 25 },
        { 0, 0, 0x10101, 100 }, { 3, 3, 0x10101, 100 }, // the empty entry clears and sets nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wnd.SetZoomMode(c.nEntry), c.nResult) << c.nEntry;
        EXPECT_EQ(wnd.GetZoomFlags(), c.dwFlags) << c.nEntry;
        EXPECT_EQ(wnd.GetZoomPercent(), c.nPercent) << c.nEntry;
    }
    EXPECT_EQ(CZoomWnd::GetZoomEntry(286), 1);
    EXPECT_EQ(CZoomWnd::GetZoomEntry(288), -1);
    // The flags are 0x10101 by now. Entry 0 has value 1 and overlaps them, entry 1 has value 2 and
    // does not, and entry 7 is out of range and answers 0.
    EXPECT_NE(wnd.IsZoomEntrySet(0), 0u);
    EXPECT_EQ(wnd.IsZoomEntrySet(1), 0u);
    EXPECT_EQ(wnd.IsZoomEntrySet(7), 0u);
}

// The flag is used up by the first refresh it blocks. That SetView returns false and stores
// neither point nor value; an identical second call goes through.
TEST(ZoomWnd, SkipFlagSwallowsOneRefresh)
{
    CZoomWnd wnd;
    wnd.SetFlagsMiddleByte(0xFFFF, 0x8000 | 0x0042);
    EXPECT_EQ(wnd.GetFlagsMiddleByte(), 0x8000u); // only the bits of the middle byte are taken
    const CPoint point(5, 6);
    EXPECT_FALSE(wnd.SetView(&point, 9));
    EXPECT_EQ(wnd.GetFlagsMiddleByte(), 0u);
    EXPECT_EQ(wnd.GetViewPoint(), CPoint(0, 0));
    EXPECT_TRUE(wnd.SetView(&point, 9));
    EXPECT_EQ(wnd.GetViewPoint(), point);
    EXPECT_EQ(wnd.GetViewValue(), 9);
    // A null point means "keep the last point": only the value changes, to 3.
    EXPECT_TRUE(wnd.SetView(nullptr, 3));
    EXPECT_EQ(wnd.GetViewPoint(), point);
    // Clearing the skip flag must not disturb the bits above the middle byte.
    EXPECT_EQ(wnd.GetFlagsHighByte(), 0x10000u);
}

// LoadImage answers true only when it has read a new page. False can therefore mean either a
// failed load or a page that is already held, and GetImage tells the two apart.
TEST(ZoomWnd, LoadsAPageOnceAndScalesItOncePerPercentage)
{
    QTemporaryDir dir;
    // A page of 80 by 40 pixels gives a bitmap of exactly 40 by 20 at 50 percent, so no rounding
    // enters the check.
    QImage page(80, 40, QImage::Format_Mono);
    page.fill(1);
    for (int x = 0; x < 40; ++x)
        page.setPixel(x, 10, 0);
    const std::string path = dir.filePath("page.bmp").toStdString();
    ASSERT_TRUE(page.save(QString::fromStdString(path), "BMP"));

    CZoomWnd wnd;
    EXPECT_FALSE(wnd.LoadImage(dir.filePath("missing.bmp").toUtf8().constData(), 1));
    EXPECT_EQ(wnd.GetImage(), nullptr);
    EXPECT_EQ(wnd.GetScaledBitmap(50), nullptr);
    ASSERT_TRUE(wnd.LoadImage(path.c_str(), 1));
    ASSERT_NE(wnd.GetImage(), nullptr);

    CBitmap* pHalf = wnd.GetScaledBitmap(50);
    ASSERT_NE(pHalf, nullptr);
    EXPECT_EQ(pHalf->GetBitmapDimension(), CSize(40, 20));
    // Qt changes a pixmap's cache key when its contents change. An equal key after the second
    // request shows that the bitmap was not scaled again, which the equal pointer alone would not
    // show.
    const qint64 firstKey = pHalf->GetPixmap() ? pHalf->GetPixmap()->cacheKey() : -1;
    EXPECT_EQ(wnd.GetScaledBitmap(50), pHalf);
    EXPECT_EQ(pHalf->GetPixmap() ? pHalf->GetPixmap()->cacheKey() : -1, firstKey);
    EXPECT_EQ(wnd.GetCachedPercent(), 50);

    // The same file and page: nothing reloads, the bitmap stays.
    EXPECT_FALSE(wnd.LoadImage(path.c_str(), 1));
    EXPECT_EQ(wnd.GetCachedPercent(), 50);

    // A name differing in letter case is another file; a path of any length is taken.
    const std::string upper = dir.filePath("PAGE.bmp").toStdString();
    ASSERT_TRUE(page.save(QString::fromStdString(upper), "BMP"));
    EXPECT_TRUE(wnd.LoadImage(upper.c_str(), 1));
    // A newly loaded page resets the cached percentage to 0, so the next request has to scale from
    // the new page.
    EXPECT_EQ(wnd.GetCachedPercent(), 0);
    // The three folder names and the two separators between them already make 302 characters,
    // above the 300 checked below, however short the temporary directory's path is.
    const QString folders = QString(100, 'a') + "/" + QString(100, 'b') + "/" + QString(100, 'c');
    ASSERT_TRUE(QDir(dir.path()).mkpath(folders));
    const std::string longPath = dir.filePath(folders + "/page.bmp").toStdString();
    ASSERT_GT(longPath.size(), 300u);
    ASSERT_TRUE(page.save(QString::fromStdString(longPath), "BMP"));
    EXPECT_TRUE(wnd.LoadImage(longPath.c_str(), 1));
    EXPECT_STREQ(wnd.GetImagePath(), longPath.c_str());

    // A null path unloads: it empties the stored path and frees the page, and still answers false.
    EXPECT_FALSE(wnd.LoadImage(nullptr, 0));
    EXPECT_STREQ(wnd.GetImagePath(), "");
    EXPECT_EQ(wnd.GetImage(), nullptr);
}

TEST(ZoomWnd, PopupMenuChecksTheCurrentZoom)
{
    // The score view serves the zoom commands; their actions exist before the menu is built.
    for (int id : { 285, 286, 287 })
        QMQtActionManager::Instance()->GetOrCreateAction(id);
    CZoomWnd wnd;
    CMenu menu;
    ASSERT_EQ(menu.LoadMenu(CZoomWnd::kPopupMenuId), 1);
    // Entry 2 sets the low byte to 4. The entries' values are the single bits 1, 2 and 4, so only
    // command 287 overlaps it and gets the check mark.
    wnd.SetZoomMode(2);
    wnd.OnInitMenu(&menu);
    const struct
    {
        UINT nCommand;
        bool bChecked;
    } expected[] = { { 285, false }, { 286, false }, { 287, true } };
    for (const auto& item : expected) {
        // CheckMenuItem answers the state it replaces.
        EXPECT_EQ(menu.CheckMenuItem(item.nCommand, MF_UNCHECKED),
            item.bChecked ? UINT(MF_CHECKED) : UINT(MF_UNCHECKED))
            << item.nCommand;
    }
}

// A window whose view has gone hides itself when closed; with an owner it leaves the hiding to the
// owner's show/hide command.
TEST(ZoomWnd, ClosingWithoutAnOwnerHidesTheWindow)
{
    // The owner is a bare CWnd that never gets a window of its own, so nothing carries out the
    // command posted to it. The zoom window then stays visible with its shown flag at 1.
    CWnd owner;
    for (CWnd* pOwner : { static_cast<CWnd*>(nullptr), &owner }) {
        CZoomWnd wnd(pOwner);
        ASSERT_TRUE(wnd.Create(CZoomWnd::IDD, nullptr));
        wnd.SetShownFlag(1);
        wnd.ShowWindow(SW_SHOW);
        ASSERT_TRUE(wnd.IsWindowVisible());
        wnd.GetSafeHwnd()->close();
        EXPECT_EQ(wnd.IsWindowVisible() != FALSE, pOwner != nullptr) << (pOwner ? "owner" : "none");
        EXPECT_EQ(wnd.GetShownFlag(), pOwner ? 1 : 0);
        wnd.DestroyWindow();
    }
}

// A destroyed window's widget may still be painted before its deferred deletion; it then draws
// nothing through the window object that is gone.
TEST(ZoomWnd, AWidgetLeftByADestroyedWindowPaintsWithoutIt)
{
    CWnd owner;
    QPointer<QWidget> pWidget;
    {
        // The inner block ends the window object's life while the QPointer goes on watching the
        // widget, which makes the repaint below happen with no CZoomWnd behind it.
        CZoomWnd wnd(&owner);
        ASSERT_TRUE(wnd.Create(CZoomWnd::IDD, nullptr));
        wnd.ShowWindow(SW_SHOW);
        pWidget = wnd.GetSafeHwnd();
        auto* pFrame = pWidget->findChild<QMQtPaintFrame*>();
        ASSERT_NE(pFrame, nullptr);
        EXPECT_EQ(pFrame->GetDrawTarget(), static_cast<IPaintTarget*>(&wnd));
        wnd.DestroyWindow();
        EXPECT_EQ(pFrame->GetDrawTarget(), nullptr);
    }
    ASSERT_FALSE(pWidget.isNull()) << "the widget goes with the next deferred deletion";
    pWidget->repaint();
    QCoreApplication::processEvents();
    // processEvents does not carry out deferred deletions when no event loop is running, so they
    // are sent explicitly before the widget is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pWidget.isNull());
}

// Hiding the window stores its zoom flags in the profile; showing it reads them back.
TEST(ZoomWnd, HidingStoresTheZoomFlagsAndShowingReadsThemBack)
{
    const char* pszName = "ZoomWndProfileTest";
    // The application object provides the profile that the window reads and writes, so it is made
    // before the window and released after it.
    auto app = std::make_unique<CWinApp>(pszName);
    {
        CZoomWnd wnd;
        ASSERT_TRUE(wnd.Create(CZoomWnd::IDD, nullptr));
        wnd.SetZoomMode(2);
        ASSERT_EQ(wnd.GetZoomFlags(), 0x10104u);
        wnd.ShowWindow(SW_SHOW);
        wnd.ShowWindow(SW_HIDE);
        EXPECT_EQ(app->GetProfileInt("Settings", "ZoomWndFlags", 0), 0x10104);

        // The profile is changed behind the hidden window's back. Only a real read on showing can
        // turn its 0x10104 into 0x10101.
        app->WriteProfileInt("Settings", "ZoomWndFlags", 0x10101);
        wnd.ShowWindow(SW_SHOW);
        EXPECT_EQ(wnd.GetZoomFlags(), 0x10101u);
        EXPECT_EQ(wnd.GetZoomPercent(), 100);
        wnd.DestroyWindow();
    }
    // The store's path is built from the application's registry key, so it has to be fetched
    // before the application is released. The file is then removed so that no later run finds old
    // settings.
    const QString path = CMacPreferences(app->GetRegistryKey(), pszName).GetStorePath();
    app.reset();
    QFile::remove(path);
}

TEST(ZoomWnd, WindowPlacementStaysOnTheAvailableArea)
{
    const CRect available(0, 0, 800, 600);
    // The default is a square of 256 pixels against the right edge and 100 below the top: 800 -
    // 256 = 544 and 100 + 256 = 356.
    EXPECT_EQ(CZoomWnd::DefaultRect(available), CRect(544, 100, 800, 356));
    struct Case
    {
        CRect stored;
        CRect expected;
    };
    // The first case lies 156 too far right and 156 too low, so both offsets are -156. In the last
    // one the right edge first pulls the rectangle to -200..800, then the left edge pushes it to
    // 0..1000. The size never changes.
    const Case cases[] = {
        { CRect(700, 500, 956, 756), CRect(544, 344, 800, 600) },
        { CRect(-50, -20, 206, 236), CRect(0, 0, 256, 256) },
        { CRect(10, 10, 266, 266), CRect(10, 10, 266, 266) },
        { CRect(-100, 0, 900, 100), CRect(0, 0, 1000, 100) }, // wider than the area: the left edge wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZoomWnd::KeepRectOnScreen(c.stored, available), c.expected);
}

TEST(PagePreview, FitsThePageAndMapsPointsBack)
{
    CRect page;
    // The height of 100 limits the fit, not the width of 200: at a scale of 0.095 the 1000 units
    // of each side become 95 pixels. The checks below allow one pixel for rounding.
    const double scale = CPagePreviewWnd::FitPage(CRect(0, 0, 200, 100), CSize(1000, 1000), &page);
    EXPECT_NEAR(scale, 0.095, 1e-12);
    EXPECT_NEAR(page.Width(), 95, 1);
    EXPECT_EQ(page.Width(), page.Height());
    EXPECT_LE(std::abs(page.left - (200 - page.right)), 1); // centred
    EXPECT_LE(std::abs(page.top - (100 - page.bottom)), 1);
    // A page without width has no usable scale; the answer is 0 and the output rectangle is
    // emptied rather than left with the previous page.
    EXPECT_EQ(CPagePreviewWnd::FitPage(CRect(0, 0, 200, 100), CSize(0, 10), &page), 0.0);
    EXPECT_TRUE(page.IsRectEmpty());
}

TEST(PagePreview, MarginsLargerThanThePageLieOnItsEdges)
{
    QWidget parent;
    parent.resize(200, 200);
    CWnd parentWnd;
    parentWnd.Attach(&parent);
    CPagePreviewWnd preview;
    ASSERT_TRUE(preview.Create("", 0, CRect(0, 0, 100, 100), &parentWnd, 1234));
    // Margins of 500 on a page of 100 would put the guide lines far outside the sheet, so they
    // have to be held at its edges.
    EXPECT_EQ(preview.SetPage(CSize(100, 100), CRect(500, 500, 500, 500), 1), 1);

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The inner block ends the drawing context before any pixel of the image is read.
        CDC dc(&preview, new QPainter(&image));
        preview.OnDraw(&dc);
    }
    CRect pageRect;
    // The same client area and page size as in the preview give the sheet's position, so the pixel
    // checks need no fixed coordinates.
    CPagePreviewWnd::FitPage(CRect(0, 0, 100, 100), CSize(100, 100), &pageRect);
    const QRgb guide = qRgb(0xDC, 0xDC, 0xDC);
    // Every guide line falls on an edge of the sheet; the sheet inside stays white.
    EXPECT_EQ(image.pixel(pageRect.left, pageRect.CenterPoint().y), guide);
    EXPECT_EQ(image.pixel(pageRect.CenterPoint().x, pageRect.top), guide);
    EXPECT_EQ(image.pixel(pageRect.CenterPoint().x, pageRect.CenterPoint().y), qRgb(255, 255, 255));
    // The shadow lies 4 pixels down and right.
    EXPECT_EQ(image.pixel(pageRect.right + 2, pageRect.bottom + 2), guide);
    EXPECT_EQ(preview.DeviceToPage(CPoint(pageRect.left, pageRect.top)), CPoint(0, 0));
    preview.DestroyWindow();
    // The parent widget lives on this function's stack, so the wrapper lets go of it before both
    // go out of scope.
    parentWnd.Detach();
}

} // namespace
} // namespace qm
