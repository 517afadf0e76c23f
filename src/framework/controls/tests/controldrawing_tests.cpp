// Drawing of the owner-drawn controls through a device context: static frames, the voice colour
// strip and the columns of a scroll list, checked by rendering offscreen and reading pixels.
#include "framework/controls/scrolllistbox.h"

#include "controlstestform.h"
#include "framework/controls/ownerdraw.h"
#include "framework/controls/static.h"
#include "framework/controls/voicecolorslistbox.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/winapi/sysinfo.h"
#include "resources/theme.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>

#include <functional>

namespace qm {

namespace {

// Opaque magenta. The alpha byte has to be FF, because QImage::pixel() reads an RGB32 image with
// full alpha and the tests compare whole values. A pixel that still equals it counts as not drawn
// on.
constexpr QRgb kDrawingTestUntouched = 0xFFFF00FF;

// Runs the drawing on a context over a fresh image filled with the untouched colour.
QImage DrawingTestRender(CWnd* pWnd, int nWidth, int nHeight, const std::function<void(CDC&)>& draw)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(kDrawingTestUntouched);
    {
        // The painter is created for the context and not deleted here. The inner block ends the
        // context before the image is returned, so callers read pixels on which no painter is
        // still at work.
        CDC dc(pWnd, new QPainter(&image));
        draw(dc);
    }
    return image;
}

QRgb DrawingTestRgb(COLORREF color)
{
    // COLORREF keeps red in its lowest byte while QRgb keeps it above green and blue, so the
    // values can't be compared directly: RGB(255, 0, 0) is 0x000000FF and has to become
    // 0xFFFF0000. QColor::rgb() also sets the full alpha that image pixels carry.
    return ColorRefToQColor(color).rgb();
}

// Whether any pixel of the area differs from the colour.
bool DrawingTestHasOtherThan(const QImage& image, const QRect& area, QRgb color)
{
    // The bounds are inclusive because QRect::bottom() and right() name the last row and column:
    // QRect(36, 0, 4, 16) covers x 36 to 39 and y 0 to 15. An empty area runs no pass and answers
    // false. The area has to lie inside the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != color)
                return true;
        }
    }
    return false;
}

// Whether the area holds a clearly red pixel (text drawn in red, with or without smoothing).
bool DrawingTestHasRed(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(image.pixel(x, y));
            // The limits leave room for smoothed edges. Red half blended into white, about (255,
            // 128, 128), still counts, while a quarter of red, about (255, 191, 191), is too pale.
            // Greys fail on the difference between red and green, and the magenta fill fails on
            // its blue.
            if (c.red() > 160 && c.green() < 140 && c.blue() < 140 && c.red() - c.green() > 60)
                return true;
        }
    }
    return false;
}

} // namespace

// --- Static frames ---------------------------------------------------------------------------------

class StaticDrawingTest : public test::ControlsFormTest
{
};

TEST_F(StaticDrawingTest, BlackFrameOutlinesTheClientRectangle)
{
    // In Win32's values SS_BLACKFRAME is a type number in the low bits, not a flag, and shares a
    // bit with SS_CENTER. The third case therefore fails if the frame is decided by testing single
    // bits; SS_NOTIFY adds a bit outside the type.
    const struct
    {
        DWORD dwStyle;
        bool bFramed;
    } cases[] = { { SS_BLACKFRAME, true }, { SS_LEFT, false }, { SS_CENTER | SS_NOTIFY, false } };
    for (const auto& c : cases) {
        CStatic label;
        // The rectangle is left, top, right, bottom, so the label measures 30 x 20, the size of
        // the image it is drawn into below.
        ASSERT_TRUE(label.Create("", WS_CHILD | WS_VISIBLE | c.dwStyle, CRect(10, 10, 40, 30), &wnd, 700));
        const QImage image = DrawingTestRender(&label, 30, 20, [&](CDC& dc) { label.OnDraw(&dc); });
        const QRgb border = c.bFramed ? qRgb(0, 0, 0) : kDrawingTestUntouched;
        // Corner, left edge and top edge are sampled, then the centre. The frame must not fill the
        // rectangle, so the centre keeps the fill colour even in the framed case.
        EXPECT_EQ(image.pixel(0, 0), border) << c.dwStyle;
        EXPECT_EQ(image.pixel(0, 10), border) << c.dwStyle;
        EXPECT_EQ(image.pixel(15, 0), border) << c.dwStyle;
        EXPECT_EQ(image.pixel(15, 10), kDrawingTestUntouched) << "the inside stays: " << c.dwStyle;
        // A null context has to be ignored. No expectation follows, as surviving the call is the
        // whole check.
        label.OnDraw(nullptr);
        // Each pass creates its label under id 700, so the previous one has to be gone first.
        label.DestroyWindow();
    }
}

TEST_F(StaticDrawingTest, BlackFrameIsPaintedWithTheWidget)
{
    CStatic label;
    ASSERT_TRUE(label.Create("", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, CRect(10, 10, 50, 40), &wnd, 701));
    QWidget* pWidget = label.GetSafeHwnd();
    ASSERT_NE(pWidget, nullptr);
    // Gives the inside a known white. Without a filled background the centre pixel would depend on
    // the style and palette of the platform.
    pWidget->setAutoFillBackground(true);
    QPalette palette = pWidget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    pWidget->setPalette(palette);
    form.show();
    // grab() makes the widget paint itself, so the frame has to come from the paint path and not
    // from a direct OnDraw call as in the test above. The label is 40 x 30, which puts (20, 15) at
    // its centre.
    const QImage image = pWidget->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(0, 15)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(20, 15)), QColor(Qt::white));
    form.hide();
    label.DestroyWindow();
}

// --- Voice colour strip -----------------------------------------------------------------------------

TEST_F(StaticDrawingTest, VoiceColourStripFillsTheVisibleItemsThatFit)
{
    CLightTheme theme;
    CTheme* pPrevious = GetCurrentTheme();
    // The current theme is a plain pointer to a local object, so the previous one has to be set
    // again before this test returns.
    SetCurrentTheme(&theme);
    auto* pVoices = Add(new QListWidget(&form), IDC_VOICE_COLORS_LIST);
    pVoices->setGeometry(0, 0, 100, 200);
    auto* pStripWidget = Add(new QLabel(&form), IDC_VOICE_COLORS_STRIP);
    // The strip stands right of the list with the same top and height, so a y coordinate of a list
    // item is also valid in the strip. The test gives the strip no pointer to the list: the two
    // share the parent form and carry their own ids.
    pStripWidget->setGeometry(100, 0, 30, 200);
    CVoiceColorsStatic strip;
    ASSERT_TRUE(strip.SubclassDlgItem(IDC_VOICE_COLORS_STRIP, &wnd));
    strip.InitOnce();
    CVoiceColorsListBox voices;
    ASSERT_TRUE(voices.SubclassDlgItem(IDC_VOICE_COLORS_LIST, &wnd));
    form.show();

    // An empty list paints nothing.
    QImage image = DrawingTestRender(&strip, 30, 200, [&](CDC& dc) { strip.OnDraw(&dc); });
    EXPECT_FALSE(DrawingTestHasOtherThan(image, image.rect(), kDrawingTestUntouched));

    // Three different colours, so an item painted in the wrong row shows up. The texts are all
    // alike; the colour travels as the item data.
    const COLORREF colors[] = { RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255) };
    for (COLORREF color : colors)
        voices.SetItemData(voices.AddString("voice"), color);
    CRect rects[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(voices.GetItemRect(i, &rects[i]), 0);
    // The strip ends inside the third item: that one is not painted.
    pStripWidget->setGeometry(100, 0, 30, rects[2].bottom - 1);
    // CRect's bottom is exclusive, so this height lacks just the last row of the third item. With
    // items 20 high that item covers rows 40 to 59 and the strip ends at row 58.
    const int nHeight = rects[2].bottom - 1;
    image = DrawingTestRender(&strip, 30, nHeight, [&](CDC& dc) { strip.OnDraw(&dc); });
    for (int i = 0; i < 2; ++i) {
        // The middle of the painted part, which starts below the inset at the top of the item. For
        // an item from 0 to 20 this gives (0 + 2 + 20) / 2 = 11.
        const int y = (rects[i].top + 2 + rects[i].bottom) / 2;
        EXPECT_EQ(image.pixel(15, y), DrawingTestRgb(colors[i])) << i;
        // In the 30 pixel wide strip the colour starts at x 4. Pixel 3 is the last of the left
        // inset and pixel 26, which is 30 - 4, the first of the right one.
        EXPECT_EQ(image.pixel(4, y), DrawingTestRgb(colors[i])) << i;
        EXPECT_EQ(image.pixel(3, y), kDrawingTestUntouched) << "left inset " << i;
        EXPECT_EQ(image.pixel(26, y), kDrawingTestUntouched) << "right inset " << i;
        EXPECT_EQ(image.pixel(15, rects[i].top + 1), kDrawingTestUntouched) << "top inset " << i;
    }
    // Four rows down is past the top inset, so a partly painted third item would show here.
    EXPECT_EQ(image.pixel(15, rects[2].top + 4), kDrawingTestUntouched);

    // Painting the strip widget itself runs the same drawing.
    const QImage grabbed = pStripWidget->grab().toImage();
    // The row is the same midpoint as above, written differently. Going through QColor drops
    // whatever alpha the grabbed image has, so that only red, green and blue are compared.
    EXPECT_EQ(
        QColor(grabbed.pixel(15, (rects[0].top + rects[0].bottom) / 2 + 1)).rgb(), DrawingTestRgb(colors[0]));

    form.hide();
    // Both wrappers are locals around widgets that belong to the form. Detaching lets go of the
    // widgets before the wrappers die, and the form deletes them later.
    voices.Detach();
    strip.Detach();
    SetCurrentTheme(pPrevious);
}

// --- Scroll list items -------------------------------------------------------------------------------

class ScrollListDrawingTest : public test::ControlsFormTest
{
protected:
    void SetUp() override
    {
        // The base has to run first: it registers the wrappers and attaches wnd to the form, which
        // SubclassDlgItem needs to find the list by its id.
        ControlsFormTest::SetUp();
        pPreviousTheme = GetCurrentTheme();
        SetCurrentTheme(&theme);
        pWidget = Add(new QListWidget(&form), 610);
        pWidget->setGeometry(0, 0, 200, 120);
        ASSERT_TRUE(list.SubclassDlgItem(610, &wnd));
        list.InitOnce();
        // Two stops split the 200 pixel row into three columns: x 0 to 39, 40 to 79 and 80 to 199.
        // The sample points and areas in the tests below are derived from these numbers.
        const int stops[] = { 40, 80 };
        list.SetTabStops(2, stops);
        // A negative height asks for the character height in pixels, without extra leading.
        // EraseBackgroundAndMeasure expects this 14 as the row height.
        font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Liberation Sans");
        list.SetFont(&font);
    }
    void TearDown() override
    {
        // The list goes before the form that holds its widget. The previous theme returns last,
        // while the fixture's own theme object is still alive.
        list.DestroyWindow();
        ControlsFormTest::TearDown();
        SetCurrentTheme(pPreviousTheme);
    }

    // Draws item nIndex into a 200 x 16 image.
    QImage DrawItem(int nIndex, UINT nAction = ODA_DRAWENTIRE, UINT nState = 0)
    {
        return DrawingTestRender(&list, 200, 16, [&](CDC& dc) {
            // The caller selects the font, and the old one goes back while the context still
            // exists.
            CFont* pOld = dc.SelectObject(&font);
            DRAWITEMSTRUCT record;
            record.CtlType = ODT_LISTBOX;
            // An index of -1 becomes 0xFFFFFFFF, the item number Win32 sends for a list without
            // items. BackgroundFollowsTheSelection uses it to check that nothing is drawn.
            record.itemID = UINT(nIndex);
            record.itemAction = nAction;
            record.itemState = nState;
            record.hDC = dc.GetSafeHdc();
            record.rcItem = CRect(0, 0, 200, 16);
            list.DrawItem(&record);
            dc.SelectObject(pOld);
        });
    }

    CLightTheme theme;
    CTheme* pPreviousTheme = nullptr;
    QListWidget* pWidget = nullptr;
    CScrollListBox list;
    CFont font;
};

TEST_F(ScrollListDrawingTest, BackgroundFollowsTheSelection)
{
    list.AddString("One\tTwo\tThree");
    list.AddString("Off\tx\ty");
    // Item 1 is disabled for the whole table. Selected, it is still highlighted unless
    // SLB_DISABLED_ITEMS_NOT_SELECTED is set; the enabled item 0 keeps its highlight with that
    // style too.
    list.SetItemEnabled(1, 0);
    const QRgb base = DrawingTestRgb(GetThemeColorRef(BaseColor));
    const QRgb highlight = DrawingTestRgb(GetThemeColorRef(HighlightColor));
    // If the theme gave both colours the same value, the table could not tell a selected row from
    // a plain one.
    ASSERT_NE(base, highlight);
    const struct
    {
        int nIndex;
        UINT nAction;
        UINT nState;
        UINT nStyle;
        QRgb expected;
    } cases[] = {
        { 0, ODA_DRAWENTIRE, 0, 0, base },
        { 0, ODA_DRAWENTIRE, ODS_SELECTED, 0, highlight },
        { 0, ODA_SELECT, ODS_SELECTED, 0, highlight },
        { 1, ODA_DRAWENTIRE, ODS_SELECTED, 0, highlight },
        { 1, ODA_DRAWENTIRE, ODS_SELECTED, SLB_DISABLED_ITEMS_NOT_SELECTED, base },
        { 0, ODA_DRAWENTIRE, ODS_SELECTED, SLB_DISABLED_ITEMS_NOT_SELECTED, highlight },
        // The focus action and items without record draw nothing.
        { 0, ODA_FOCUS, ODS_SELECTED, 0, kDrawingTestUntouched },
        { 5, ODA_DRAWENTIRE, 0, 0, kDrawingTestUntouched },
        { -1, ODA_DRAWENTIRE, 0, 0, kDrawingTestUntouched },
    };
    for (const auto& c : cases) {
        list.SetStyleFlags(c.nStyle | SLB_NO_REPAINT);
        // The row is drawn once for each case and then sampled two pixels before the end of each
        // column, so a background that stops short in one column is noticed.
        const QImage image = DrawItem(c.nIndex, c.nAction, c.nState);
        // The right ends of the three columns: no text reaches them.
        for (const int x : { 38, 78, 198 })
            EXPECT_EQ(image.pixel(x, 1), c.expected)
                << "item " << c.nIndex << " state " << c.nState << " x " << x;
    }
    // A disabled list shows nothing as selected.
    list.EnableWindow(FALSE);
    // Item 0 itself is enabled and its record says selected, so the state of the list alone turns
    // the highlight into the base colour.
    EXPECT_EQ(DrawItem(0, ODA_DRAWENTIRE, ODS_SELECTED).pixel(198, 1), base);
    list.EnableWindow(TRUE);
}

TEST_F(ScrollListDrawingTest, BarePainterGetsAContextForTheCallOnly)
{
    list.AddString("a\tb");
    QImage image(200, 16, QImage::Format_RGB32);
    image.fill(kDrawingTestUntouched);
    // A painter without a CDC around it, unlike DrawItem of the fixture, which passes the handle
    // of an existing context. It lives on the stack, so a context made for the call must not
    // delete it.
    QPainter painter(&image);
    DRAWITEMSTRUCT record;
    record.itemID = 0;
    record.itemAction = ODA_DRAWENTIRE;
    record.itemState = ODS_SELECTED;
    record.hDC = &painter;
    record.rcItem = CRect(0, 0, 200, 16);
    list.DrawItem(&record);
    EXPECT_TRUE(painter.isActive()) << "the painter goes back to its owner";
    // No context may stay registered for the painter after the call, or a later lookup would find
    // one for a painter that is gone.
    EXPECT_EQ(CDC::FromHandle(&painter), nullptr);
    painter.end();
    // The text has one tab and so fills two columns. The third is empty, yet its background is
    // painted as well.
    EXPECT_EQ(image.pixel(198, 1), DrawingTestRgb(GetThemeColorRef(HighlightColor)));
    // A record without a painter and a missing record both have to return quietly. The painter has
    // ended by now, so there is nothing left to compare.
    record.hDC = nullptr;
    list.DrawItem(&record);
    list.DrawItem(nullptr);
}

TEST_F(ScrollListDrawingTest, ColumnsHoldTheirTextsInTheirColours)
{
    list.AddString("HHH\tHHH");
    list.SetStyleFlags(SLB_ITEM_COLORS_WIN | SLB_NO_REPAINT);
    list.SetItemColor(0, RGB(255, 0, 0));
    QImage image = DrawItem(0);
    // Texts start 5 pixels into their columns; the fewer tabs leave the last column empty.
    EXPECT_TRUE(DrawingTestHasRed(image, QRect(5, 0, 35, 16)));
    // Column 1 starts at x 40, so its text area runs from 45 to 79. The two checks after this one
    // make sure that the five pixels before each text hold background only.
    EXPECT_TRUE(DrawingTestHasRed(image, QRect(45, 0, 35, 16)));
    EXPECT_FALSE(
        DrawingTestHasOtherThan(image, QRect(0, 0, 5, 16), DrawingTestRgb(GetThemeColorRef(BaseColor))));
    EXPECT_FALSE(
        DrawingTestHasOtherThan(image, QRect(40, 0, 5, 16), DrawingTestRgb(GetThemeColorRef(BaseColor))));
    EXPECT_FALSE(
        DrawingTestHasOtherThan(image, QRect(80, 0, 120, 16), DrawingTestRgb(GetThemeColorRef(BaseColor))));

    // A disabled column loses its colour; a disabled list draws everything in the disabled colour.
    list.SetColumnEnabled(1, 0);
    // Drops SLB_ITEM_COLORS_WIN, under which the item's red was drawn in the first half. The red
    // stays set for item 0, but the disabled column no longer shows it.
    list.SetStyleFlags(SLB_NO_REPAINT);
    image = DrawItem(0);
    EXPECT_FALSE(DrawingTestHasRed(image, QRect(45, 0, 35, 16)));
    // Guards the check before it: no red must mean another text colour, not a missing text.
    EXPECT_TRUE(
        DrawingTestHasOtherThan(image, QRect(45, 0, 35, 16), DrawingTestRgb(GetThemeColorRef(BaseColor))));
    // Enabled again, so that the next drawing depends on the state of the list alone.
    list.SetColumnEnabled(1, 1);
    list.EnableWindow(FALSE);
    image = DrawItem(0);
    EXPECT_FALSE(DrawingTestHasRed(image, QRect(0, 0, 200, 16)));
    list.EnableWindow(TRUE);
}

TEST_F(ScrollListDrawingTest, ColumnGapClearsTheEndOfTheColumnBefore)
{
    // The text is much wider than the 35 pixels it has from x 5 to 39, so it runs up to the end of
    // its column.
    list.AddString("WWWWWWWWWWWW\tx");
    list.SetStyleFlags(SLB_NO_REPAINT);
    const QRgb base = DrawingTestRgb(GetThemeColorRef(BaseColor));
    EXPECT_TRUE(DrawingTestHasOtherThan(DrawItem(0), QRect(36, 0, 4, 16), base))
        << "the text fills its column";
    // A gap of 4 clears the last four pixels of column 0, x 36 to 39, which held text a moment
    // ago. Column 1 begins at 40 as before.
    list.SetColumnGap(4);
    EXPECT_FALSE(DrawingTestHasOtherThan(DrawItem(0), QRect(36, 0, 4, 16), base));
}

TEST_F(ScrollListDrawingTest, MarkerColumnShowsACircle)
{
    list.AddString("a\t\tc");
    list.SetMarkerColumn(1);
    // The circle's side comes from the smaller dimension: 16 - 2 * 2 = 12, so it covers x 42 to 53
    // and y 2 to 13. Pixel (48, 8) is near its centre and (42, 2) is the corner of its square; x
    // 70 would be reached if the width of 40 counted.
    const QImage image = DrawItem(0);
    const QRgb marker = DrawingTestRgb(GetThemeColorRef(TextColor));
    const QRgb base = DrawingTestRgb(GetThemeColorRef(BaseColor));
    // Column 1 is 40 x 16: a 12 x 12 circle from (42, 2).
    EXPECT_EQ(image.pixel(48, 8), marker);
    EXPECT_EQ(image.pixel(42, 2), base) << "outside the circle's curve";
    EXPECT_EQ(image.pixel(70, 8), base) << "the marker square is cut to the height";
}

TEST_F(ScrollListDrawingTest, ExcludedRectangleStaysUntouched)
{
    list.AddString("a\tb\tc");
    // Exactly the first column. Neither its background nor its text may be drawn, while the other
    // two columns are still filled down to the last row, y 15.
    list.SetExcludedRect(CRect(0, 0, 40, 16));
    const QImage image = DrawItem(0);
    EXPECT_FALSE(DrawingTestHasOtherThan(image, QRect(0, 0, 40, 16), kDrawingTestUntouched));
    EXPECT_EQ(image.pixel(60, 1), DrawingTestRgb(GetThemeColorRef(BaseColor)));
    EXPECT_EQ(image.pixel(150, 15), DrawingTestRgb(GetThemeColorRef(BaseColor)));
}

TEST_F(ScrollListDrawingTest, ItemsArePaintedThroughTheDelegate)
{
    list.AddString("a\tb");
    list.AddString("c\td");
    list.InstallItemDelegate();
    list.SetCurSel(1);
    form.show();
    // Item rectangles are relative to the viewport. Grabbing the whole list widget would include
    // its frame and shift the rows.
    const QImage image = pWidget->viewport()->grab().toImage();
    CRect first;
    CRect second;
    ASSERT_EQ(list.GetItemRect(0, &first), 0);
    ASSERT_EQ(list.GetItemRect(1, &second), 0);
    // At x 190 the row is in the third column, which has no text here, so the pixel shows the
    // background that the delegate painted.
    EXPECT_EQ(QColor(image.pixel(190, first.top + 1)).rgb(), DrawingTestRgb(GetThemeColorRef(BaseColor)));
    EXPECT_EQ(
        QColor(image.pixel(190, second.top + 1)).rgb(), DrawingTestRgb(GetThemeColorRef(HighlightColor)));
    form.hide();
}

TEST_F(ScrollListDrawingTest, EraseBackgroundAndMeasure)
{
    // Smaller than the 60 x 40 image below, so the test can see that the erasing stops at the
    // client rectangle.
    pWidget->resize(50, 30);
    // Two system colours, so a background that ignores the index fails for at least one of them if
    // they differ.
    for (const int nIndex : { int(COLOR_WINDOW), int(COLOR_BTNFACE) }) {
        list.SetBackgroundColorIndex(nIndex);
        BOOL bResult = FALSE;
        const QImage image
            = DrawingTestRender(&list, 60, 40, [&](CDC& dc) { bResult = list.OnEraseBkgnd(&dc); });
        EXPECT_EQ(bResult, TRUE);
        EXPECT_EQ(image.pixel(1, 1), DrawingTestRgb(GetSysColor(nIndex))) << nIndex;
        EXPECT_EQ(image.pixel(55, 35), kDrawingTestUntouched) << "outside the client rectangle";
    }
    // The answer stays TRUE without a context: the background counts as handled and no default
    // erasing follows.
    EXPECT_EQ(list.OnEraseBkgnd(nullptr), TRUE);

    MEASUREITEMSTRUCT measure;
    list.MeasureItem(&measure);
    // The row is as high as the font, created with a height of -14. The width is set to the
    // largest UINT rather than measured.
    EXPECT_EQ(measure.itemHeight, 14u);
    EXPECT_EQ(measure.itemWidth, UINT(-1));
    // Without a font of its own the list's Qt font decides; never an empty row.
    list.SetFont(nullptr);
    list.MeasureItem(&measure);
    EXPECT_GT(measure.itemHeight, 0u);
    list.MeasureItem(nullptr);
}

} // namespace qm
