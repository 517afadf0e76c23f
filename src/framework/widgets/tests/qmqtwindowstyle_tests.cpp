/*
 * Pins down the title bar and frame that QMQtWindowStyle gives to MDI child windows, from sizes
 * through layout to painted pixels. Window flags and window state decide which buttons are
 * visible, the visible ones fill a row counted from the right edge, and the label gets the space
 * that remains. Most tests feed the style hand-made options and read back rectangles or an image.
 * The last two put the style on real sub-windows and grab them. There the style must be detached
 * before it is destroyed, since a widget does not own the style set on it.
 */
#include "framework/widgets/qmqtwindowstyle.h"

#include "framework/gdi/bitmap.h"
#include "resources/iconresources.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QStyleOptionTitleBar>

#include <memory>

namespace qm {

namespace {

// Expected colours: the flat grey of bar and frame, the frame's outermost line, the title text of
// an inactive window, the button glyphs, and the fill that shows where nothing was painted.
const QRgb kWinStyleTestFrame = qRgb(0xdd, 0xdd, 0xdd);
const QRgb kWinStyleTestLine = qRgb(0xb3, 0xb3, 0xb3);
const QRgb kWinStyleTestInactive = qRgb(0x8f, 0x8f, 0x8f);
const QRgb kWinStyleTestGlyph = qRgb(0x3a, 0x39, 0x3a);
const QRgb kWinStyleTestWhite = qRgb(0xff, 0xff, 0xff);

// The context-help and shade hints are left out, so those buttons must stay hidden in rows that
// use this set.
constexpr Qt::WindowFlags kWinStyleTestAllHints
    = Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

QStyleOptionTitleBar WinStyleTestTitleBar(const QRect& rect, Qt::WindowFlags flags, int nWindowState)
{
    // The window state goes into titleBarState as a plain int, which can carry Qt::WindowState
    // bits as well as QStyle::State_Active. The helper starts with no active sub-control; tests
    // for mouse effects set state and activeSubControls afterwards.
    QStyleOptionTitleBar option;
    option.rect = rect;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    option.titleBarFlags = flags;
    option.titleBarState = nWindowState;
    option.state = QStyle::State_Enabled;
    option.text = QStringLiteral("Title");
    return option;
}

bool WinStyleTestHasColour(const QImage& image, const QRect& area, QRgb colour)
{
    // Clipping keeps pixel() within the image. An area wholly outside becomes empty, the loops do
    // not run and the answer is false.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            // The match is exact apart from alpha, so blended edge pixels of a glyph normally do
            // not count: at least one pixel must carry the full colour.
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                return true;
        }
    }
    return false;
}

QRgb WinStyleTestPixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000;
}

} // namespace

TEST(QMQtWindowStyleTest, MetricsOfTitleBarAndFrame)
{
    QMQtWindowStyle style;
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TitleBarHeight), 28);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MdiSubWindowFrameWidth), 6);
    // Everything else comes from the application's style.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent),
        QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_EQ(QMQtWindowStyle::GetTitleBarButtonWidth(28), 30);
    // The button width scales with the bar height in the ratio 30 to 28: 42 * 30 / 28 = 45.
    EXPECT_EQ(QMQtWindowStyle::GetTitleBarButtonWidth(42), 45);
}

TEST(QMQtWindowStyleTest, ButtonVisibilityFollowsHintsAndWindowState)
{
    // Minimise and maximise each need their own hint and disappear in the state they lead to,
    // where restore appears instead. Close and the system-menu icon both show with the system-menu
    // hint and are hidden when only the minimise and maximise hints are set. The label needs no
    // hint at all.
    const struct
    {
        Qt::WindowFlags flags;
        int nState;
        QStyle::SubControl subControl;
        bool bVisible;
    } cases[] = {
        { kWinStyleTestAllHints, 0, QStyle::SC_TitleBarMinButton, true },
        { kWinStyleTestAllHints, 0, QStyle::SC_TitleBarMaxButton, true },
        { kWinStyleTestAllHints, 0, QStyle::SC_TitleBarNormalButton, false },
        { kWinStyleTestAllHints, Qt::WindowMaximized, QStyle::SC_TitleBarMaxButton, false },
        { kWinStyleTestAllHints, Qt::WindowMaximized, QStyle::SC_TitleBarNormalButton, true },
        { kWinStyleTestAllHints, Qt::WindowMaximized, QStyle::SC_TitleBarMinButton, true },
        { kWinStyleTestAllHints, Qt::WindowMinimized, QStyle::SC_TitleBarMinButton, false },
        { kWinStyleTestAllHints, Qt::WindowMinimized, QStyle::SC_TitleBarNormalButton, true },
        { kWinStyleTestAllHints, Qt::WindowMinimized, QStyle::SC_TitleBarMaxButton, true },
        // Restore needs the hint that goes with the state.
        { Qt::WindowMinimizeButtonHint, Qt::WindowMaximized, QStyle::SC_TitleBarNormalButton, false },
        { Qt::WindowMaximizeButtonHint, Qt::WindowMinimized, QStyle::SC_TitleBarNormalButton, false },
        { kWinStyleTestAllHints, 0, QStyle::SC_TitleBarCloseButton, true },
        { kWinStyleTestAllHints, 0, QStyle::SC_TitleBarSysMenu, true },
        { Qt::WindowMinMaxButtonsHint, 0, QStyle::SC_TitleBarCloseButton, false },
        { Qt::WindowMinMaxButtonsHint, 0, QStyle::SC_TitleBarSysMenu, false },
        { kWinStyleTestAllHints, 0, QStyle::SC_TitleBarShadeButton, false },
        { Qt::WindowShadeButtonHint, 0, QStyle::SC_TitleBarUnshadeButton, true },
        { kWinStyleTestAllHints, 0, QStyle::SC_TitleBarContextHelpButton, false },
        { Qt::WindowContextHelpButtonHint, 0, QStyle::SC_TitleBarContextHelpButton, true },
        { Qt::WindowFlags(), 0, QStyle::SC_TitleBarLabel, true },
    };
    for (const auto& c : cases) {
        const QStyleOptionTitleBar option = WinStyleTestTitleBar(QRect(0, 0, 300, 28), c.flags, c.nState);
        EXPECT_EQ(QMQtWindowStyle::IsTitleBarSubControlVisible(&option, c.subControl), c.bVisible)
            << "flags " << int(c.flags) << " state " << c.nState << " sub-control " << c.subControl;
    }

    // A sub-control the option leaves out is never visible.
    QStyleOptionTitleBar option = WinStyleTestTitleBar(QRect(0, 0, 300, 28), kWinStyleTestAllHints, 0);
    // The hints would allow minimise here, yet the option's subControls mask has the last word. A
    // null option, tried last, counts as nothing visible.
    option.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
    EXPECT_FALSE(QMQtWindowStyle::IsTitleBarSubControlVisible(&option, QStyle::SC_TitleBarMinButton));
    EXPECT_TRUE(QMQtWindowStyle::IsTitleBarSubControlVisible(&option, QStyle::SC_TitleBarCloseButton));
    EXPECT_FALSE(QMQtWindowStyle::IsTitleBarSubControlVisible(nullptr, QStyle::SC_TitleBarLabel));
}

TEST(QMQtWindowStyleTest, ButtonsSitSideBySideEndingAtTheRightEdge)
{
    QMQtWindowStyle style;
    const QRect bar(10, 0, 400, 28); // right() == 409
    // QRect::right() is the last column inside the rectangle, 10 + 400 - 1 = 409. The expected
    // values count back from it in steps of 30, so close covers columns 379 to 408.
    const int r = bar.right();
    // Restore takes the slot of the button it replaces: the middle one when maximised, the left
    // one when minimised. With three buttons the label runs from 10 + 39 + 4 = 53 to 409 - 90 - 4
    // = 315. With two it ends at 409 - 60 - 4 = 345, because hidden buttons leave no gap. The
    // label rectangles are built from two corner points, both of which are included.
    const struct
    {
        const char* pszCase;
        Qt::WindowFlags flags;
        int nState;
        // QRect() marks a button that must not be laid out. The comparison asks for exactly the
        // null rectangle, not merely an empty one.
        QRect minButton, normalButton, maxButton, closeButton, label;
    } cases[] = {
        // Maximised: minimise, restore and close; the label stops 90 + 4 pixels before the right.
        { "maximised", kWinStyleTestAllHints, Qt::WindowMaximized, QRect(r - 90, 0, 30, 28),
            QRect(r - 60, 0, 30, 28), QRect(), QRect(r - 30, 0, 30, 28),
            QRect(QPoint(10 + 39 + 4, 0), QPoint(r - 90 - 4, 27)) },
        { "minimised", kWinStyleTestAllHints, Qt::WindowMinimized, QRect(), QRect(r - 90, 0, 30, 28),
            QRect(r - 60, 0, 30, 28), QRect(r - 30, 0, 30, 28),
            QRect(QPoint(10 + 39 + 4, 0), QPoint(r - 90 - 4, 27)) },
        { "normal", kWinStyleTestAllHints, 0, QRect(r - 90, 0, 30, 28), QRect(), QRect(r - 60, 0, 30, 28),
            QRect(r - 30, 0, 30, 28), QRect(QPoint(10 + 39 + 4, 0), QPoint(r - 90 - 4, 27)) },
        // Without the system-menu hint: no icon, no close button; the label starts at left + 4.
        { "no system menu", Qt::WindowMinMaxButtonsHint, 0, QRect(r - 60, 0, 30, 28), QRect(),
            QRect(r - 30, 0, 30, 28), QRect(), QRect(QPoint(10 + 4, 0), QPoint(r - 60 - 4, 27)) },
        { "no buttons", Qt::WindowFlags(), 0, QRect(), QRect(), QRect(), QRect(),
            QRect(QPoint(10 + 4, 0), QPoint(r - 4, 27)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const QStyleOptionTitleBar option = WinStyleTestTitleBar(bar, c.flags, c.nState);
        auto rect
            = [&](QStyle::SubControl sc) { return style.subControlRect(QStyle::CC_TitleBar, &option, sc); };
        EXPECT_EQ(rect(QStyle::SC_TitleBarMinButton), c.minButton);
        EXPECT_EQ(rect(QStyle::SC_TitleBarNormalButton), c.normalButton);
        EXPECT_EQ(rect(QStyle::SC_TitleBarMaxButton), c.maxButton);
        EXPECT_EQ(rect(QStyle::SC_TitleBarCloseButton), c.closeButton);
        EXPECT_EQ(rect(QStyle::SC_TitleBarLabel), c.label);
        // Two pixels in from the bar's left edge, and the same in all rows, even those without the
        // system-menu hint. A valid rectangle here is therefore no proof that the icon is visible;
        // IsTitleBarSubControlVisible answers that.
        EXPECT_EQ(rect(QStyle::SC_TitleBarSysMenu), QRect(12, 0, 28, 28));
        // None of the rows sets the context-help hint, so this button has no place in any of them.
        EXPECT_EQ(rect(QStyle::SC_TitleBarContextHelpButton), QRect());
    }
}

TEST(QMQtWindowStyleTest, OtherRequestsGoToTheApplicationStyle)
{
    QMQtWindowStyle style;
    // A title-bar request with an option of another type is not answered from the title-bar layout.
    QStyleOptionComplex plain;
    // Only the base part of the option is filled in, with no flags or state of a title bar. The
    // expected value comes from asking the application's style the same question.
    plain.rect = QRect(0, 0, 300, 28);
    EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, &plain, QStyle::SC_TitleBarCloseButton),
        QApplication::style()->subControlRect(QStyle::CC_TitleBar, &plain, QStyle::SC_TitleBarCloseButton));
    // Requests without an option or painter do nothing and do not crash.
    QImage image(40, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    // Each loop pairs a request the window style answers itself with one it hands on, so the null
    // option is tried on both paths.
    for (QStyle::ComplexControl control : { QStyle::CC_TitleBar, QStyle::CC_ComboBox })
        style.drawComplexControl(control, nullptr, &painter);
    for (QStyle::PrimitiveElement element : { QStyle::PE_FrameWindow, QStyle::PE_FrameFocusRect })
        style.drawPrimitive(element, nullptr, &painter);
    EXPECT_EQ(style.subControlRect(QStyle::CC_TitleBar, nullptr, QStyle::SC_TitleBarLabel), QRect());
    EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, nullptr, QStyle::SC_ScrollBarSlider), QRect());
    // Now the option is valid and the painter is missing, again for a control the style draws
    // itself and for one it passes on.
    const QStyleOptionTitleBar option = WinStyleTestTitleBar(QRect(0, 0, 40, 28), kWinStyleTestAllHints, 0);
    style.drawComplexControl(QStyle::CC_TitleBar, &option, nullptr);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, nullptr);
}

TEST(QMQtWindowStyleTest, FrameIsFlatGreyOnThreeSides)
{
    QMQtWindowStyle style;
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionFrame option;
        option.rect = image.rect();
        style.drawPrimitive(QStyle::PE_FrameWindow, &option, &painter);
        // An invalid rectangle draws nothing.
        option.rect = QRect(50, 50, 0, -5);
        // This second call paints on the same image, so the table below checks both calls at once:
        // any mark it left on a sampled pixel would show up there.
        style.drawPrimitive(QStyle::PE_FrameWindow, &option, &painter);
    }
    // The frame is 6 pixels wide, as the metric says. On the left, column 0 is the line, 1 to 5
    // are grey and 6 is untouched. On the right, 99 is the line, 94 to 98 are grey and 93 is
    // untouched. At the bottom, row 79 is the line and 74 the last grey row. The top has no strip
    // of its own, yet (0, 0) has the line colour because the left line runs the full height.
    const struct
    {
        int x, y;
        QRgb colour;
    } cases[] = {
        { 0, 40, kWinStyleTestLine },
        { 3, 40, kWinStyleTestFrame },
        { 5, 40, kWinStyleTestFrame },
        { 6, 40, kWinStyleTestWhite },
        { 99, 40, kWinStyleTestLine },
        { 94, 40, kWinStyleTestFrame },
        { 93, 40, kWinStyleTestWhite },
        { 50, 79, kWinStyleTestLine },
        { 50, 74, kWinStyleTestFrame },
        { 50, 73, kWinStyleTestWhite },
        { 50, 0, kWinStyleTestWhite },
        { 50, 3, kWinStyleTestWhite },
        { 0, 0, kWinStyleTestLine },
        { 50, 40, kWinStyleTestWhite },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinStyleTestPixel(image, c.x, c.y), c.colour | 0xff000000) << c.x << "," << c.y;
}

TEST(QMQtWindowStyleTest, TitleColourAndButtonImagesFollowTheState)
{
    QMQtWindowStyle style;
    const QRect bar(0, 0, 300, 28);
    const struct
    {
        const char* pszCase;
        // Becomes titleBarState. The first two rows differ in nothing else, which shows that the
        // title colour depends on State_Active in this field and not on the option's general
        // state.
        int nWindowState;
        QStyle::State state;
        // Names the button that the mouse or press flags in state apply to. The last row has the
        // mouse flag set but points at minimise, so close must keep its normal background.
        QStyle::SubControls active;
        QRgb closeBackground; // the close button's corner pixel
        bool bBlackTitle;
    } cases[] = {
        { "active", QStyle::State_Active, QStyle::State_Enabled, QStyle::SC_None, kWinStyleTestFrame, true },
        { "inactive", 0, QStyle::State_Enabled, QStyle::SC_None, kWinStyleTestFrame, false },
        { "close under the mouse", QStyle::State_Active, QStyle::State_Enabled | QStyle::State_MouseOver,
            QStyle::SC_TitleBarCloseButton, qRgb(0xe8, 0x11, 0x23), true },
        { "close pressed", QStyle::State_Active,
            QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_MouseOver,
            QStyle::SC_TitleBarCloseButton, qRgb(0xa5, 0x0d, 0x18), true },
        // The mouse over another button leaves the close button alone.
        { "minimise under the mouse", QStyle::State_Active, QStyle::State_Enabled | QStyle::State_MouseOver,
            QStyle::SC_TitleBarMinButton, kWinStyleTestFrame, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        QStyleOptionTitleBar option = WinStyleTestTitleBar(bar, kWinStyleTestAllHints, c.nWindowState);
        option.state = c.state;
        option.activeSubControls = c.active;
        // The letter H has straight stems, which gives the exact colour search below solid pixels
        // to find.
        option.text = QStringLiteral("HHHHHHHH");
        QImage image(bar.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&image);
            style.drawComplexControl(QStyle::CC_TitleBar, &option, &painter);
        }
        const QRect close
            = style.subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton);
        // For the 300 pixel bar close starts at 299 - 30 = 269, so the sample is (270, 1), in a
        // corner of the button away from its glyph.
        EXPECT_EQ(
            WinStyleTestPixel(image, close.left() + 1, close.top() + 1), c.closeBackground | 0xff000000);
        // The background of the whole bar, the label's area included.
        EXPECT_EQ(WinStyleTestPixel(image, 1, 1), kWinStyleTestFrame | 0xff000000);
        const QRect label = style.subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel);
        // Both colours are checked, so the title must appear in the right one and must not show
        // the other.
        EXPECT_EQ(WinStyleTestHasColour(image, label, qRgb(0, 0, 0)), c.bBlackTitle);
        EXPECT_EQ(WinStyleTestHasColour(image, label, kWinStyleTestInactive), !c.bBlackTitle);
        // The normal images: the minimise glyph is drawn.
        const QRect minButton
            = style.subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarMinButton);
        // The second operand lets the row with the mouse over minimise pass, since that button
        // then need not show the normal glyph colour.
        EXPECT_TRUE(WinStyleTestHasColour(image, minButton, kWinStyleTestGlyph)
            || c.active == QStyle::SC_TitleBarMinButton);
    }
}

TEST(QMQtWindowStyleTest, WindowButtonImagesAllLoad)
{
    EnsureIconResources();
    // Both ends are included, which makes 16 ids.
    for (UINT nId = 64733; nId <= 64748; ++nId) {
        CBitmap bitmap;
        EXPECT_TRUE(bitmap.LoadBitmap(nId)) << nId;
        // An assertion that ends the test, because the next line dereferences the pixmap.
        ASSERT_TRUE(bitmap.GetPixmap());
        // The same 30 x 28 as a button in a bar of the standard height, so the images fit their
        // slots without scaling.
        EXPECT_EQ(bitmap.GetPixmap()->size(), QSize(30, 28)) << nId;
    }
}

// A maximised child in an MDI area: its own title bar with minimise, restore and close, and no
// maximise button.
TEST(QMQtWindowStyleTest, MaximisedMdiChildShowsRestoreButton)
{
    QMdiArea area;
    area.resize(500, 360);
    // Not deleted here: the MDI area takes over the sub-window, and the sub-window takes over the
    // label.
    auto* pChild = new QLabel(QStringLiteral("content"));
    QMdiSubWindow* pSub = area.addSubWindow(pChild);
    auto style = std::make_unique<QMQtWindowStyle>();
    pSub->setStyle(style.get());
    pSub->setWindowTitle(QStringLiteral("HHHH"));
    area.show();
    pSub->showMaximized();
    // Showing and maximising take effect through events. They have to be processed before the
    // grab, or the picture could show an earlier size or state.
    QApplication::processEvents();

    // The checks below use widget coordinates as image coordinates, which holds for a device pixel
    // ratio of 1.
    const QImage image = pSub->grab().toImage();
    // Rebuilt from the live window's width, flags and state, so that the rectangles queried below
    // match what the window was painted with.
    QStyleOptionTitleBar option
        = WinStyleTestTitleBar(QRect(0, 0, pSub->width(), 28), pSub->windowFlags(), int(pSub->windowState()));
    ASSERT_TRUE(pSub->windowState() & Qt::WindowMaximized);
    auto rect
        = [&](QStyle::SubControl sc) { return style->subControlRect(QStyle::CC_TitleBar, &option, sc); };
    const QRect restore = rect(QStyle::SC_TitleBarNormalButton);
    const QRect close = rect(QStyle::SC_TitleBarCloseButton);
    const QRect minimise = rect(QStyle::SC_TitleBarMinButton);
    ASSERT_TRUE(restore.isValid());
    EXPECT_EQ(rect(QStyle::SC_TitleBarMaxButton), QRect());
    EXPECT_EQ(restore.width(), 30);
    // right() is the last column inside, so adjoining buttons differ by exactly one: no gap and no
    // overlap.
    EXPECT_EQ(minimise.right() + 1, restore.left());
    EXPECT_EQ(restore.right() + 1, close.left());

    // The restore glyph (two squares): the front square's top edge at row 10, nothing where a
    // maximise glyph would have its top edge (row 8, column 11).
    EXPECT_EQ(WinStyleTestPixel(image, restore.left() + 11, 10), kWinStyleTestGlyph | 0xff000000);
    EXPECT_EQ(WinStyleTestPixel(image, restore.left() + 11, 8), kWinStyleTestFrame | 0xff000000);
    EXPECT_TRUE(WinStyleTestHasColour(image, close, kWinStyleTestGlyph));
    EXPECT_TRUE(WinStyleTestHasColour(image, minimise, kWinStyleTestGlyph));
    // Left of the three buttons there is only the bar's background, no fourth button.
    const QRect beforeButtons(minimise.left() - 30, 0, 30, 28);
    EXPECT_FALSE(WinStyleTestHasColour(image, beforeButtons, kWinStyleTestGlyph));

    // The style is declared after the area and is therefore destroyed first. Detaching it keeps
    // the sub-window from being torn down while it still refers to a dead style.
    pSub->setStyle(nullptr);
}

// Two children side by side: the inactive one's title is grey, the active one's black; both have
// the flat frame.
TEST(QMQtWindowStyleTest, InactiveMdiChildHasGreyTitle)
{
    QMdiArea area;
    area.resize(600, 400);
    // One style object serves both windows, so the difference in title colour has to come from the
    // option of each window and not from anything stored in the style.
    QMQtWindowStyle style;
    QMdiSubWindow* subs[2] = {};
    for (int i = 0; i < 2; ++i) {
        subs[i] = area.addSubWindow(new QLabel(QStringLiteral("content")));
        subs[i]->setStyle(&style);
        subs[i]->setWindowTitle(QStringLiteral("HHHHHHHH"));
        // The windows occupy columns 0 to 279 and 300 to 579 of the 600 pixel area, so they do not
        // cover each other.
        subs[i]->setGeometry(i * 300, 0, 280, 200);
    }
    area.show();
    area.activateWindow();
    area.setActiveSubWindow(subs[1]);
    QApplication::processEvents();
    // Stops here if the second window was not activated, since the colour checks below would then
    // mean nothing.
    ASSERT_EQ(area.activeSubWindow(), subs[1]);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QImage image = subs[i]->grab().toImage();
        // Covers columns 40 to 159. In a 280 pixel bar three buttons start at 279 - 90 = 189, so
        // their glyphs cannot be mistaken for title text.
        const QRect titleArea(40, 0, 120, 28);
        const bool bActive = i == 1;
        EXPECT_EQ(WinStyleTestHasColour(image, titleArea, kWinStyleTestInactive), !bActive);
        EXPECT_EQ(WinStyleTestHasColour(image, titleArea, qRgb(0, 0, 0)), bActive);
        // The frame: its outer line and the grey strip on the left, right and bottom.
        const int y = image.height() / 2;
        EXPECT_EQ(WinStyleTestPixel(image, 0, y), kWinStyleTestLine | 0xff000000);
        EXPECT_EQ(WinStyleTestPixel(image, 3, y), kWinStyleTestFrame | 0xff000000);
        EXPECT_EQ(WinStyleTestPixel(image, image.width() - 1, y), kWinStyleTestLine | 0xff000000);
        // Third row from the bottom: the last row is the outer line and the five above it are the
        // grey strip.
        EXPECT_EQ(
            WinStyleTestPixel(image, image.width() / 2, image.height() - 3), kWinStyleTestFrame | 0xff000000);
    }
    // As in the previous test, the style is a local that dies before the area, so both windows
    // must let go of it first.
    for (QMdiSubWindow* pSub : subs)
        pSub->setStyle(nullptr);
}

} // namespace qm
