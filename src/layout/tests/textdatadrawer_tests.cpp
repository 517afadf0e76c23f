// The text drawer: line pitch and height from the style and zoom, drawing lines and frames,
// hit-testing and measuring columns, through the recording device.
#include "layout/textdatadrawer.h"

#include "framework/gdi/font.h"
#include "score/model/textstylemgr.h"
#include "score/symbols/textdata.h"

#include "recordingdc.h"
#include "recordingpaintdevice.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>

namespace qm {
namespace {

using test::CRecordingDC;
using test::CRecordingPaintDevice;
using test::TRecordedItem;

// The tests draw text through a recording device context and painter, then compare the recorded
// strings, rectangles, ellipses and lines with values worked out from the style and zoom. Each
// test builds a CTextData, puts a CTextDataDrawer over it and the shared m_pDC, and either reads
// measurements from the drawer or draws and inspects m_device or the texts of m_pDC. Recorded
// items pile up until they are cleared, so a test that draws more than once clears them in
// between.
CTextData ThreeLines(int nStyle = 0)
{
    CTextData text(U"Allegro", nStyle);
    text.AppendLine(U"ma non");
    text.AppendLine(U"troppo");
    return text;
}

class TextDrawerTest : public ::testing::Test
{
protected:
    // Constructing the painter on m_device begins painting, and the recording context works
    // through the raw painter pointer, so the painter has to exist first and outlive it.
    void SetUp() override
    {
        m_pPainter = std::make_unique<QPainter>(&m_device);
        m_pDC = std::make_unique<CRecordingDC>(m_pPainter.get());
    }
    // Undoes SetUp in reverse: the context goes before the painter it points to, and painting ends
    // while m_device still exists.
    void TearDown() override
    {
        m_pDC.reset();
        m_pPainter->end();
    }

    // Declared before the painter, so that it is destroyed after it.
    CRecordingPaintDevice m_device;
    std::unique_ptr<QPainter> m_pPainter;
    std::unique_ptr<CRecordingDC> m_pDC;
    CETextStyleMgr styles;
};

// The pitch is the font height x 127 x zoom x 0.75 / 100, cut towards zero, and keeps the negative
// sign of the font height. The height is the positive pitch times the number of lines: style 2 at
// zoom 1.05 gives -32 and, for three lines, 96.
TEST_F(TextDrawerTest, LinePitchAndHeightFollowTheStyleAndZoom)
{
    struct TCase
    {
        int nStyle;
        double fZoom;
        int nLines;
        int nPitch;
        int nHeight;
    };
    const TCase cases[] = {
        { 0, 100, 3, -1524, 4572 }, // -16 x 127 x 0.75
        { 1, 100, 1, -1238, 1238 }, // -13 x 127 x 0.75 = -1238.25
        { 2, 1.05, 3, -32, 96 }, // -32 x 127 x 1.05 x 0.75 / 100 = -32.004
        { 99, 100, 1, -1524, 1524 }, // outside the table: style 0
    };
    for (const TCase& c : cases) {
        CTextData text(U"x", c.nStyle);
        // Starts at 1 because the constructor has already supplied the first line.
        for (int i = 1; i < c.nLines; ++i)
            text.AppendLine(U"y");
        CTextDataDrawer drawer(m_pDC.get(), &text, &styles, c.fZoom, CTextDataDrawer::ALIGN_LEFT);
        EXPECT_EQ(drawer.GetLinePitch(), c.nPitch) << c.nStyle;
        EXPECT_EQ(drawer.GetHeight(), c.nHeight) << c.nStyle;
    }
}

// At zoom 1.05 style 0 has a pitch of -16.002, cut to -16, so the three lines are put out at y
// 216, 232 and 248 for an origin of 200. Centring changes only the alignment flags: x stays 100 in
// both modes.
TEST_F(TextDrawerTest, DrawHangsTheLinesDownFromTheOriginAndRestoresTheFont)
{
    const CTextData text = ThreeLines();
    // Stands for a font the caller had selected; each Draw must leave it selected again.
    CFont previous;
    previous.CreateStockObject(DEFAULT_GUI_FONT);
    m_pDC->SelectObject(&previous);
    for (const int nMode : { CTextDataDrawer::ALIGN_LEFT, CTextDataDrawer::ALIGN_CENTRE }) {
        // Without this the second mode would find six texts instead of three.
        m_pDC->texts.clear();
        CTextDataDrawer drawer(m_pDC.get(), &text, &styles, 1.05, nMode);
        drawer.Draw(100, 200);
        ASSERT_EQ(m_pDC->texts.size(), 3u);
        const char* lines[] = { "Allegro", "ma non", "troppo" };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m_pDC->texts[std::size_t(i)].bytes, lines[i]);
            EXPECT_EQ(m_pDC->texts[std::size_t(i)].x, 100);
            EXPECT_EQ(m_pDC->texts[std::size_t(i)].y, 200 + 16 * (i + 1));
            // 8 is TA_BOTTOM and 14 is TA_BOTTOM with TA_CENTER, so y is the lower edge of each
            // line.
            EXPECT_EQ(m_pDC->texts[std::size_t(i)].align, nMode == 1 ? 14u : 8u);
            EXPECT_EQ(m_pDC->texts[std::size_t(i)].height, -16);
        }
        EXPECT_EQ(m_pDC->GetCurrentFont(), &previous);
    }
    // The context lives until TearDown but this font ends with the test, so it must not stay
    // selected.
    m_pDC->SelectObject(static_cast<CFont*>(nullptr));
}

TEST_F(TextDrawerTest, FramesAreRectanglesOrEllipsesHalfAFrameGapWider)
{
    CTextData text = ThreeLines(CETextStyleMgr::FIRST_ADDED_STYLE);
    const double fZoom = 1.05;
    // The gap is cut to a whole number: 1.05 x 6 = 6.3 gives 6.
    const int g = int(fZoom * 6);
    QRectF rectangle;
    QRectF ellipse;
    for (const LONG nFrame : { 3L, 1L, 0L }) {
        tagETextStyle style = styles.GetAt(0);
        style.nFrame = nFrame;
        // A fresh copy on each pass, so that the added style lands at FIRST_ADDED_STYLE, the index
        // the text refers to. Adding to one shared table would leave the text on the frame of the
        // first pass.
        CETextStyleMgr framed = styles;
        framed.Add(style);
        m_device.Clear();
        CTextDataDrawer drawer(m_pDC.get(), &text, &framed, fZoom, CTextDataDrawer::ALIGN_CENTRE);
        drawer.Draw(100, 200);
        const auto rects = m_device.ItemsOf(TRecordedItem::Rect);
        const auto ellipses = m_device.ItemsOf(TRecordedItem::Ellipse);
        if (nFrame == 0) {
            EXPECT_TRUE(rects.empty());
            EXPECT_TRUE(ellipses.empty());
            continue;
        }
        const int e = drawer.GetMaxLineWidth();
        if (nFrame == 3) {
            ASSERT_EQ(rects.size(), 1u);
            ASSERT_TRUE(ellipses.empty());
            rectangle = rects[0].rect;
            // The frame starts at x also for centred text.
            EXPECT_NEAR(rectangle.left(), 100 - g, 1);
            EXPECT_NEAR(rectangle.right(), 100 + e + g, 1);
            EXPECT_NEAR(rectangle.top(), 200 - g, 1);
            // 48 is three lines of 16; with the gap of 6 the frame ends at 254.
            EXPECT_NEAR(rectangle.bottom(), 200 + 48 + g, 1);
        } else {
            ASSERT_EQ(ellipses.size(), 1u);
            ellipse = ellipses[0].rect;
        }
    }
    // The ellipse is wider by g / 2 = 3 on each side, while its top and bottom match the
    // rectangle.
    EXPECT_DOUBLE_EQ(ellipse.left(), rectangle.left() - g / 2);
    EXPECT_DOUBLE_EQ(ellipse.right(), rectangle.right() + g / 2);
    EXPECT_DOUBLE_EQ(ellipse.top(), rectangle.top());
    EXPECT_DOUBLE_EQ(ellipse.bottom(), rectangle.bottom());
}

// HitTest returns the last column whose x lies strictly left of the point, or -1 if there is none.
// A point exactly on a column's x therefore still belongs to the column before it, and a point
// past the end gives the number of characters, 5 for the first line and 4 for the second.
TEST_F(TextDrawerTest, ColumnsAndHitTesting)
{
    CTextData text(U"Fine!", 0);
    text.AppendLine(U"D.C.");
    CTextDataDrawer drawer(m_pDC.get(), &text, &styles, 1.05, CTextDataDrawer::ALIGN_LEFT);
    const int nWhole = drawer.GetLineWidth(0);
    // Guards the cases below: without real character widths the columns would coincide.
    ASSERT_GT(nWhole, 20);
    EXPECT_EQ(drawer.GetColumnX(0, 0), 0);
    EXPECT_EQ(drawer.GetColumnX(0, 99), nWhole);
    EXPECT_EQ(drawer.GetColumnX(7, 99), drawer.GetLineWidth(1)); // past the last line: the last
    EXPECT_EQ(drawer.GetLineExtent(0), nWhole);
    EXPECT_EQ(drawer.GetMaxLineExtent(), std::max(nWhole, drawer.GetLineWidth(1)));
    EXPECT_EQ(drawer.GetMaxLineWidth(), drawer.GetMaxLineExtent());

    struct TCase
    {
        int x;
        int y;
        int nColumn;
        int nLine;
    };
    const int nTwo = drawer.GetColumnX(0, 2);
    const TCase cases[] = {
        { 0, 5, -1, 0 }, { -10, 5, -1, 0 }, { 1, 5, 0, 0 },
        { nTwo + 1, 5, 2, 0 }, // inside the third character: before it
        { nTwo, 5, 1, 0 }, { nWhole + 50, 5, 5, 0 }, { nWhole + 50, 20, 4, 1 },
        { 1, 40, 0, 2 }, // the line is not clamped; it reads the last line's characters
    };
    for (const TCase& c : cases) {
        // 99 is no expected result, so a value that HitTest fails to write shows up.
        int nColumn = 99;
        int nLine = 99;
        drawer.HitTest(c.x, c.y, nColumn, nLine);
        EXPECT_EQ(nColumn, c.nColumn) << c.x << "," << c.y;
        EXPECT_EQ(nLine, c.nLine) << c.x << "," << c.y;
    }

    // A style of height 0 from a damaged file: every y is line 0.
    tagETextStyle flat = styles.GetAt(0);
    // A zero height makes the pitch zero, by which y cannot be divided to find a line.
    flat.lf.lfHeight = 0;
    CETextStyleMgr damaged;
    damaged.SetAt(0, flat);
    CTextDataDrawer zero(m_pDC.get(), &text, &damaged, 1.05, CTextDataDrawer::ALIGN_LEFT);
    int nColumn = 0;
    int nLine = 0;
    zero.HitTest(0, 500, nColumn, nLine);
    EXPECT_EQ(nLine, 0);
    EXPECT_EQ(nColumn, -1);
}

TEST_F(TextDrawerTest, SelectionBandsAndCaret)
{
    const CTextData text = ThreeLines();
    CTextDataDrawer drawer(m_pDC.get(), &text, &styles, 1.05, CTextDataDrawer::ALIGN_LEFT);
    const int L = drawer.GetLinePitch(); // -16
    // One line: columns 1 to 3 of line 1, from just below the line to just above it.
    drawer.DrawSelection(m_pDC.get(), 100, 200, 1, 1, 3, 1);
    auto rects = m_device.ItemsOf(TRecordedItem::Rect);
    ASSERT_EQ(rects.size(), 1u);
    const int v = 200 + L / -10 - L * 2;
    EXPECT_NEAR(rects[0].rect.left(), 100 - 1 + drawer.GetColumnX(1, 1), 1);
    EXPECT_NEAR(rects[0].rect.right(), 100 - 1 + drawer.GetColumnX(1, 3), 1);
    EXPECT_NEAR(rects[0].rect.bottom(), v, 1);
    EXPECT_NEAR(rects[0].rect.top(), v + L + L / 5, 1);
    // Across three lines: the start line to its end, the middle line whole, the end line's start.
    m_device.Clear();
    drawer.DrawSelection(m_pDC.get(), 100, 200, 2, 0, 3, 2);
    rects = m_device.ItemsOf(TRecordedItem::Rect);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_NEAR(rects[0].rect.right(), 99 + drawer.GetLineWidth(0), 1);
    EXPECT_NEAR(rects[1].rect.left(), 99, 1);
    EXPECT_NEAR(rects[1].rect.right(), 99 + drawer.GetLineWidth(1), 1);
    EXPECT_NEAR(rects[2].rect.right(), 99 + drawer.GetColumnX(2, 3), 1);

    // The caret: two vertical lines a line and a fifth high, and the raster mode put back.
    m_device.Clear();
    const int nMode = m_pDC->GetROP2();
    drawer.DrawCaret(100, 200, 2, 1, true);
    const auto lines = m_device.ItemsOf(TRecordedItem::Line);
    ASSERT_EQ(lines.size(), 2u);
    const double xCaret = 100 + drawer.GetColumnX(1, 2) - 1;
    EXPECT_NEAR(lines[0].line.x1(), xCaret + 0.5, 0.6);
    EXPECT_NEAR(lines[1].line.x1(), xCaret + 1.5, 0.6);
    // Both integer divisions cut towards zero: 16 + 3 = 19.
    EXPECT_NEAR(std::abs(lines[0].line.dy()), -(L + L / 5), 1);
    EXPECT_EQ(m_pDC->GetROP2(), nMode);
}

} // namespace
} // namespace qm
