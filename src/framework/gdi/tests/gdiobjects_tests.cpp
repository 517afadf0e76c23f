/*
 * Checks pens, brushes, fonts and regions that follow the Windows GDI calls against the Qt objects
 * they turn into. A typical test builds an object on the stack, fills it through a create call,
 * then reads both the stored record and the Qt counterpart, so that neither view can drift from
 * the other. Fonts pass through LogFontToQFont and QFontToLogFont, with a small image supplying
 * the resolution that ties pixel heights to point sizes. Regions are read as a list of rectangles
 * plus a null mark that is kept apart from that list.
 */
#include "framework/gdi/brush.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "framework/gdi/rgn.h"
#include "framework/gdi/symbolchars.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <cstring>
#include <string>

namespace qm {
namespace {

// --- Pens and brushes ---------------------------------------------------------------------------------

TEST(GdiPenTest, PensAreSolidQPensOfAtLeastOnePixelAndKeepTheirDescription)
{
    struct Case
    {
        int nStyle;
        int nWidth;
        qreal expectedWidth;
    };
    // The first row separates record from drawing: width 0 becomes a 1.0 pixel QPen, while
    // GetLogPen must still answer 0.
    const Case cases[]
        = { { PS_SOLID, 0, 1.0 }, { PS_SOLID, 3, 3.0 }, { PS_DOT, 2, 2.0 }, { PS_NULL, 1, 1.0 } };
    for (const Case& c : cases) {
        CPen pen(c.nStyle, c.nWidth, RGB(10, 20, 30));
        EXPECT_EQ(pen.GetSafeHandle(), &pen);
        EXPECT_DOUBLE_EQ(pen.GetQPen().widthF(), c.expectedWidth);
        EXPECT_EQ(pen.GetQPen().style(), Qt::SolidLine) << "the style is kept, not drawn";
        EXPECT_EQ(pen.GetQPen().color(), QColor(10, 20, 30));
        LOGPEN logPen {};
        ASSERT_TRUE(pen.GetLogPen(&logPen));
        EXPECT_EQ(logPen.lopnStyle, UINT(c.nStyle));
        EXPECT_EQ(logPen.lopnWidth.x, c.nWidth);
        EXPECT_EQ(logPen.lopnWidth.y, c.nWidth);
        EXPECT_EQ(logPen.lopnColor, RGB(10, 20, 30));
    }
    CPen pen;
    EXPECT_EQ(pen.GetSafeHandle(), nullptr);
    // Width comes from the x member: 4 becomes 4.0 in Qt and the 9 in y has no effect.
    const LOGPEN logPen { PS_DASH, { 4, 9 }, RGB(255, 255, 255) };
    EXPECT_TRUE(pen.CreatePenIndirect(&logPen));
    EXPECT_EQ(pen.GetSafeHandle(), nullptr) << "an indirect pen keeps the handle as it was";
    EXPECT_DOUBLE_EQ(pen.GetQPen().widthF(), 4.0);
    EXPECT_FALSE(pen.CreatePenIndirect(nullptr));
    EXPECT_FALSE(pen.CreateStockObject(7));
    EXPECT_TRUE(pen.CreateStockObject(NULL_PEN));
    EXPECT_EQ(pen.GetStyle(), PS_NULL);
    // The result tells whether there was something to delete, so the second call in a row answers
    // FALSE.
    EXPECT_TRUE(pen.DeleteObject());
    EXPECT_FALSE(pen.DeleteObject());
}

TEST(GdiPenTest, ColoursCarryTheirTransparencyIntoQt)
{
    // A COLORREF holds red in its lowest byte, so 0x80FF0000 is pure blue. The top byte is a
    // transparency, the reverse of Qt's alpha: 0x80 is 128, and 255 - 128 gives alpha 127.
    CBrush brush(0x80FF0000u);
    EXPECT_EQ(brush.GetQBrush().style(), Qt::SolidPattern);
    EXPECT_EQ(brush.GetQBrush().color(), QColor(0, 0, 255, 127));
    CBrush none;
    EXPECT_EQ(none.GetQBrush().style(), Qt::NoBrush);
    EXPECT_TRUE(none.CreateSolidBrush(RGB(1, 2, 3)));
    EXPECT_EQ(none.GetQBrush().color(), QColor(1, 2, 3));
}

// --- Fonts --------------------------------------------------------------------------------------------

TEST(GdiFontTest, WeightsMapByFixedStepsBothWays)
{
    struct Case
    {
        int nWeight;
        int nQtWeight;
        int nBack;
    };
    // The way to Qt rounds up to the next step, so a weight need not survive the round trip: 101
    // becomes 12 and comes back as 200, 401 becomes 57 and comes back as 500. Full hundreds from
    // 100 to 900 come back unchanged, and 5000 is held at 99, which reads back as 1000.
    const Case cases[] = {
        { 1, 0, 100 },
        { 100, 0, 100 },
        { 101, 12, 200 },
        { 300, 25, 300 },
        { 400, 50, 400 },
        { 401, 57, 500 },
        { 550, 63, 600 },
        { 700, 75, 700 },
        { 800, 81, 800 },
        { 900, 87, 900 },
        { 950, 94, 950 },
        { 5000, 99, 1000 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogWeightToQtWeight(c.nWeight), c.nQtWeight) << c.nWeight;
        EXPECT_EQ(QtWeightToLogWeight(c.nQtWeight), c.nBack) << c.nWeight;
    }
    // Zero and below mean that no weight was given. Qt gets -1 for both, and -1 reads back as 0.
    EXPECT_EQ(LogWeightToQtWeight(0), -1);
    EXPECT_EQ(LogWeightToQtWeight(-5), -1);
    EXPECT_EQ(QtWeightToLogWeight(-1), 0);
}

TEST(GdiFontTest, LogFontToQFontSizesByTheDeviceResolution)
{
    QImage device96(1, 1, QImage::Format_ARGB32);
    // 3780 dots per metre times 0.0254 is 96 dpi, and 7559 is 192 dpi. Setting the vertical
    // resolution is enough, because the point size is worked out from the height.
    device96.setDotsPerMeterY(3780);
    QImage device192(1, 1, QImage::Format_ARGB32);
    device192.setDotsPerMeterY(7559);
    struct Case
    {
        const QImage* pDevice;
        int nHeight;
        int nWeight;
        double pointSize;
        int nQtWeight;
    };
    const QFont defaults;
    // Points are the height without its sign times 72 / dpi: 13 * 72 / 96 = 9.75, and 24 gives 18
    // at 96 dpi but 9 at 192 dpi. Weight 0 leaves the weight of a default QFont in place.
    const Case cases[] = {
        { &device96, -13, 0, 9.75, defaults.weight() },
        { &device96, 13, 700, 9.75, 75 },
        { &device96, -24, 550, 18.0, 63 },
        { &device192, -24, 100, 9.0, 0 },
    };
    for (const Case& c : cases) {
        LOGFONT logFont;
        std::memset(&logFont, 0, sizeof(logFont));
        logFont.lfHeight = c.nHeight;
        logFont.lfWeight = c.nWeight;
        logFont.lfItalic = 1;
        logFont.lfStrikeOut = 1;
        std::strcpy(logFont.lfFaceName, "Times New Roman");
        const QFont font = LogFontToQFont(logFont, c.pDevice);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.pointSize) << c.nHeight;
        EXPECT_EQ(font.weight(), c.nQtWeight) << c.nWeight;
        EXPECT_EQ(font.family(), "Times New Roman");
        EXPECT_TRUE(font.italic());
        EXPECT_FALSE(font.underline());
        EXPECT_TRUE(font.strikeOut());

        const LOGFONT back = QFontToLogFont(font, c.pDevice);
        EXPECT_EQ(back.lfHeight, -std::abs(c.nHeight)) << "the same pixel height, stored negative";
        EXPECT_STREQ(back.lfFaceName, "Times New Roman");
        EXPECT_EQ(back.lfItalic, 1);
        EXPECT_EQ(back.lfCharSet, 0);
    }
    LOGFONT zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_GT(LogFontToQFont(zero, &device96).pointSizeF(), 0) << "height 0 keeps the default size";
}

TEST(GdiFontTest, FaceNamesAlwaysEndInsideTheRecord)
{
    // 300 characters do not fit the 256-byte face name, so 255 are kept and the last byte holds
    // the terminator.
    const std::string longName(300, 'F');
    CFont font;
    ASSERT_TRUE(font.CreateFont(-10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, longName.c_str()));
    EXPECT_EQ(std::strlen(font.GetLogFontRecord().lfFaceName), 255u);

    // A record whose face name fills all 256 bytes.
    LOGFONT unterminated;
    // The fill also overwrites the numeric fields and leaves no zero byte in the record. The copy
    // has to set its own terminator, or strlen below would read past the end.
    std::memset(&unterminated, 'x', sizeof(unterminated));
    ASSERT_TRUE(font.CreateFontIndirect(&unterminated));
    EXPECT_EQ(std::strlen(font.GetLogFontRecord().lfFaceName), 255u);
    EXPECT_FALSE(font.CreateFontIndirect(nullptr));

    // A UTF-8 name is cut before a character, not inside one.
    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "\xC3\xA4";
    font.CreateFont(-10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, umlauts.c_str());
    // Each umlaut takes two bytes. A plain cut at 255 would split the 128th character, so 127
    // whole ones remain, which is 254 bytes.
    EXPECT_EQ(std::strlen(font.GetLogFontRecord().lfFaceName), 254u);
    EXPECT_EQ(LogFontToQFont(font.GetLogFontRecord(), nullptr).family(), QString(127, QChar(0xE4)));

    // The way back from Qt has the same limit, and it accepts a null device.
    LOGFONT fromQt = QFontToLogFont(QFont(QString(300, 'q')), nullptr);
    EXPECT_EQ(std::strlen(fromQt.lfFaceName), 255u);
}

TEST(GdiFontTest, RecordsCopyInAndOutWithTheirSizeChecked)
{
    CFont font;
    EXPECT_EQ(font.GetSafeHandle(), nullptr);
    ASSERT_TRUE(font.CreateStockObject(DEFAULT_GUI_FONT));
    // The handle is the address of the object itself, which is what lets FromHandle return the
    // same CFont.
    EXPECT_EQ(font.GetSafeHandle(), &font);
    EXPECT_EQ(CFont::FromHandle(font.GetSafeHandle()), &font);
    EXPECT_EQ(font.GetLogFontRecord().lfHeight, -10);
    EXPECT_STREQ(font.GetLogFontRecord().lfFaceName, "Arial");
    EXPECT_FALSE(font.CreateStockObject(99));

    LOGFONT out;
    // A null buffer asks for the record size: 28 bytes of fields and a 256-byte face name make
    // 284. One byte less than that copies nothing and answers 0, while a full copy answers 1, not
    // the number of bytes as in Windows.
    EXPECT_EQ(font.GetObject(0, nullptr), 284);
    EXPECT_EQ(font.GetObject(283, &out), 0);
    EXPECT_EQ(font.GetObject(284, &out), 1);
    EXPECT_EQ(std::memcmp(&out, &font.GetLogFontRecord(), sizeof(out)), 0);
    EXPECT_TRUE(font.GetLogFont(&out));
    EXPECT_FALSE(font.GetLogFont(nullptr));

    QImage device(1, 1, QImage::Format_ARGB32);
    device.setDotsPerMeterY(3780);
    QFont qtFont("Liberation Sans");
    qtFont.setPointSizeF(12);
    qtFont.setBold(true);
    // This call refuses a null device, although QFontToLogFont takes one. With the 96 dpi image,
    // 12 points become 12 * 96 / 72 = 16 pixels, stored as -16.
    EXPECT_FALSE(font.CreateFontFromQFont(qtFont, nullptr));
    ASSERT_TRUE(font.CreateFontFromQFont(qtFont, &device));
    EXPECT_EQ(font.GetLogFontRecord().lfHeight, -16);
    EXPECT_EQ(font.GetLogFontRecord().lfWeight, FW_BOLD);
}

TEST(GdiFontTest, SelectIntoPainterSetsTheRecordsFontForThatDevice)
{
    CFont font;
    ASSERT_TRUE(font.CreateFont(-13, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, 0, 0, 0, 0, 0, "Liberation Sans"));
    QImage device(10, 10, QImage::Format_ARGB32);
    device.setDotsPerMeterX(3780);
    device.setDotsPerMeterY(3780);
    QPainter painter(&device);
    font.SelectIntoPainter(&painter);
    // The expected font goes through the same conversion with the same image. Comparing with it
    // rather than with literals keeps the test valid if the family is replaced, and shows that the
    // painter's own device sets the size.
    const QFont expected = LogFontToQFont(font.GetLogFontRecord(), &device);
    EXPECT_EQ(painter.font().family(), expected.family());
    EXPECT_DOUBLE_EQ(painter.font().pointSizeF(), expected.pointSizeF());
    EXPECT_EQ(painter.font().weight(), 75);
    EXPECT_TRUE(painter.font().italic());
}

TEST(GdiObjectTest, AttachTakesOnlyARealHandleAndDeleteOnlyClearsIt)
{
    CBrush brush;
    EXPECT_FALSE(brush.Attach(nullptr));
    EXPECT_EQ(brush.GetSafeHandle(), nullptr);
    EXPECT_FALSE(brush.DeleteObject());
    // The brush lives on the stack and is its own handle here. DeleteObject may therefore do no
    // more than clear the handle; freeing what it points to would free a local variable.
    EXPECT_TRUE(brush.Attach(&brush));
    EXPECT_EQ(brush.GetSafeHandle(), &brush);
    EXPECT_TRUE(brush.DeleteObject());
    EXPECT_EQ(brush.GetSafeHandle(), nullptr);
    EXPECT_FALSE(brush.CreateStockObject(8)) << "the base class makes no stock object";
}

TEST(GdiFontTest, SymbolBytesArePrivateUseCharacters)
{
    EXPECT_EQ(SymbolByteToChar(0x00).unicode(), 0xF000);
    EXPECT_EQ(SymbolByteToChar(0x41).unicode(), 0xF041);
    EXPECT_EQ(SymbolByteToChar(0xFF).unicode(), 0xF0FF);
    // The bytes must count as unsigned. As a signed char 0xFE is -2, which added to 0xF000 would
    // give 0xEFFE instead of 0xF0FE.
    EXPECT_EQ(SymbolBytesToString("\x01\xFE", 2), QString(QChar(0xF001)) + QChar(0xF0FE));
    CFont utf8;
    utf8.CreateFont(-10, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    // With ANSI_CHARSET the bytes are read as UTF-8, so three bytes give two characters.
    EXPECT_EQ(utf8.DecodeText("\xC3\xA4x", 3), QString::fromUtf8("\xC3\xA4x"));
    EXPECT_EQ(utf8.DecodeText(nullptr, 3), QString());
}

// --- Regions ------------------------------------------------------------------------------------------

TEST(GdiRgnTest, RectangleRegionsOrderTheirCornersAndKeepTheNullMark)
{
    CRgn region;
    CRect box;
    EXPECT_EQ(region.GetRgnBox(&box), NULLREGION) << "a new region stands for no clipping";
    ASSERT_TRUE(region.CreateRectRgn(5, 5, 1, 1));
    // CreateRectRgn stores the rectangle but leaves the null mark set, and the mark decides the
    // answer. The box is filled in all the same, with its corners put in order.
    // SetNullRegion(false) is needed before the region counts as a simple one.
    EXPECT_EQ(region.GetRgnBox(&box), NULLREGION);
    EXPECT_EQ(box, CRect(1, 1, 5, 5));
    region.SetNullRegion(false);
    EXPECT_EQ(region.GetRgnBox(&box), SIMPLEREGION);
    EXPECT_EQ(region.GetRgnBox(nullptr), RGN_ERROR);
}

TEST(GdiRgnTest, UnionListsBothSourcesAndOtherModesChangeNothing)
{
    CRgn a;
    a.CreateRectRgn(0, 0, 10, 10);
    CRgn b;
    b.CreateRectRgn(20, 5, 30, 15);
    CRgn both;
    both.SetNullRegion(false);
    // Neither an unsupported mode nor a missing source may touch the target, so the list is
    // checked after each refusal.
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_AND), 0);
    EXPECT_TRUE(both.GetRects().empty());
    EXPECT_EQ(both.CombineRgn(&a, nullptr, RGN_OR), 0);
    EXPECT_TRUE(both.GetRects().empty());
    both.CombineRgn(&a, &b, RGN_OR);
    ASSERT_EQ(both.GetRects().size(), 2u);
    CRect box;
    EXPECT_EQ(both.GetRgnBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(0, 0, 30, 15));
    // CRect holds right and bottom edges while QRegion takes width and height: 20, 5, 30, 15 turns
    // into 20, 5, 10, 10.
    EXPECT_EQ(both.ToQRegion(), QRegion(0, 0, 10, 10) + QRegion(20, 5, 10, 10));

    CRgn copy;
    // The answer follows the number of rectangles copied, two being complex and one simple, even
    // though the null mark of the copy stays set.
    EXPECT_EQ(copy.CopyRgn(&both), COMPLEXREGION);
    EXPECT_TRUE(copy.IsNullRegion()) << "the null mark is not copied";
    EXPECT_EQ(copy.CopyRgn(&a), SIMPLEREGION);
    EXPECT_EQ(copy.CopyRgn(nullptr), NULLREGION);
    EXPECT_TRUE(copy.IsNullRegion());

    CRgn self;
    self.CreateRectRgn(0, 0, 4, 4);
    // The target is also the first source. Clearing its list before reading the sources would lose
    // the 4 by 4 rectangle and leave one entry instead of two.
    self.CombineRgn(&self, &b, RGN_OR);
    EXPECT_EQ(self.GetRects().size(), 2u);
}

TEST(GdiRgnTest, IntersectingWithADisjointRectangleLeavesFourZeroEdges)
{
    CRgn region;
    region.CreateRectRgn(0, 0, 10, 10);
    region.IntersectRect(CRect(5, 5, 20, 20));
    CRect box;
    // No SetNullRegion(false) was called, so it is IntersectRect that clears the null mark.
    EXPECT_EQ(region.GetRgnBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(5, 5, 10, 10));
    // Taking the larger left and the smaller right edge would give 50 and 10, a reversed
    // rectangle. A disjoint pair must end as four zeros instead.
    region.IntersectRect(CRect(50, 50, 60, 60));
    region.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 0, 0));

    CRgn a;
    a.CreateRectRgn(0, 0, 10, 10);
    CRgn b;
    b.CreateRectRgn(20, 0, 30, 10);
    CRgn list;
    list.CombineRgn(&a, &b, RGN_OR);
    // Each rectangle in the list is cut on its own and keeps its place: 0 to 10 becomes 5 to 10,
    // and 20 to 30 becomes 20 to 25.
    list.IntersectRect(CRect(5, 0, 25, 5));
    EXPECT_EQ(list.GetRects()[0], CRect(5, 0, 10, 5));
    EXPECT_EQ(list.GetRects()[1], CRect(20, 0, 25, 5));
}

} // namespace
} // namespace qm
