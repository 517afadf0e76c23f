/*
 * Checks the CDC drawing context, a GDI-style layer over QPainter, by drawing into small in-memory
 * images and comparing exact pixels. A typical test builds a GdiCanvas, selects pens and brushes
 * into its context, draws, calls Finish and only then reads pixels or the bounding box of what was
 * drawn. Ownership and lookup tests wrap a QPainter in a context by hand, and window tests combine
 * a QWidget, a CWnd and the contexts made for them. Two kinds of state recur throughout: what the
 * context remembers (selections, origin, position) and what the underlying painter holds, which
 * some calls change and others must leave alone.
 */
#include "framework/gdi/dc.h"

#include "framework/gdi/bitmap.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "framework/winapi/gdifunctions.h"
#include "framework/windows/wnd.h"
#include "gditestsupport.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qm {
namespace {

using test::GdiCanvas;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// Pixels read back are 0xAARRGGBB, while a COLORREF keeps red in its low byte: RGB(255, 0, 0) is
// 0x000000FF, yet the pixel it paints is 0xFFFF0000. The two sets of constants are therefore not
// interchangeable.
constexpr QRgb kRedPixel = 0xFFFF0000u;
constexpr QRgb kBluePixel = 0xFF0000FFu;
constexpr QRgb kBlackPixel = 0xFF000000u;
constexpr QRgb kWhitePixel = 0xFFFFFFFFu;

// --- Shapes ------------------------------------------------------------------------------------------

TEST(DcShapeTest, RectangleFillsWholePixelsAndOutlinesThroughPixelCentres)
{
    GdiCanvas canvas(40, 40);
    CBrush brush(kRed);
    CPen pen(PS_SOLID, 0, kBlue);
    canvas.dc->SelectObject(&brush);
    canvas.dc->SelectObject(&pen);
    EXPECT_TRUE(canvas.dc->Rectangle(10, 10, 20, 20));
    canvas.Finish();
    // Right and bottom are exclusive, so Rectangle(10, 10, 20, 20) covers pixels 10 to 19. The
    // one-pixel outline takes 10 and 19, which leaves 11 to 18 for the fill.
    for (int i = 10; i <= 19; ++i) {
        EXPECT_EQ(canvas.Pixel(i, 10), kBluePixel) << i;
        EXPECT_EQ(canvas.Pixel(i, 19), kBluePixel) << i;
        EXPECT_EQ(canvas.Pixel(10, i), kBluePixel) << i;
        EXPECT_EQ(canvas.Pixel(19, i), kBluePixel) << i;
    }
    EXPECT_EQ(canvas.Pixel(11, 11), kRedPixel);
    EXPECT_EQ(canvas.Pixel(18, 18), kRedPixel);
    EXPECT_EQ(canvas.Pixel(20, 15), kWhitePixel);
    EXPECT_EQ(canvas.Pixel(15, 20), kWhitePixel);
    EXPECT_EQ(canvas.Pixel(9, 15), kWhitePixel);
    EXPECT_EQ(canvas.InkBox(), QRect(10, 10, 10, 10));
}

TEST(DcShapeTest, NullPenDrawsOnlyTheFillAndMissingSelectionsUseBlackOutlineAndNoFill)
{
    {
        GdiCanvas canvas(40, 40);
        CBrush brush(kRed);
        CPen nullPen;
        ASSERT_TRUE(nullPen.CreateStockObject(NULL_PEN));
        canvas.dc->SelectObject(&brush);
        canvas.dc->SelectObject(&nullPen);
        canvas.dc->Rectangle(CRect(10, 10, 20, 20));
        canvas.Finish();
        // Without an outline the fill ends one pixel earlier at the right and bottom, at 18
        // instead of 19, hence a width and height of 9 where the outlined shape has 10.
        EXPECT_EQ(canvas.InkBox(), QRect(10, 10, 9, 9));
        EXPECT_EQ(canvas.Pixel(10, 10), kRedPixel);
        EXPECT_EQ(canvas.Pixel(18, 18), kRedPixel);
    }
    {
        // A fresh canvas is needed here, because the one above still has a brush and a null pen
        // selected.
        GdiCanvas canvas(40, 40);
        canvas.dc->Rectangle(10, 10, 20, 20);
        canvas.Finish();
        EXPECT_EQ(canvas.Pixel(10, 10), kBlackPixel);
        EXPECT_EQ(canvas.Pixel(19, 19), kBlackPixel);
        EXPECT_EQ(canvas.Pixel(15, 15), kWhitePixel) << "a context fills nothing until a brush is selected";
    }
}

TEST(DcShapeTest, FillsCoverTheirRectangleExactlyAtAnyOrigin)
{
    struct Case
    {
        const char* name;
        // Set as the viewport origin before the draw call runs, so draw works in logical
        // coordinates.
        CPoint origin;
        std::function<void(CDC&)> draw;
        // In device pixels, after adding the origin and cutting at the edges of the 30 x 30
        // canvas.
        QRect expected;
    };
    CBrush brush(kRed);
    // Expected rectangles are logical ones plus the origin. For the FillRect at (-5, -5), x from 2
    // to 12 becomes -3 to 7 and y from 3 to 8 becomes -2 to 3; only x 0 to 6 and y 0 to 2 lie on
    // the canvas, giving 7 x 3.
    const Case cases[] = {
        { "FillSolidRect", CPoint(0, 0), [](CDC& dc) { dc.FillSolidRect(3, 4, 5, 6, kRed); },
            QRect(3, 4, 5, 6) },
        { "FillSolidRect moved", CPoint(7, 2), [](CDC& dc) { dc.FillSolidRect(3, 4, 5, 6, kRed); },
            QRect(10, 6, 5, 6) },
        { "FillRect", CPoint(0, 0), [&](CDC& dc) { dc.FillRect(CRect(2, 3, 12, 8), &brush); },
            QRect(2, 3, 10, 5) },
        { "FillRect crossing a negative origin", CPoint(-5, -5),
            [&](CDC& dc) { dc.FillRect(CRect(2, 3, 12, 8), &brush); }, QRect(0, 0, 7, 3) },
        { "PatBlt", CPoint(1, 1),
            [&](CDC& dc) {
                dc.SelectObject(&brush);
                dc.PatBlt(2, 2, 4, 3, 0xF00021);
            },
            QRect(3, 3, 4, 3) },
        { "Rectangle at a negative origin", CPoint(-12, -12),
            [&](CDC& dc) {
                dc.SelectObject(&brush);
                CPen nullPen;
                nullPen.CreateStockObject(NULL_PEN);
                dc.SelectObject(&nullPen);
                dc.Rectangle(10, 10, 20, 20);
                // The pen is local to the lambda but the context lives on, so it is deselected
                // before it goes out of scope. The expected size follows from the null pen: the
                // fill covers 10 to 18, the origin of -12 moves that to -2 to 6, and 0 to 6
                // remains visible, 7 pixels.
                dc.SelectObject(static_cast<CPen*>(nullptr));
            },
            QRect(0, 0, 7, 7) },
    };
    for (const Case& c : cases) {
        GdiCanvas canvas(30, 30);
        canvas.dc->SetViewportOrg(c.origin);
        c.draw(*canvas.dc);
        canvas.Finish();
        EXPECT_EQ(canvas.InkBox(), c.expected) << c.name;
        // InkBox gives only the outer bounds; counting the coloured pixels shows that the fill has
        // no holes.
        EXPECT_EQ(canvas.CountNonWhite(c.expected), c.expected.width() * c.expected.height()) << c.name;
    }
}

TEST(DcShapeTest, FillRectLeavesItsBrushForShapesWithoutASelectedBrush)
{
    GdiCanvas canvas(40, 40);
    CBrush brush(kBlue);
    // The tiny fill in the corner matters only for its side effect: it leaves the blue brush in
    // the painter. The ellipse then fills with it, although no brush was ever selected and a fresh
    // context would fill nothing.
    canvas.dc->FillRect(CRect(0, 0, 1, 1), &brush);
    canvas.dc->Ellipse(10, 10, 30, 30);
    canvas.Finish();
    EXPECT_EQ(canvas.Pixel(20, 20), kBluePixel);
}

TEST(DcShapeTest, LineToStartsAtTheCurrentPositionAndMovesIt)
{
    GdiCanvas canvas(30, 30);
    CPen pen(PS_SOLID, 0, kBlue);
    canvas.dc->SelectObject(&pen);
    canvas.dc->SetViewportOrg(2, 3);
    EXPECT_EQ(canvas.dc->MoveTo(1, 1), CPoint(0, 0));
    EXPECT_TRUE(canvas.dc->LineTo(10, 1));
    EXPECT_EQ(canvas.dc->GetCurrentPosition(), CPoint(10, 1));
    // MoveTo answers the stored device position, (10, 1) plus the origin (2, 3), whereas
    // GetCurrentPosition above takes the origin off again. Code that restores a position from
    // MoveTo's answer has to allow for this.
    EXPECT_EQ(canvas.dc->MoveTo(0, 0), CPoint(12, 4)) << "the stored position includes the origin";
    canvas.Finish();
    // The line runs from logical x 1 to 10, device 3 to 12, and all 10 pixels are coloured. The
    // end point is drawn too, unlike with the Win32 LineTo, which stops one pixel before it.
    EXPECT_EQ(canvas.InkBox(), QRect(3, 4, 10, 1));
}

TEST(DcShapeTest, FrameRectOutlinesWithTheBrushAndKeepsThePainterState)
{
    GdiCanvas canvas(30, 30);
    CBrush brush(kRed);
    canvas.dc->SetViewportOrg(2, 1);
    canvas.dc->FrameRect(CRect(3, 4, 13, 14), &brush);
    canvas.dc->Rectangle(0, 0, 3, 3); // still no brush: a black outline around a white pixel
    canvas.Finish();
    EXPECT_EQ(canvas.Pixel(5, 5), kRedPixel);
    EXPECT_EQ(canvas.Pixel(14, 14), kRedPixel);
    EXPECT_EQ(canvas.Pixel(10, 10), kWhitePixel);
    EXPECT_EQ(canvas.Pixel(2, 1), kBlackPixel);
    // White here shows that FrameRect put the painter's brush back. Had the red one stayed behind,
    // as happens after FillRect, this inner pixel would be red.
    EXPECT_EQ(canvas.Pixel(3, 2), kWhitePixel);
    // Union of both shapes: the small rectangle starts at (2, 1), and the frame's last pixel is
    // (14, 14), from 13 - 1 + 2 and 14 - 1 + 1.
    EXPECT_EQ(canvas.InkBox(), QRect(2, 1, 13, 14));
}

TEST(DcShapeTest, DrawBitmapScalesThePixmapOrItsPartWithoutTheOrigin)
{
    const BYTE grey[4] = { 0, 255, 255, 0 }; // 2 x 2: black top-left and bottom-right
    CBitmap bitmap;
    bitmap.SetGrayBits(2, 2, grey);
    GdiCanvas canvas(40, 40);
    canvas.dc->SetViewportOrg(7, 7);
    canvas.dc->DrawBitmap(CRect(0, 0, 10, 10), &bitmap);
    // The source part also has exclusive right and bottom edges, so it selects the single black
    // pixel at (1, 1). Stretched over 10 x 10 it gives the 100 dark pixels counted below.
    const CRect bottomRight(1, 1, 2, 2);
    canvas.dc->DrawBitmap(CRect(20, 20, 30, 30), &bitmap, &bottomRight);
    canvas.Finish();
    // Each source pixel becomes a 5 x 5 block: (2, 2) samples the top-left one, (7, 2) the
    // top-right and (7, 7) the bottom-right. Had the origin of (7, 7) been applied, (2, 2) would
    // have stayed white.
    EXPECT_EQ(canvas.Pixel(2, 2), kBlackPixel);
    EXPECT_EQ(canvas.Pixel(7, 2), kWhitePixel);
    EXPECT_EQ(canvas.Pixel(7, 7), kBlackPixel);
    EXPECT_EQ(canvas.InkBox(), QRect(0, 0, 30, 30));
    EXPECT_EQ(canvas.CountNonWhite(QRect(20, 20, 10, 10)), 100);
}

TEST(DcShapeTest, PolygonAndBezierNeedEnoughPoints)
{
    GdiCanvas canvas(30, 30);
    const POINT points[4] = { { 2, 2 }, { 20, 2 }, { 20, 20 }, { 2, 20 } };
    EXPECT_FALSE(canvas.dc->Polygon(nullptr, 3));
    EXPECT_FALSE(canvas.dc->Polygon(points, 0));
    // A Bezier curve needs a start point and three more for its first segment, so three points are
    // refused and four are accepted.
    EXPECT_FALSE(canvas.dc->PolyBezier(points, 3));
    EXPECT_TRUE(canvas.dc->PolyBezier(points, 4));
    CBrush brush(kRed);
    canvas.dc->SelectObject(&brush);
    EXPECT_TRUE(canvas.dc->Polygon(points, 4));
    canvas.Finish();
    EXPECT_EQ(canvas.Pixel(10, 10), kRedPixel);
}

// --- Contexts without painter -----------------------------------------------------------------------

TEST(DcPainterTest, AContextWithoutPainterDrawsNothingAndAnswersErrors)
{
    CDC dc;
    const POINT points[4] = { { 0, 0 }, { 5, 0 }, { 5, 5 }, { 0, 5 } };
    CBrush brush(kRed);
    CBitmap bitmap;
    EXPECT_EQ(dc.GetSafeHdc(), nullptr);
    EXPECT_FALSE(dc.LineTo(3, 3));
    EXPECT_FALSE(dc.Rectangle(0, 0, 5, 5));
    EXPECT_FALSE(dc.Ellipse(0, 0, 5, 5));
    EXPECT_FALSE(dc.Polygon(points, 4));
    EXPECT_FALSE(dc.PolyBezier(points, 4));
    EXPECT_FALSE(dc.PatBlt(0, 0, 5, 5, 0));
    EXPECT_FALSE(dc.TextOut(0, 0, "abc", 3));
    EXPECT_EQ(dc.DrawText("abc", 3, CRect(0, 0, 10, 10), 0), 0);
    // These calls have no result to check; the test passes if they return without touching the
    // absent painter.
    dc.FillRect(CRect(0, 0, 5, 5), &brush);
    dc.FillSolidRect(0, 0, 5, 5, kRed);
    dc.FrameRect(CRect(0, 0, 5, 5), &brush);
    dc.DrawBitmap(CRect(0, 0, 5, 5), &bitmap);
    dc.DrawSelectionRect(CRect(0, 0, 5, 5));
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 0);
    EXPECT_EQ(dc.MoveTo(2, 2), CPoint(0, 0)) << "the current position needs no painter";
    EXPECT_FALSE(dc.DeleteDC());
}

// Attributes are stored and answer the value they replace; selecting a bitmap changes nothing;
// the GDI operations without a Qt counterpart answer their fixed values and leave the pixels alone.
TEST(DcPainterTest, AttributesAnswerTheirFormerValueAndUnsupportedCallsTheirFixedOne)
{
    GdiCanvas canvas(8, 8);
    CDC& dc = *canvas.dc;
    EXPECT_EQ(dc.SetTextColor(kRed), RGB(0, 0, 0));
    EXPECT_EQ(dc.SetTextColor(kBlue), kRed);
    EXPECT_EQ(dc.SetBkColor(kRed), RGB(255, 255, 255));
    EXPECT_EQ(dc.SetBkColor(kBlue), kRed);
    EXPECT_EQ(dc.SetTextAlign(TA_BASELINE), 0u);
    EXPECT_EQ(dc.SetTextAlign(0), UINT(TA_BASELINE));
    // The initial background mode is not assumed: it is read through the first call and then put
    // back, which must answer OPAQUE.
    const int nMode = dc.SetBkMode(OPAQUE);
    EXPECT_EQ(dc.SetBkMode(nMode), OPAQUE);
    EXPECT_EQ(dc.GetNearestColor(0x123456), 0x123456u);

    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kBlue);
    CFont font;
    CBitmap bitmap;
    // A new context has no pen or brush selected, so the first selection answers null instead of a
    // stock object. Passing null clears the selection again and answers the object that was held.
    EXPECT_EQ(dc.SelectObject(&pen), nullptr);
    EXPECT_EQ(dc.SelectObject(static_cast<CPen*>(nullptr)), &pen);
    EXPECT_EQ(dc.SelectObject(&brush), nullptr);
    EXPECT_EQ(dc.SelectObject(static_cast<CBrush*>(nullptr)), &brush);
    CFont* pDefault = dc.SelectObject(&font);
    ASSERT_NE(pDefault, nullptr) << "every context starts with the default font";
    EXPECT_EQ(dc.SelectObject(pDefault), &font);
    EXPECT_EQ(dc.SelectObject(&bitmap), nullptr);

    EXPECT_EQ(dc.SetViewportOrg(3, 4), CPoint(0, 0));
    // The offset is added to the present origin, (3, 4) + (1, -1) = (4, 3), and the answer is the
    // origin before the change.
    EXPECT_EQ(dc.OffsetViewportOrg(1, -1), CPoint(3, 4));
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(4, 3));
    EXPECT_EQ(dc.SetViewportOrg(CPoint(0, 0)), CPoint(4, 3));

    CRect rect(0, 0, 4, 4);
    EXPECT_EQ(dc.SaveDC(), 0);
    EXPECT_FALSE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.SelectStockObject(NULL_PEN), nullptr);
    EXPECT_EQ(dc.SetMapMode(1), 0);
    EXPECT_FALSE(dc.PtVisible(1, 1));
    EXPECT_FALSE(dc.RectVisible(&rect));
    EXPECT_FALSE(dc.CreateCompatibleDC(&dc));
    EXPECT_FALSE(dc.BitBlt(0, 0, 4, 4, &dc, 0, 0, 0));
    dc.SetViewportExt(10, 10);
    dc.SetWindowExt(CSize(10, 10));
    dc.ScaleViewportExt(1, 2, 1, 2);
    dc.ScaleWindowExt(1, 2, 1, 2);
    const QImage& image = canvas.Finish();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            ASSERT_TRUE(canvas.IsWhite(x, y)) << x << "," << y;
    }
    EXPECT_FALSE(image.isNull());
}

// The painter slots: Attach makes the painter both the output and the attribute painter; the
// slot operations store and clear without deleting anything.
TEST(DcPainterTest, PainterSlotsStoreAndClearWithoutDeleting)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // This painter is on the stack, so a context that deleted it on release would break the test.
    // Both slots are empty again by the time dc is destroyed.
    QPainter painter(&image);
    CDC dc;
    dc.SetOutputDC(&painter);
    dc.SetAttribDC(&painter);
    EXPECT_EQ(dc.GetOutputPainter(), &painter);
    EXPECT_EQ(dc.GetAttribPainter(), &painter);
    dc.ReleaseAttribDC();
    EXPECT_EQ(dc.GetAttribPainter(), nullptr);
    dc.ReleaseOutputDC();
    EXPECT_EQ(dc.GetOutputPainter(), nullptr);
    EXPECT_TRUE(painter.isActive()) << "releasing a slot does not end or delete the painter";
}

// A transparent brush fills nothing; made opaque again the same colour fills.
TEST(DcShapeTest, TransparentAndOpaqueBrushesKeepTheirColour)
{
    GdiCanvas canvas(10, 10);
    CDC& dc = *canvas.dc;
    CPen nullPen(PS_NULL, 0, 0);
    dc.SelectObject(&nullPen);
    // The brush goes straight into the painter, not through SelectObject, because the two calls
    // under test work on the painter's current brush.
    dc.GetSafeHdc()->setBrush(QBrush(QColor(255, 0, 0), Qt::SolidPattern));
    dc.SetTransparentBrush();
    // Only the alpha is dropped to 0; the red stays stored in the brush, which is how
    // SetOpaqueBrush can bring back the same colour.
    EXPECT_EQ(dc.GetSafeHdc()->brush().color().alpha(), 0);
    dc.Rectangle(0, 0, 5, 10);
    dc.SetOpaqueBrush();
    EXPECT_EQ(dc.GetSafeHdc()->brush().color(), QColor(255, 0, 0));
    dc.Rectangle(5, 0, 10, 10);
    canvas.Finish();
    EXPECT_TRUE(canvas.IsWhite(2, 2));
    EXPECT_EQ(canvas.Pixel(7, 2), kRedPixel);
}

TEST(DcPainterTest, FromHandleFindsTheFirstLiveContextOfAPainter)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // Allocated with new because a context built from a painter takes it over; DeleteDC at the end
    // of the test disposes of it.
    auto* pPainter = new QPainter(&image);
    CDC withoutPainter;
    CDC first(nullptr, pPainter);
    EXPECT_EQ(CDC::FromHandle(pPainter), &first);
    // A null handle matches the first live context that has no painter, so this depends on
    // withoutPainter being declared before any other such context.
    EXPECT_EQ(CDC::FromHandle(nullptr), &withoutPainter);
    EXPECT_EQ(wndmsg::DCFromPainter(pPainter), &first) << "message handlers get the painter's context";
    // Unlike FromHandle, this lookup answers null for a null painter and does not hand out some
    // painterless context.
    EXPECT_EQ(wndmsg::DCFromPainter(nullptr), nullptr);
    // Detach gives the painter back to the caller and removes the context from the lookup. Attach
    // then has to fill the attribute slot as well as the output slot.
    EXPECT_EQ(first.Detach(), pPainter);
    EXPECT_EQ(CDC::FromHandle(pPainter), nullptr);
    EXPECT_TRUE(first.Attach(pPainter));
    EXPECT_EQ(first.GetAttribPainter(), pPainter);
    EXPECT_FALSE(first.Attach(nullptr));
    // Success shows that the refused Attach(nullptr) kept the painter in place, since DeleteDC
    // answers FALSE on a context without one.
    EXPECT_TRUE(first.DeleteDC());
    EXPECT_EQ(first.GetSafeHdc(), nullptr);
}

TEST(DcPainterTest, AWindowKeepsItsPaintContextAndLetsItGoWhenItGoes)
{
    QWidget widget;
    widget.resize(20, 20);
    // Created on the heap so that it can be destroyed while the paint context still refers to it.
    auto* pWnd = new CWnd;
    pWnd->Attach(&widget);
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QPaintEvent event(QRect(0, 0, 4, 4));
    // The painter is only lent: it belongs to this test's stack and must outlive the context.
    CLentPainterDC paint(pWnd, &painter, &event);
    EXPECT_EQ(CDC::FindPaintDC(pWnd), &paint);
    {
        // Scopes for the same widget nest: the inner one hides the outer event, and its end brings
        // that event back. After the outermost ends, no event is current.
        CPaintEventScope outer(&widget, &event);
        QPaintEvent inner(QRect(0, 0, 2, 2));
        {
            CPaintEventScope nested(&widget, &inner);
            EXPECT_EQ(CPaintEventScope::CurrentEvent(&widget), &inner);
        }
        EXPECT_EQ(CPaintEventScope::CurrentEvent(&widget), &event);
    }
    EXPECT_EQ(CPaintEventScope::CurrentEvent(&widget), nullptr);
    pWnd->Detach();
    delete pWnd;
    EXPECT_EQ(paint.GetWindow(), nullptr);
}

TEST(DcPainterTest, ContextsComeAndGoOnWorkerThreadsWhileTheGuiThreadLooksUpPainters)
{
    std::atomic<bool> bStop { false };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&bStop] {
            QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
            for (int i = 0; i < 300 && !bStop; ++i) {
                // The context must delete its painter at the end of each pass, because a QImage
                // can be painted by only one active QPainter at a time and the next pass starts
                // another on the same image. For the same reason every worker has its own image.
                CDC dc(nullptr, new QPainter(&image));
                EXPECT_EQ(CDC::FromHandle(dc.GetSafeHdc()), &dc);
            }
        });
    }
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    auto* pPainter = new QPainter(&image);
    CDC mine(nullptr, pPainter);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(CDC::FromHandle(pPainter), &mine);
    // The flag lets the workers stop early. They hold it by reference, so they must be joined
    // before it goes out of scope; destroying a std::thread that is still joinable would also end
    // the program.
    bStop = true;
    for (std::thread& worker : workers)
        worker.join();
}

TEST(DcPainterTest, Win32SelectObjectAndDeleteDCWorkThroughThePaintersContext)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    auto* pPainter = new QPainter(&image);
    CDC dc(nullptr, pPainter);
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kRed);
    CFont font;
    font.CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    CRgn region;
    EXPECT_EQ(SelectObject(pPainter, &pen), nullptr);
    EXPECT_EQ(SelectObject(pPainter, &brush), nullptr);
    // Read before the selection, since the default font is what the next call must answer.
    CFont* pDefault = dc.GetCurrentFont();
    EXPECT_EQ(SelectObject(pPainter, &font), pDefault);
    EXPECT_EQ(dc.GetCurrentPen(), &pen);
    EXPECT_EQ(dc.GetCurrentBrush(), &brush);
    EXPECT_EQ(SelectObject(pPainter, &region), nullptr);
    EXPECT_EQ(SelectObject(pPainter, nullptr), nullptr);
    QImage other(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter unrelated(&other);
    // No context belongs to this painter, so nothing is selected. A call that had wrongly reached
    // dc would have answered &pen, which is still selected there.
    EXPECT_EQ(SelectObject(&unrelated, &pen), nullptr);

    EXPECT_TRUE(DeleteDC(pPainter));
    EXPECT_EQ(dc.GetSafeHdc(), nullptr) << "the context must not delete the painter a second time";
    // The free function accepts null and reports success, while the member DeleteDC answers FALSE
    // when the context has no painter.
    EXPECT_TRUE(DeleteDC(nullptr));
}

TEST(DcPainterTest, GetDeviceCapsReadsTheDeviceResolution)
{
    GdiCanvas canvas(4, 4);
    EXPECT_EQ(canvas.dc->GetDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(canvas.dc->GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_EQ(canvas.dc->GetDeviceCaps(8), 0);
}

// --- Raster modes --------------------------------------------------------------------------------------

TEST(DcRasterTest, SetROP2CombinesThePenWithThePixelsAndAnswersThePreviousMode)
{
    constexpr QRgb kBackground = 0xFF0AC81Eu; // (10, 200, 30)
    const QRgb kPen = 0xFFFF0000u;
    struct Case
    {
        int nMode;
        QRgb expected;
    };
    // The alpha byte is masked out and set to FF separately, because combining two opaque alphas
    // by XOR gives 0. Example for R2_XORPEN: FF0000 ^ 0AC81E = F5C81E, so the expected pixel is
    // 0xFFF5C81E; R2_NOTXORPEN inverts that to 0xFF0A37E1.
    const Case cases[] = {
        { R2_COPYPEN, kPen },
        { R2_XORPEN, 0xFF000000u | ((kPen ^ kBackground) & 0xFFFFFFu) },
        { R2_NOTXORPEN, 0xFF000000u | (~(kPen ^ kBackground) & 0xFFFFFFu) },
        { R2_NOT, 0xFF000000u | (~kBackground & 0xFFFFFFu) },
        { R2_NOP, kBackground },
        { R2_BLACK, 0xFF000000u },
        { R2_WHITE, 0xFFFFFFFFu },
    };
    for (const Case& c : cases) {
        GdiCanvas canvas(8, 8);
        canvas.image.fill(kBackground);
        CBrush brush(kRed);
        canvas.dc->SelectObject(&brush);
        // The first call answers the default mode; repeating it answers the mode just set.
        EXPECT_EQ(canvas.dc->SetROP2(c.nMode), R2_COPYPEN);
        EXPECT_EQ(canvas.dc->SetROP2(c.nMode), c.nMode);
        // The drawing mode alone decides the result here: the raster code passed is 0, yet under
        // R2_COPYPEN the brush colour appears.
        canvas.dc->PatBlt(0, 0, 4, 4, 0);
        canvas.Finish();
        EXPECT_EQ(canvas.Pixel(1, 1), c.expected) << "mode " << c.nMode;
        EXPECT_EQ(canvas.Pixel(6, 6), kBackground) << "mode " << c.nMode;
    }
}

TEST(DcRasterTest, DrawingTwiceInAnInvertingModeRestoresThePixels)
{
    for (int mode : { R2_XORPEN, R2_NOTXORPEN, R2_NOT }) {
        GdiCanvas canvas(40, 40);
        canvas.image.fill(0xFF336699u);
        CBrush brush(kRed);
        canvas.dc->SelectObject(&brush);
        canvas.dc->FillSolidRect(5, 5, 10, 10, RGB(20, 220, 40));
        // A deep copy is needed, so that later drawing cannot change the reference image. It is
        // taken after the green square, which gives the modes more than one background colour to
        // restore.
        const QImage before = canvas.image.copy();
        CPen pen(PS_SOLID, 0, RGB(200, 100, 50));
        canvas.dc->SelectObject(&pen);
        canvas.dc->SetROP2(mode);
        // The line and the rectangle overlap, so some pixels are changed several times in one
        // pass. The second pass repeats exactly the same changes, so each pixel is changed an even
        // number of times and returns to its value: (p ^ x) ^ x = p.
        for (int pass = 0; pass < 2; ++pass) {
            canvas.dc->MoveTo(0, 8);
            canvas.dc->LineTo(39, 8);
            canvas.dc->Rectangle(8, 2, 30, 30);
        }
        canvas.Finish();
        // Converting both to RGB32 leaves alpha out of the comparison, so only the colours have to
        // match.
        EXPECT_EQ(
            canvas.image.convertToFormat(QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32))
            << "mode " << mode;
    }
}

TEST(DcRasterTest, TheModeOutlivesClipChangesAndUnknownModesChangeNothing)
{
    GdiCanvas canvas(10, 10);
    canvas.image.fill(Qt::black);
    CBrush brush(kRed);
    canvas.dc->SelectObject(&brush);
    CRgn region;
    region.CreateRectRgn(0, 0, 5, 10);
    canvas.dc->SelectClipRgn(&region);
    EXPECT_EQ(canvas.dc->SetROP2(R2_NOT), R2_COPYPEN);
    // Changing the clip brings back an earlier brush, as a clipping test further down shows, but
    // the raster mode must not fall back with it. It was set while the clip was active and has to
    // hold afterwards.
    canvas.dc->SelectClipRgn(nullptr);
    // Refused modes answer 0, and the R2_NOT set before stays in force.
    EXPECT_EQ(canvas.dc->SetROP2(0), 0);
    EXPECT_EQ(canvas.dc->SetROP2(17), 0);
    EXPECT_EQ(canvas.dc->GetROP2(), R2_NOT);
    canvas.dc->PatBlt(0, 0, 10, 10, 0);
    canvas.Finish();
    EXPECT_EQ(canvas.Pixel(2, 2), kWhitePixel);
    // This pixel lies outside the removed region, so white proves two things: the clip is gone and
    // R2_NOT still applies. The red brush has no influence, as the mode only inverts the black
    // background.
    EXPECT_EQ(canvas.Pixel(8, 8), kWhitePixel);
}

// --- Clipping ------------------------------------------------------------------------------------------

TEST(DcClipTest, RegionsLimitDrawingAndNullRemovesTheClip)
{
    GdiCanvas canvas(30, 30);
    CRgn left;
    left.CreateRectRgn(0, 0, 10, 30);
    CRgn right;
    right.CreateRectRgn(20, 0, 30, 30);
    CRgn both;
    both.CombineRgn(&left, &right, RGN_OR);
    canvas.dc->SetViewportOrg(100, 100); // regions take no origin
    EXPECT_EQ(canvas.dc->SelectClipRgn(&both), 1);
    CRect box;
    // Two separate parts make the region complex. The box is their common bounds, so it also spans
    // the gap from x 10 to 19, where drawing is still suppressed.
    EXPECT_EQ(canvas.dc->GetClipBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(0, 0, 30, 30));
    canvas.dc->SetViewportOrg(0, 0);
    canvas.dc->FillSolidRect(0, 0, 30, 10, kRed);
    canvas.dc->SelectClipRgn(nullptr);
    // NULLREGION here means that no clip is set, not that the clip is empty: the next fill is
    // drawn in full.
    EXPECT_EQ(canvas.dc->GetClipBox(&box), NULLREGION);
    canvas.dc->FillSolidRect(0, 20, 30, 10, kBlue);
    canvas.Finish();
    EXPECT_EQ(canvas.Pixel(5, 5), kRedPixel);
    EXPECT_EQ(canvas.Pixel(15, 5), kWhitePixel);
    EXPECT_EQ(canvas.Pixel(25, 5), kRedPixel);
    EXPECT_EQ(canvas.Pixel(15, 25), kBluePixel);
}

TEST(DcClipTest, IntersectClipRectOnAnUnclippedContextClipsToTheRectangle)
{
    GdiCanvas canvas(30, 30);
    EXPECT_EQ(canvas.dc->IntersectClipRect(5, 5, 15, 15), 1);
    CRect box;
    EXPECT_EQ(canvas.dc->GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(5, 5, 15, 15));
    canvas.dc->IntersectClipRect(CRect(10, 0, 30, 30));
    canvas.dc->FillSolidRect(0, 0, 30, 30, kRed);
    canvas.Finish();
    // The second rectangle narrows the first instead of replacing it: x 10 to 14 and y 5 to 14 are
    // common to both.
    EXPECT_EQ(canvas.InkBox(), QRect(10, 5, 5, 10));
}

TEST(DcClipTest, AWindowContextReportsItsClientRectangleWhileUnclipped)
{
    QWidget widget;
    widget.resize(40, 30);
    CWnd wnd(&widget);
    // Larger than the widget on purpose, so that the 40 x 30 box can only come from the window and
    // not from the painted image.
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    CDC dc(&wnd, new QPainter(&image));
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), NULLREGION);
    EXPECT_EQ(box, CRect(0, 0, 40, 30));
    dc.IntersectClipRect(20, 20, 60, 60);
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    // The requested clip reaches to 60, but the reported box ends at the client size, 40 and 30.
    EXPECT_EQ(box, CRect(20, 20, 40, 30));
    wnd.Detach();
}

TEST(DcClipTest, ChangingTheClipBringsBackTheBrushOfTheEarlierClip)
{
    GdiCanvas canvas(20, 20);
    CRgn region;
    region.CreateRectRgn(0, 0, 20, 20);
    canvas.dc->SelectClipRgn(&region);
    // This changes the painter's brush directly. Selecting a clip again returns the painter to the
    // brush it had before the first clip, which fills nothing, so the centre of the ellipse stays
    // white.
    canvas.dc->SetOpaqueBrush();
    canvas.dc->SelectClipRgn(&region);
    canvas.dc->Ellipse(0, 0, 20, 20);
    canvas.Finish();
    EXPECT_EQ(canvas.Pixel(10, 10), kWhitePixel);
}

// --- Memory contexts -------------------------------------------------------------------------------------

TEST(DcMemoryTest, SelectBitmapBufferDrawsIntoThePixelsAndSurvivesARebuild)
{
    CBitmap empty;
    CDC dc;
    EXPECT_FALSE(dc.SelectBitmapBuffer(&empty));

    CBitmap bitmap;
    // Rows of one-bit pixels are padded to 4 bytes: 8 pixels need one byte, followed by three of
    // padding, so 8 rows take 32 bytes.
    const BYTE rows[4 * 8] = {};
    bitmap.SetMonoBits(8, 8, rows, FALSE, FALSE); // white
    ASSERT_TRUE(dc.SelectBitmapBuffer(&bitmap));
    EXPECT_TRUE(dc.IsMemoryContext());
    dc.FillSolidRect(0, 0, 4, 8, 0);
    BITMAPINFOHEADER header {};
    header.biSize = sizeof(header);
    header.biWidth = 8;
    header.biHeight = 8;
    header.biBitCount = 1;
    BYTE out[4 * 8] = {};
    ASSERT_TRUE(bitmap.GetMonoBits(&header, out, sizeof(out)));
    // The leftmost pixel is the highest bit, so four black pixels and then four white ones read
    // 00001111, which is 0x0F. Stepping by 4 skips the padding.
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(out[row * 4], 0x0F) << row; // the left half black (0), the right half white (1)

    bitmap.SetMonoBits(8, 8, rows, FALSE, FALSE); // a new buffer under the running painter
    dc.FillSolidRect(0, 0, 8, 8, 0);
    ASSERT_TRUE(dc.SelectBitmapBuffer(&bitmap));
    // The bitmap is declared after the context and is therefore destroyed first; deleting the
    // context here ends its painting before the pixels go.
    EXPECT_TRUE(dc.DeleteDC());
}

// --- Window contexts -------------------------------------------------------------------------------------

class CPaintingWnd : public CWnd
{
public:
    using CWnd::CWnd;
    // OnPaint records these flags and the test reads them after the grab, because the paint
    // context exists only while the handler runs.
    bool bHadPainter = false;
    bool bHadPaintEvent = false;
    bool bGetDCAnsweredThePaintContext = false;
    // During painting, GetDC must answer the active CPaintDC rather than open another context on
    // the widget. The fill comes after ReleaseDC deliberately: the release only balances GetDC and
    // must leave the paint context usable.
    void OnPaint() override
    {
        CPaintDC dc(this);
        bHadPainter = dc.GetSafeHdc() != nullptr;
        bHadPaintEvent = dc.GetPaintEvent() != nullptr;
        bGetDCAnsweredThePaintContext = GetDC() == &dc;
        ReleaseDC(&dc);
        dc.FillSolidRect(2, 2, 6, 4, kRed);
    }
};

TEST(DcWindowTest, APaintHandlersContextPaintsTheWidget)
{
    QWidget widget;
    widget.resize(20, 20);
    widget.setAutoFillBackground(true);
    widget.setStyleSheet("background: white");
    CPaintingWnd wnd(&widget);
    wnd.HookWidgetEvents({ QEvent::Paint });
    // Rendering the widget into a pixmap sends it a paint event synchronously, so OnPaint has run
    // when grab returns, without the widget being shown.
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(wnd.bHadPainter);
    EXPECT_TRUE(wnd.bHadPaintEvent);
    EXPECT_TRUE(wnd.bGetDCAnsweredThePaintContext);
    // Forcing the alpha bits makes this a comparison of colour alone. The fill covers x 2 to 7 and
    // y 2 to 5, so (3, 3) is inside and (12, 12) below is outside.
    EXPECT_EQ(image.pixel(3, 3) | 0xFF000000u, kRedPixel);
    EXPECT_NE(image.pixel(12, 12) | 0xFF000000u, kRedPixel);

    // Outside a paint event the context gets no painter, and drawing on it fails quietly.
    CPaintDC outside(&wnd);
    EXPECT_EQ(outside.GetSafeHdc(), nullptr);
    EXPECT_FALSE(outside.Rectangle(0, 0, 4, 4));
    wnd.Detach();
}

TEST(DcWindowTest, GetDCGivesEachWindowAContextOfItsOwnWithANestingCount)
{
    QWidget first;
    QWidget second;
    CWnd wnd1(&first);
    CWnd wnd2(&second);
    CDC* pDC1 = wnd1.GetDC();
    CDC* pDC2 = wnd2.GetDC();
    ASSERT_NE(pDC1, nullptr);
    ASSERT_NE(pDC2, nullptr) << "a second window's context must not fail on a shared device";
    EXPECT_NE(pDC1, pDC2);
    EXPECT_GT(pDC1->GetDeviceCaps(LOGPIXELSY), 0);
    EXPECT_GT(pDC1->GetTextExtent(CString("Hello")).cx, 0);

    // A second GetDC answers the same context and raises its count to two, so two releases are
    // needed before it is given up.
    EXPECT_EQ(wnd1.GetDC(), pDC1);
    EXPECT_EQ(wnd1.ReleaseDC(pDC1), 1);
    EXPECT_EQ(CDC::FromHandle(pDC1->GetSafeHdc()), pDC1) << "the first release only lowers the count";
    CDC foreign;
    // A context that was not obtained from this window also gets the answer 1, so the return value
    // does not tell whether anything was released.
    EXPECT_EQ(wnd1.ReleaseDC(&foreign), 1);
    EXPECT_EQ(wnd1.ReleaseDC(pDC1), 1);
    // After its last release pDC1 is not used again. The window must be able to supply a context
    // once more, which need not be at the old address, so only null is ruled out.
    CDC* pAgain = wnd1.GetDC();
    ASSERT_NE(pAgain, nullptr);
    wnd1.ReleaseDC(pAgain);
    wnd2.ReleaseDC(pDC2);

    CClientDC client(&wnd1);
    EXPECT_NE(client.GetSafeHdc(), nullptr);
    EXPECT_EQ(client.GetWindow(), &wnd1);
    wnd1.Detach();
    wnd2.Detach();
}

TEST(DcWindowTest, ContextsForgetAWindowThatGoesAway)
{
    QWidget widget;
    widget.resize(10, 10);
    auto pWnd = std::make_unique<CWnd>(&widget);
    // Deliberately not released, so that the window goes away while a context from GetDC is still
    // out.
    CDC* pHeld = pWnd->GetDC();
    ASSERT_NE(pHeld, nullptr);
    CClientDC client(pWnd.get());
    pWnd->Detach();
    pWnd.reset();
    EXPECT_EQ(client.GetWindow(), nullptr);
    // With its window gone, the context must still accept clip changes without reaching for that
    // window.
    EXPECT_EQ(client.SelectClipRgn(nullptr), 1);
}

TEST(DcWindowTest, SetFontGivesTheWidgetTheFontsQFont)
{
    QWidget widget;
    CWnd wnd(&widget);
    CFont font;
    font.CreateFont(-20, 0, 0, 0, FW_BOLD, 1, 0, 0, 0, 0, 0, 0, 0, "Liberation Serif");
    wnd.SetFont(&font);
    EXPECT_EQ(wnd.GetFont(), &font);
    EXPECT_EQ(widget.font().family(), "Liberation Serif");
    EXPECT_TRUE(widget.font().italic());
    // QFont has its own weight scale, in which bold is 75, so FW_BOLD has to be converted and
    // cannot be passed through.
    EXPECT_EQ(widget.font().weight(), 75);
    // The height of -20 asks for 20 pixels, but the font is set in points, so it is converted
    // back: at 96 dpi, 15 pt * 96 / 72 = 20. The tolerance absorbs rounding of the point size.
    EXPECT_NEAR(widget.font().pointSizeF() * widget.logicalDpiY() / 72.0, 20.0, 0.01);
    wnd.SetFont(nullptr);
    EXPECT_EQ(wnd.GetFont(), nullptr);
    wnd.Detach();
}

} // namespace
} // namespace qm
