// Text output through a device context. Text fonts resolve through fontconfig (Arial to Liberation
// Sans), so geometry is compared with tolerances, never as exact pixel widths.
#include "framework/gdi/dc.h"

#include "framework/gdi/colorref.h"
#include "framework/gdi/font.h"
#include "gditestsupport.h"
#include "resources/musicfont.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qm {
namespace {

using test::GdiCanvas;

// The character height in pixels that MakeFont requests; the expected baselines below are worked
// out from it.
constexpr int kTextHeight = 20;

// Fills the caller's font and returns its address, so the font must outlive any context it is
// selected into. The height is passed as negative, and a width of 0 keeps the natural width of the
// face.
CFont* MakeFont(
    CFont& font, int nWidth = 0, int nOrientation = 0, const char* lpszFace = "Arial", BYTE nCharSet = 0)
{
    font.CreateFont(
        -kTextHeight, nWidth, 0, nOrientation, FW_NORMAL, 0, 0, 0, nCharSet, 0, 0, 0, 0, lpszFace);
    return &font;
}

// The ink of one TextOut on a fresh canvas.
QRect InkOfTextOut(CFont* pFont, int x, int y, const char* lpszText, int nCount, UINT nAlign = TA_BASELINE,
    BOOL* pResult = nullptr)
{
    // A new canvas for each call means that the ink box belongs to this one text.
    GdiCanvas canvas(400, 300);
    canvas.dc->SelectObject(pFont);
    canvas.dc->SetTextAlign(nAlign);
    const BOOL result = canvas.dc->TextOut(x, y, lpszText, nCount);
    if (pResult)
        *pResult = result;
    // Painting has to end before the pixels are read; Finish does that by deleting the context
    // together with its painter.
    canvas.Finish();
    return canvas.InkBox();
}

TEST(DcTextTest, TheDefaultFaceGenevaDrawsWithLiberationSans)
{
    CFont geneva;
    ASSERT_TRUE(geneva.CreateFont(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Geneva"));
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    const QFont font = LogFontToQFont(geneva.GetLogFontRecord(), &image);
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
    // QFont answers the family that was asked for and QFontInfo the one that was found. Without
    // this line a missing font replaced by the system would go unnoticed.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans")) << "installed by the setup";
    EXPECT_STREQ(geneva.GetLogFontRecord().lfFaceName, "Geneva") << "the stored face name stays";
    EXPECT_EQ(FontFamilyOnThisSystem(QStringLiteral("Liberation Serif")), QStringLiteral("Liberation Serif"));
}

TEST(DcTextTest, AFontWidthStretchesTheTextToThatAverageWidthAndCentringUsesIt)
{
    CFont natural;
    MakeFont(natural);
    GdiCanvas probe(10, 10);
    const int textWidth = natural.TextWidth(probe.dc->GetSafeHdc(), "MMMM", 4);
    // More than 20 pixels make the average at least 5, so that half of it, used further down,
    // cannot reach 0, which would mean the natural width.
    ASSERT_GT(textWidth, 20);
    const int average = textWidth / 4;

    const QRect plain = InkOfTextOut(&natural, 20, 100, "MMMM", 4);
    CFont stretched;
    // Four characters at twice the average take 8 * average against 4 * average, hence the ratio
    // 2.0. The division by 4 drops up to three pixels, which the tolerance has to absorb.
    MakeFont(stretched, 2 * average);
    const QRect wide = InkOfTextOut(&stretched, 20, 100, "MMMM", 4);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_NEAR(double(wide.width()) / plain.width(), 2.0, 0.15);
    // The stretch works along the line of text, so the height stays and the text still starts at
    // its point.
    EXPECT_NEAR(wide.height(), plain.height(), 1);
    EXPECT_NEAR(wide.left(), 20, 3);

    CFont squeezed;
    MakeFont(squeezed, average / 2);
    EXPECT_NEAR(double(InkOfTextOut(&squeezed, 20, 100, "MMMM", 4).width()) / plain.width(), 0.5, 0.1);

    // The side bearings of the glyphs stretch too: the tolerance grows with the scale.
    for (CFont* pFont : { &natural, &stretched }) {
        const int tolerance = pFont == &natural ? 3 : 6;
        const QRect centred = InkOfTextOut(pFont, 200, 100, "MMMM", 4, TA_CENTER | TA_BASELINE);
        EXPECT_NEAR(centred.center().x(), 200, tolerance);
        const QRect right = InkOfTextOut(pFont, 300, 100, "MMMM", 4, TA_RIGHT | TA_BASELINE);
        EXPECT_NEAR(right.right(), 300, tolerance);
        // The side bearing may leave a gap before the point, but no ink may pass it.
        EXPECT_LE(right.right(), 300);
    }
}

TEST(DcTextTest, OrientationNineHundredRunsUpThePageAndOtherAnglesDrawNothing)
{
    CFont upright;
    MakeFont(upright);
    const QRect flat = InkOfTextOut(&upright, 100, 200, "Hello", 5);

    CFont vertical;
    // Orientation counts in tenths of a degree, so 900 is a quarter turn. Width and height of the
    // ink change places against the flat text.
    MakeFont(vertical, 0, 900);
    const QRect up = InkOfTextOut(&vertical, 100, 200, "Hello", 5);
    ASSERT_FALSE(up.isEmpty());
    EXPECT_NEAR(up.height(), flat.width(), 2);
    EXPECT_NEAR(up.width(), flat.height(), 2);
    EXPECT_NEAR(up.bottom(), 200, 3) << "the text starts at the point and runs upwards";
    EXPECT_LE(up.right(), 100 + 1) << "the glyphs stand on the baseline, which runs along x = 100";

    // Right alignment puts the end of the text at the point. The text runs upwards, so its end is
    // the top, and the start lies lower by the text width.
    const QRect right = InkOfTextOut(&vertical, 100, 200, "Hello", 5, TA_RIGHT | TA_BASELINE);
    EXPECT_NEAR(right.top(), 200, 3) << "right alignment moves a vertical text down by its width";

    CFont slanted;
    MakeFont(slanted, 0, 450);
    // Starting from FALSE shows that the call itself reports success, although at 45 degrees it
    // draws nothing.
    BOOL result = FALSE;
    EXPECT_TRUE(InkOfTextOut(&slanted, 100, 200, "Hello", 5, TA_BASELINE, &result).isEmpty());
    EXPECT_TRUE(result);
}

TEST(DcTextTest, TextOutDrawsExactlyCountBytesAndNoFurtherThanTheEnd)
{
    CFont font;
    MakeFont(font);
    const QRect two = InkOfTextOut(&font, 20, 100, "HH", 2);
    ASSERT_FALSE(two.isEmpty());
    EXPECT_EQ(InkOfTextOut(&font, 20, 100, "HHHH", 2), two);
    // A count beyond the terminator is cut to the text that is there, so 40 draws the same two
    // letters.
    EXPECT_EQ(InkOfTextOut(&font, 20, 100, "HH", 40), two);
    EXPECT_GT(InkOfTextOut(&font, 20, 100, "HHHH", 3).width(), two.width());
    BOOL result = TRUE;
    // Count 0 is a valid request for nothing and succeeds, while a negative count is refused. Both
    // leave the canvas white.
    EXPECT_TRUE(InkOfTextOut(&font, 20, 100, "HHHH", 0, TA_BASELINE, &result).isEmpty());
    EXPECT_TRUE(result);
    EXPECT_TRUE(InkOfTextOut(&font, 20, 100, "HHHH", -1, TA_BASELINE, &result).isEmpty());
    EXPECT_FALSE(result);
}

TEST(DcTextTest, TheViewportOriginMovesText)
{
    CFont font;
    MakeFont(font);
    const QRect plain = InkOfTextOut(&font, 20, 100, "Hi", 2);
    GdiCanvas canvas(400, 300);
    canvas.dc->SelectObject(&font);
    canvas.dc->SetTextAlign(TA_BASELINE);
    canvas.dc->SetViewportOrg(30, -40);
    canvas.dc->TextOut(20, 100, CString("Hi"));
    canvas.Finish();
    // The offset moves the point from (20, 100) to (50, 60). A whole-pixel shift leaves the glyph
    // shapes alone, so the boxes can be compared exactly.
    EXPECT_EQ(canvas.InkBox(), plain.translated(30, -40));
}

TEST(DcTextTest, VerticalAlignmentMovesThePointToTheBaseline)
{
    CFont font;
    MakeFont(font);
    struct Case
    {
        UINT nAlign;
        int nBaseline; // for the point (20, 100)
    };
    // With the height of 20, TA_TOP puts the baseline a full font height below the point, at 120,
    // and TA_BOTTOM a quarter of it above, at 95. The real ascent and descent of the face do not
    // enter.
    const Case cases[] = {
        { TA_BASELINE, 100 },
        { TA_TOP, 100 + kTextHeight },
        { TA_BOTTOM, 100 - kTextHeight / 4 },
    };
    for (const Case& c : cases) {
        const QRect ink = InkOfTextOut(&font, 20, 100, "H", 1, c.nAlign);
        // An H has no part below the baseline, so its last inked row is the one just above it: 99
        // for a baseline at 100.
        EXPECT_NEAR(ink.bottom(), c.nBaseline - 1, 1) << "alignment " << c.nAlign;
    }
}

TEST(DcTextTest, TheBackgroundModeDecidesWhetherTheTextBoxIsFilled)
{
    CFont font;
    MakeFont(font);
    for (int mode : { TRANSPARENT, OPAQUE }) {
        GdiCanvas canvas(200, 100);
        canvas.dc->SelectObject(&font);
        canvas.dc->SetBkColor(RGB(0, 0, 255));
        // The call answers the previous mode, so this also pins that a new context starts as
        // transparent. The background colour is set in both turns and the mode alone makes the
        // difference.
        EXPECT_EQ(canvas.dc->SetBkMode(mode), TRANSPARENT);
        canvas.dc->SetTextAlign(TA_BASELINE);
        canvas.dc->TextOut(20, 50, "Hi", 2);
        canvas.Finish();
        int blue = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x)
                blue += canvas.Pixel(x, y) == 0xFF0000FFu ? 1 : 0;
        }
        if (mode == OPAQUE)
            EXPECT_GT(blue, 100);
        else
            EXPECT_EQ(blue, 0);
    }
}

TEST(DcTextTest, TextWithoutAFontIsLatinOneInTheTextColour)
{
    GdiCanvas canvas(200, 100);
    canvas.dc->SelectObject(static_cast<CFont*>(nullptr));
    EXPECT_EQ(canvas.dc->SetTextColor(RGB(255, 0, 0)), COLORREF(0));
    // 0xC4 followed by h is not valid UTF-8, but in Latin-1 it is an A umlaut. The escape ends
    // before the h, which is no hex digit, so the text is two bytes long.
    EXPECT_TRUE(canvas.dc->TextOut(20, 50, "\xC4h", 2));
    // Without a font TextOut still draws, but measuring answers zero and DrawText does nothing.
    EXPECT_EQ(canvas.dc->GetTextExtent(CString("abc")), CSize(0, 0));
    EXPECT_EQ(canvas.dc->DrawText("abc", 3, CRect(0, 0, 50, 50), 0), 0);
    canvas.Finish();
    bool bRed = false;
    const QRect ink = canvas.InkBox();
    ASSERT_FALSE(ink.isEmpty());
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        for (int x = ink.left(); x <= ink.right(); ++x) {
            // Smoothed edges blend red into the white page, so one clearly red pixel is enough and
            // pale ones are not counted.
            const QRgb pixel = canvas.Pixel(x, y);
            bRed = bRed || (qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80);
        }
    }
    EXPECT_TRUE(bRed);
}

// Small glyphs are drawn from runs laid out once per font; they must ink exactly what drawing the
// characters as text inks, for one glyph, several, and a size drawn as outlines.
TEST(DcTextTest, SymbolFontsDrawEachByteAsThePrivateUseCharacter)
{
    // The music font must be registered first, or the face name would resolve to some other font
    // and the ink would prove nothing about it.
    ASSERT_TRUE(LoadMusicFont());
    CFont music;
    MakeFont(music, 0, 0, "Tavenu12", SYMBOL_CHARSET);
    // The character set picks the decoding: under SYMBOL_CHARSET each byte is added to 0xF000, so
    // 0x34 becomes 0xF034 and not the digit 4.
    EXPECT_EQ(music.DecodeText("\x34\xE9", 2), QString(QChar(0xF034)) + QChar(0xF0E9));
    CFont plain;
    MakeFont(plain);
    EXPECT_EQ(plain.SymbolGlyphRun(nullptr, QStringLiteral("4")), nullptr) << "text fonts are shaped";

    struct Case
    {
        int nHeight;
        const char* pszText;
        bool bRun;
    };
    // The first and last rows hold the same character, since 0x34 is the code of 4. The size alone
    // decides whether a glyph run is used: 20 pixels have one, 120 pixels do not.
    const Case cases[] = { { 20, "4", true }, { 20, "\x34\x34\x34", true }, { 120, "\x34", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        CFont font;
        font.CreateFont(-c.nHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, "Tavenu12");
        const int nLength = int(std::strlen(c.pszText));
        const QRect ink = InkOfTextOut(&font, 50, 200, c.pszText, nLength);
        ASSERT_FALSE(ink.isEmpty());
        // Size, format and resolution match those of GdiCanvas; with another resolution the same
        // record would give another point size.
        QImage expected(400, 300, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        expected.setDotsPerMeterX(test::kGdiTestDotsPerMetre);
        expected.setDotsPerMeterY(test::kGdiTestDotsPerMetre);
        // The two ways of drawing would agree trivially if no run were used, so the test first
        // makes sure which one this case takes.
        EXPECT_EQ(font.SymbolGlyphRun(&expected, font.DecodeText(c.pszText, nLength)) != nullptr, c.bRun);
        {
            // The block ends the painter before the pixels of the image are read below.
            QPainter painter(&expected);
            painter.setFont(LogFontToQFont(font.GetLogFontRecord(), &expected));
            painter.setPen(Qt::black);
            painter.drawText(QPointF(50, 200), font.DecodeText(c.pszText, nLength));
        }
        QRect expectedInk;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                if ((expected.pixel(x, y) | 0xFF000000u) != 0xFFFFFFFFu)
                    expectedInk |= QRect(x, y, 1, 1);
            }
        }
        EXPECT_EQ(ink, expectedInk);
    }
}

// --- DrawText ---------------------------------------------------------------------------------------------

QRect InkOfDrawText(CFont* pFont, const char* lpszText, const CRect& rect, UINT nFormat)
{
    GdiCanvas canvas(400, 200);
    canvas.dc->SelectObject(pFont);
    // DrawText takes a pointer to a rectangle it could write to, so it gets a copy of the caller's
    // constant one.
    CRect r(rect);
    // Here a length of -1 stands for the whole string, unlike in TextOut, which refuses a negative
    // count.
    canvas.dc->DrawText(lpszText, -1, &r, nFormat);
    canvas.Finish();
    return canvas.InkBox();
}

TEST(DcDrawTextTest, BaselinesFollowTheVerticalFormat)
{
    CFont font;
    MakeFont(font);
    const CRect rect(10, 40, 300, 140);
    struct Case
    {
        UINT nFormat;
        int nBaseline;
    };
    // For the rectangle from 40 to 140 and a height of 20 the baselines are 40 + 15 = 55, (20 + 40
    // + 140) / 2 = 100 and 140 - 10 = 130.
    const Case cases[] = {
        { DT_TOP, 40 + 3 * kTextHeight / 4 }, { DT_VCENTER, (kTextHeight + 40 + 140) / 2 },
        { DT_BOTTOM, 140 - kTextHeight / 2 }, // half a font height above the bottom, not on it
    };
    for (const Case& c : cases) {
        // Clipping is off so that the ink shows where the text really stands rather than where the
        // rectangle cuts it.
        const QRect ink = InkOfDrawText(&font, "HHH", rect, c.nFormat | DT_NOCLIP);
        EXPECT_NEAR(ink.bottom(), c.nBaseline - 1, 1) << "format " << c.nFormat;
    }
    EXPECT_NEAR(InkOfDrawText(&font, "HHH", rect, DT_RIGHT).right(), 300, 3);
    EXPECT_NEAR(InkOfDrawText(&font, "HHH", rect, DT_CENTER).center().x(), 155, 3);
    EXPECT_NEAR(InkOfDrawText(&font, "HHH", rect, DT_LEFT).left(), 10, 3);
}

TEST(DcDrawTextTest, EndEllipsisKeepsTheLongestPrefixThatFitsWithTheDots)
{
    CFont font;
    MakeFont(font);
    const char* lpszText = "The quick brown fox jumps over the lazy dog";
    const CRect rect(10, 40, 130, 90);
    const QRect ink = InkOfDrawText(&font, lpszText, rect, DT_END_ELLIPSIS | DT_NOCLIP);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.right(), rect.right);
    EXPECT_GE(ink.left(), rect.left);

    // The same text made by hand: the prefix that fits beside "..." and the dots.
    GdiCanvas canvas(400, 200);
    QPainter* pPainter = canvas.dc->GetSafeHdc();
    const int dots = font.TextWidth(pPainter, "...", 3);
    // The dots are paid for first: the prefix may use what is left of the 120 pixels after their
    // width.
    const int n = font.CharsThatFit(pPainter, lpszText, int(std::strlen(lpszText)), rect.Width() - dots);
    // The two guards make sure that the text is really shortened and that something other than the
    // dots remains.
    ASSERT_GT(n, 3);
    ASSERT_LT(n, int(std::strlen(lpszText)));
    const std::string shown = std::string(lpszText, std::size_t(n)) + "...";
    EXPECT_LE(font.TextWidth(pPainter, shown.c_str(), int(shown.size())), rect.Width());
    // One more character would overflow, which proves that the prefix is the longest possible and
    // not merely one that fits.
    const std::string longer = std::string(lpszText, std::size_t(n + 1)) + "...";
    EXPECT_GT(font.TextWidth(pPainter, longer.c_str(), int(longer.size())), rect.Width());
    canvas.dc->SelectObject(&font);
    canvas.dc->SetTextAlign(TA_BASELINE);
    // DrawText without a vertical flag puts its baseline three quarters of the font height below
    // the top, so 40 + 15 = 55 makes both drawings meet exactly.
    canvas.dc->TextOut(rect.left, rect.top + 3 * kTextHeight / 4, shown.c_str(), int(shown.size()));
    canvas.Finish();
    EXPECT_EQ(canvas.InkBox(), ink);

    // A null painter is accepted for measuring. Neither a limit too small for the first letter nor
    // an empty count gives a negative result; both answer 0.
    EXPECT_EQ(font.CharsThatFit(nullptr, "Wide", 4, 1), 0);
    EXPECT_EQ(font.CharsThatFit(nullptr, "Wide", 4, 1000), 4);
    EXPECT_EQ(font.CharsThatFit(nullptr, "Wide", 0, 1000), 0);
}

TEST(DcDrawTextTest, DrawTextClipsToItsRectangleUnlessToldNotToAndKeepsTheContextsClip)
{
    CFont font;
    MakeFont(font);
    const CRect rect(10, 40, 60, 90);
    const QRect clipped = InkOfDrawText(&font, "WWWWWWWWWWWW", rect, 0);
    // The right edge of a CRect lies outside it while QRect answers the last column inside, so 60
    // allows ink up to column 59.
    EXPECT_LE(clipped.right(), rect.right - 1);
    EXPECT_GT(InkOfDrawText(&font, "WWWWWWWWWWWW", rect, DT_NOCLIP).right(), rect.right + 20);

    GdiCanvas canvas(200, 100);
    canvas.dc->SelectObject(&font);
    // This clip is wider than the text rectangle. If DrawText left its own clip behind, the box
    // read afterwards would be narrower than 100.
    canvas.dc->IntersectClipRect(0, 0, 100, 100);
    CRect r(rect);
    canvas.dc->DrawText(CString("WW"), &r, 0);
    CRect box;
    EXPECT_EQ(canvas.dc->GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, CRect(0, 0, 100, 100));
    // The box alone could be right while the painter's clip is not, so a bar wider than the clip
    // is painted too: column 50 must turn red and column 150 stay white.
    canvas.dc->FillSolidRect(0, 0, 200, 10, RGB(255, 0, 0));
    canvas.Finish();
    EXPECT_EQ(canvas.Pixel(150, 5), 0xFFFFFFFFu) << "the context's own clip is back after the call";
    EXPECT_EQ(canvas.Pixel(50, 5), 0xFFFF0000u);
}

TEST(DcDrawTextTest, ExtTextOutUsesItsPointAndClipsWhenAsked)
{
    CFont font;
    MakeFont(font);
    auto ink = [&](int y, UINT nOptions, const CRect& rect) {
        GdiCanvas canvas(400, 200);
        canvas.dc->SelectObject(&font);
        canvas.dc->ExtTextOut(20, y, nOptions, &rect, CString("WWWWWW"));
        canvas.Finish();
        return canvas.InkBox();
    };
    const CRect rect(0, 0, 60, 200);
    const QRect high = ink(20, 0, rect);
    const QRect low = ink(70, 0, rect);
    ASSERT_FALSE(high.isEmpty());
    // Moving the point by 50 rows must move the ink by exactly 50, which shows that the text
    // follows the point and not the rectangle.
    EXPECT_EQ(low.top() - high.top(), 50);
    EXPECT_NEAR(high.bottom(), 20 + kTextHeight - 1, 1) << "the default alignment puts the top at the point";
    EXPECT_LE(ink(20, ETO_CLIPPED, rect).right(), rect.right - 1);
    // Passing a rectangle does not clip by itself; without ETO_CLIPPED the text runs past it.
    EXPECT_GT(high.right(), rect.right);

    GdiCanvas canvas(10, 10);
    canvas.dc->SelectObject(static_cast<CFont*>(nullptr));
    EXPECT_EQ(canvas.dc->ExtTextOut(0, 0, 0, nullptr, CString("W")), FALSE);
}

// --- Measuring ----------------------------------------------------------------------------------------

TEST(DcTextMeasureTest, ExtentsAndMetricsComeFromTheSelectedFont)
{
    GdiCanvas canvas(10, 10);
    CFont font;
    MakeFont(font);
    canvas.dc->SelectObject(&font);
    // The two overloads differ in the sign of the height: the CString one answers -20, the one
    // with a count 20. Code that changes from one to the other has to allow for that.
    const CSize stored = canvas.dc->GetTextExtent(CString("Hello"));
    const CSize absolute = canvas.dc->GetTextExtent("Hello", 5);
    EXPECT_EQ(stored.cy, -kTextHeight);
    EXPECT_EQ(absolute.cy, kTextHeight);
    EXPECT_EQ(stored.cx, absolute.cx);
    EXPECT_EQ(canvas.dc->GetTextExtent("Hello", 2).cx, canvas.dc->GetTextExtent(CString("He")).cx);
    // The metrics need the canvas image as their device, or they would measure at the screen's
    // resolution.
    const QFontMetrics metrics(LogFontToQFont(font.GetLogFontRecord(), &canvas.image), &canvas.image);
    EXPECT_EQ(stored.cx, metrics.horizontalAdvance("Hello"));

    TEXTMETRIC tm {};
    ASSERT_TRUE(canvas.dc->GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, kTextHeight);
    EXPECT_GE(tm.tmAscent + tm.tmDescent, kTextHeight);
    EXPECT_LE(tm.tmAscent + tm.tmDescent, kTextHeight + 6);
    // The leading is what ascent and descent take beyond the 20 pixels asked for; subtracting the
    // stored -20 instead would add them.
    EXPECT_EQ(tm.tmInternalLeading, tm.tmAscent + tm.tmDescent - kTextHeight)
        << "a character height stored negative counts by its size";
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_FALSE(canvas.dc->GetTextMetrics(nullptr));

    CFont nameless;
    nameless.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "");
    canvas.dc->SelectObject(&nameless);
    EXPECT_FALSE(canvas.dc->GetTextMetrics(&tm));
    // The font is created anew while it is selected, and the context answers for the new record
    // without another SelectObject.
    nameless.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "");
    EXPECT_TRUE(canvas.dc->GetTextMetrics(&tm));
}

} // namespace
} // namespace qm
