/*
 * Paints MDI child windows: three frame strips, a filled title bar, and on it the icon, the title
 * and the button images. Qt asks pixelMetric for the sizes, then drawPrimitive for the frame and
 * drawComplexControl for the title bar. The visibility test decides both which buttons are drawn
 * and how many slots the layout counts, so rectangles and pictures stay in step. Button pictures
 * come from one table shared by all instances and filled on first use. Requests that are not about
 * these parts go to the base style.
 */
#include "framework/widgets/qmqtwindowstyle.h"

#include "framework/gdi/bitmap.h"
#include "resources/iconresources.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyleOptionTitleBar>

#include <array>
#include <memory>

namespace qm {

namespace {

const QColor kWindowStyleFrameColor(0xdd, 0xdd, 0xdd);
const QColor kWindowStyleFrameLineColor(0xb3, 0xb3, 0xb3);
const QColor kWindowStyleInactiveTitleColor(0x8f, 0x8f, 0x8f);

// Button width divided by bar height; the product is cut to a whole number, so a bar 20 high gets
// buttons 21 wide (21.43 before the cut).
constexpr float kWindowStyleButtonAspect = 1.0714285f;
constexpr int kWindowStyleSysMenuLeft = 2;
constexpr int kWindowStyleLabelInset = 4;
constexpr int kWindowStyleIconInset = 6;

// Title-bar buttons in the order they are laid out and drawn.
constexpr QStyle::SubControl kWindowStyleButtonOrder[] = {
    QStyle::SC_TitleBarMinButton,
    QStyle::SC_TitleBarNormalButton,
    QStyle::SC_TitleBarMaxButton,
    QStyle::SC_TitleBarCloseButton,
    QStyle::SC_TitleBarContextHelpButton,
    QStyle::SC_TitleBarShadeButton,
    QStyle::SC_TitleBarUnshadeButton,
};

// The values index both the ids of a table row and the loaded pictures, so their order must match
// the ids array below.
enum WindowStyleImageState { kWindowStyleNormal = 0, kWindowStyleOver = 1, kWindowStylePressed = 2 };

struct WindowStyleButtonImages
{
    QStyle::SubControl button;
    UINT ids[3]; // normal, mouse over, pressed
};

// Each row here becomes the row of the same index in the picture table. A button without a row
// still gets its slot in the title bar, but no picture is drawn in it.
constexpr WindowStyleButtonImages kWindowStyleImageIds[] = {
    { QStyle::SC_TitleBarMinButton, { 64733, 64736, 64734 } },
    { QStyle::SC_TitleBarMaxButton, { 64737, 64740, 64738 } },
    { QStyle::SC_TitleBarCloseButton, { 64741, 64744, 64742 } },
    { QStyle::SC_TitleBarNormalButton, { 64745, 64748, 64746 } },
};
constexpr int kWindowStyleImageRows = int(sizeof(kWindowStyleImageIds) / sizeof(kWindowStyleImageIds[0]));

using WindowStyleImageTable = std::array<std::array<CBitmap, 3>, kWindowStyleImageRows>;

// Loaded on the first button drawn and kept for the run; released with the application object,
// since a pixmap must not outlive the GUI.
std::unique_ptr<WindowStyleImageTable>& WindowStyleImageStore()
{
    static std::unique_ptr<WindowStyleImageTable> store;
    return store;
}

const WindowStyleImageTable& WindowStyleImages()
{
    std::unique_ptr<WindowStyleImageTable>& store = WindowStyleImageStore();
    // Filling the table and registering its release go together, so each load has exactly one
    // release. Icon resources have to be registered before the first LoadBitmap.
    if (!store) {
        EnsureIconResources();
        store = std::make_unique<WindowStyleImageTable>();
        for (int row = 0; row < kWindowStyleImageRows; ++row) {
            for (int state = 0; state < 3; ++state)
                (*store)[row][state].LoadBitmap(kWindowStyleImageIds[row].ids[state]);
        }
        qAddPostRoutine([] { WindowStyleImageStore().reset(); });
    }
    return *store;
}

// The image row of a button; -1 for a button without images.
int WindowStyleImageRow(QStyle::SubControl button)
{
    for (int row = 0; row < kWindowStyleImageRows; ++row) {
        if (kWindowStyleImageIds[row].button == button)
            return row;
    }
    return -1;
}

bool WindowStyleIsButton(QStyle::SubControl subControl)
{
    for (QStyle::SubControl button : kWindowStyleButtonOrder) {
        if (button == subControl)
            return true;
    }
    return false;
}

// Gives null unless the option really is a title-bar option, since the cast alone would read
// fields that another option type does not have. Callers take null as the sign to use the base
// style.
const QStyleOptionTitleBar* WindowStyleTitleBarOption(const QStyleOptionComplex* option)
{
    if (!option || option->version < 1 || option->type != QStyleOption::SO_TitleBar)
        return nullptr;
    return static_cast<const QStyleOptionTitleBar*>(option);
}

} // namespace

// A null base style makes QProxyStyle fall back on the application's style.
QMQtWindowStyle::QMQtWindowStyle()
    : QProxyStyle(static_cast<QStyle*>(nullptr))
{
}

QMQtWindowStyle::~QMQtWindowStyle() = default;

int QMQtWindowStyle::GetTitleBarButtonWidth(int nTitleBarHeight)
{
    return int(float(nTitleBarHeight) * kWindowStyleButtonAspect);
}

// Both sizes are fixed, whatever the font or the widget. DrawWindowFrame reads its strip width
// from here, so the painted frame matches the border that Qt reserves.
int QMQtWindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_TitleBarHeight:
        return kTitleBarHeight;
    case PM_MdiSubWindowFrameWidth:
        return kFrameWidth;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void QMQtWindowStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Qt's own styles do not take drawing without an option or painter.
    if (!option || !painter)
        return;
    if (element == PE_FrameWindow) {
        DrawWindowFrame(option, painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// Fills the left, right and bottom strips and then draws the darker outline over their outer
// edges; drawn earlier, the lines would be covered. The top edge gets neither strip nor line.
void QMQtWindowStyle::DrawWindowFrame(const QStyleOption* option, QPainter* painter) const
{
    if (!option || !painter)
        return;
    const QRect rect = option->rect;
    if (!rect.isValid())
        return;
    const int w = pixelMetric(PM_MdiSubWindowFrameWidth, option);
    painter->fillRect(QRect(rect.left(), rect.top(), w, rect.height()), kWindowStyleFrameColor);
    // QRect::right() is the last column inside the rectangle, hence the + 1: a frame 200 wide at 0
    // has right() 199, and a strip of 6 covers columns 194 to 199.
    painter->fillRect(QRect(rect.right() - w + 1, rect.top(), w, rect.height()), kWindowStyleFrameColor);
    painter->fillRect(QRect(rect.left(), rect.bottom() - w + 1, rect.width(), w), kWindowStyleFrameColor);
    painter->save();
    // A pen of width 0 is cosmetic, so the line stays one pixel wide under any painter scale.
    painter->setPen(QPen(kWindowStyleFrameLineColor, 0));
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

// The option must list the sub-control, and then the window flags and state decide. With both the
// minimise and maximise hints a normal window shows minimise and maximise, a maximised one
// minimise and restore, and a minimised one restore and maximise.
bool QMQtWindowStyle::IsTitleBarSubControlVisible(const QStyleOptionTitleBar* option, SubControl subControl)
{
    if (!option || !(option->subControls & subControl))
        return false;
    const Qt::WindowFlags flags = option->titleBarFlags;
    const bool bMinimised = option->titleBarState & Qt::WindowMinimized;
    const bool bMaximised = option->titleBarState & Qt::WindowMaximized;
    switch (subControl) {
    case SC_TitleBarSysMenu:
    // The close button follows the system-menu hint, as the menu icon does, and has no flag of its
    // own here.
    case SC_TitleBarCloseButton:
        return flags & Qt::WindowSystemMenuHint;
    case SC_TitleBarMinButton:
        return (flags & Qt::WindowMinimizeButtonHint) && !bMinimised;
    case SC_TitleBarMaxButton:
        return (flags & Qt::WindowMaximizeButtonHint) && !bMaximised;
    // Restore stands in for whichever button the current state hides, so it needs the hint of that
    // same button.
    case SC_TitleBarNormalButton:
        return ((flags & Qt::WindowMinimizeButtonHint) && bMinimised)
            || ((flags & Qt::WindowMaximizeButtonHint) && bMaximised);
    case SC_TitleBarShadeButton:
    case SC_TitleBarUnshadeButton:
        return flags & Qt::WindowShadeButtonHint;
    case SC_TitleBarContextHelpButton:
        return flags & Qt::WindowContextHelpButtonHint;
    // Sub-controls without a rule of their own, such as the label, show as soon as the option
    // lists them.
    default:
        return true;
    }
}

QRect QMQtWindowStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
    SubControl subControl, const QWidget* widget) const
{
    if (!option)
        return QRect();
    if (control == CC_TitleBar) {
        if (const QStyleOptionTitleBar* titleBar = WindowStyleTitleBarOption(option))
            return TitleBarSubControlRect(titleBar, subControl);
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

// Works out one rectangle from the bar's height and the number of visible buttons. The caller has
// checked the option, which is read here without a null test.
QRect QMQtWindowStyle::TitleBarSubControlRect(const QStyleOptionTitleBar* option, SubControl subControl) const
{
    const QRect rect = option->rect;
    const int h = rect.height();
    if (subControl == SC_TitleBarSysMenu)
        return QRect(rect.left() + kWindowStyleSysMenuLeft, 0, h, h);

    // The buttons form a block at the right end: n counts the visible ones, and b is the width of
    // each.
    const int b = GetTitleBarButtonWidth(h);
    int n = 0;
    for (SubControl button : kWindowStyleButtonOrder) {
        if (IsTitleBarSubControlVisible(option, button))
            ++n;
    }

    if (WindowStyleIsButton(subControl)) {
        if (!IsTitleBarSubControlVisible(option, subControl))
            return QRect();
        // k counts the visible buttons before this one. On a bar 200 wide and 20 high at 0,0 with
        // minimise, maximise and close, n is 3 and b is 21, so they start at 199 - 63 = 136, 157
        // and 178.
        int k = 0;
        for (SubControl button : kWindowStyleButtonOrder) {
            if (button == subControl)
                break;
            if (IsTitleBarSubControlVisible(option, button))
                ++k;
        }
        return QRect(rect.right() - (n - k) * b, 0, b, h);
    }

    if (subControl == SC_TitleBarLabel) {
        // The label takes what lies between the icon and the buttons. On that same bar the icon
        // ends at column 21 and the buttons take 63, leaving 21 to 136, and the inset makes it 25
        // to 132.
        QRect label = rect;
        if (IsTitleBarSubControlVisible(option, SC_TitleBarSysMenu))
            label.setLeft(label.left() + TitleBarSubControlRect(option, SC_TitleBarSysMenu).right());
        label.setRight(label.right() - n * b);
        return label.adjusted(kWindowStyleLabelInset, 0, -kWindowStyleLabelInset, 0);
    }
    // An empty rectangle makes DrawTitleBarSubControl draw nothing.
    return QRect();
}

void QMQtWindowStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    if (!option || !painter)
        return;
    const QStyleOptionTitleBar* titleBar
        = control == CC_TitleBar ? WindowStyleTitleBarOption(option) : nullptr;
    if (!titleBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The background fills the whole bar, so it has to come before the parts drawn on it.
    DrawTitleBarBackground(titleBar, painter);
    if (IsTitleBarSubControlVisible(titleBar, SC_TitleBarSysMenu))
        DrawTitleBarSubControl(SC_TitleBarSysMenu, titleBar, painter, widget);
    if (titleBar->subControls & SC_TitleBarLabel)
        DrawTitleBarSubControl(SC_TitleBarLabel, titleBar, painter, widget);
    for (SubControl button : kWindowStyleButtonOrder) {
        if (IsTitleBarSubControlVisible(titleBar, button))
            DrawTitleBarSubControl(button, titleBar, painter, widget);
    }
}

void QMQtWindowStyle::DrawTitleBarBackground(const QStyleOptionTitleBar* option, QPainter* painter) const
{
    if (!option || !painter || !option->rect.isValid())
        return;
    painter->fillRect(option->rect, QBrush(kWindowStyleFrameColor, Qt::SolidPattern));
}

void QMQtWindowStyle::DrawTitleBarSubControl(
    SubControl subControl, const QStyleOptionTitleBar* option, QPainter* painter, const QWidget* widget) const
{
    if (!option || !painter)
        return;
    // Asks the virtual subControlRect, the same function that answers Qt's queries, so a part is
    // painted where the mouse finds it.
    const QRect rect = subControlRect(CC_TitleBar, option, subControl, widget);
    if (!rect.isValid())
        return;

    if (subControl == SC_TitleBarSysMenu) {
        if (option->icon.isNull())
            return;
        // An inset of 6 on each side leaves a 16 by 16 icon on a bar 28 high. At a height of 12 or
        // less nothing would remain, so the full square is used instead.
        const QRect inner = rect.adjusted(
            kWindowStyleIconInset, kWindowStyleIconInset, -kWindowStyleIconInset, -kWindowStyleIconInset);
        option->icon.paint(
            painter, inner.isValid() ? inner : rect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        return;
    }

    if (subControl == SC_TitleBarLabel) {
        // A title that is too long is shortened to the label's width with an ellipsis at its end,
        // so it cannot run into the buttons.
        const QString text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, rect.width());
        painter->save();
        // The active flag is read from titleBarState, which also holds the window states, and not
        // from the option's general state.
        painter->setPen(
            (option->titleBarState & State_Active) ? QColor(Qt::black) : kWindowStyleInactiveTitleColor);
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
        return;
    }

    const int row = WindowStyleImageRow(subControl);
    if (row < 0)
        return;
    // The sunken and mouse-over flags belong to the whole title bar; activeSubControls narrows
    // them to the one button concerned. Pressed is tested first and so wins over mouse over.
    const bool bActive = option->activeSubControls & subControl;
    int state = kWindowStyleNormal;
    if (bActive && (option->state & State_Sunken))
        state = kWindowStylePressed;
    else if (bActive && (option->state & State_MouseOver))
        state = kWindowStyleOver;
    const QPixmap* pixmap = WindowStyleImages()[row][state].GetPixmap();
    if (pixmap && !pixmap->isNull())
        painter->drawPixmap(rect, *pixmap);
}

} // namespace qm
