/*
 * Paints tool buttons itself and leaves other controls to the proxied style. DrawToolButton turns
 * the state flags into an image id, an optional fill and a frame colour, then paints through
 * DrawIcon and DrawFrame. The icons come from one cache shared by all instances of the style and
 * filled on first use.
 */
#include "framework/controls/qmqttoolbtnstyle.h"

#include "resources/iconresources.h"

#include "framework/core/rect.h"
#include "resources/resourcepathtables.h"
#include "resources/theme.h"

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionToolButton>

#include <limits>
#include <map>

namespace qm {

namespace {

// One icon per image id, loaded the first time the id is drawn and kept for the run. An id
// without a path, or whose file the bundle lacks, keeps a null icon. The icons are released
// with the application object, before the GUI goes away.
std::map<UINT, QIcon>& ToolButtonIconCache()
{
    // The map is allocated and never deleted, so no static destructor touches icons after the
    // application object is gone; the post routine only empties it. That routine runs at shutdown,
    // when the pointer has long been set, so its call back into this function does not re-enter
    // the initialisation.
    static std::map<UINT, QIcon>* cache = [] {
        auto* icons = new std::map<UINT, QIcon>();
        qAddPostRoutine([] { ToolButtonIconCache().clear(); });
        return icons;
    }();
    return *cache;
}

QIcon ToolButtonLoadIcon(UINT nImageId)
{
    // GetImagePath takes an int, and a larger id would not survive the conversion with its value
    // intact.
    if (nImageId > UINT(std::numeric_limits<int>::max()))
        return QIcon();
    const char* path = GetImagePath(int(nImageId));
    if (!path)
        return QIcon();
    EnsureIconResources();
    const QString fileName = QString::fromLatin1(path);
    if (!QFile::exists(fileName))
        return QIcon();
    return QIcon(fileName);
}

} // namespace

QMQtToolBtnStyle::QMQtToolBtnStyle(
    UINT nNormalImage, UINT nHoverImage, UINT nPressedImage, UINT nDisabledImage)
    : m_nNormalImage(nNormalImage)
    , m_nHoverImage(nHoverImage)
    , m_nPressedImage(nPressedImage)
    , m_nDisabledImage(nDisabledImage)
{
}

QMQtToolBtnStyle::~QMQtToolBtnStyle() = default;

void QMQtToolBtnStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    if (control != CC_ToolButton) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The type check makes the static_cast below valid, since a caller can pass any option
    // together with CC_ToolButton.
    if (option && painter && option->version >= 1 && option->type == QStyleOption::SO_ToolButton)
        DrawToolButton(static_cast<const QStyleOptionToolButton*>(option), painter);
}

void QMQtToolBtnStyle::DrawToolButton(const QStyleOptionToolButton* option, QPainter* painter) const
{
    if (!option || !painter)
        return;
    const QRect rect = option->rect;
    const QStyle::State state = option->state;
    const CTheme* theme = GetCurrentTheme();

    UINT image = m_nNormalImage;
    bool bFill = false;
    ThemeColorRole fill = BaseColor;
    ThemeColorRole frame = ButtonBorderColor;
    // The order sets the priority: disabled wins over pressed or checked, and these win over
    // hover, so a checked button under the mouse keeps its pressed image.
    if (!(state & State_Enabled)) {
        image = m_nDisabledImage;
    } else if (state & (State_Sunken | State_On)) {
        bFill = true;
        fill = CheckedBackgroundColor;
        image = m_nPressedImage;
        frame = CheckedBorderColor;
    } else if (state & State_MouseOver) {
        bFill = true;
        fill = HoverBackgroundColor;
        image = m_nHoverImage;
        frame = HoverBorderColor;
    }

    // The fill has to come before the icon, which it would otherwise cover; the frame comes last
    // so that the icon cannot hide it.
    if (theme && bFill)
        painter->fillRect(rect, theme->GetColor(fill));
    DrawIcon(image, rect, painter);
    if (theme)
        DrawFrame(theme->GetColor(frame), rect, painter);
}

void QMQtToolBtnStyle::DrawFrame(const QColor& color, const QRect& rect, QPainter* painter) const
{
    if (!painter)
        return;
    CRect outline(rect);
    // A one-pixel pen draws a rectangle's right and bottom edges one pixel beyond its size. For a
    // button 10 wide, a width of 9 makes the outline cover pixels 0 to 9.
    outline.DeflateRect(0, 0, 1, 1);
    const QRect frame = outline.ToQRect();
    painter->save();
    painter->setPen(QPen(color, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRects(&frame, 1);
    painter->restore();
}

void QMQtToolBtnStyle::DrawIcon(UINT nImageId, const QRect& rect, QPainter* painter) const
{
    if (!painter)
        return;
    std::map<UINT, QIcon>& cache = ToolButtonIconCache();
    auto it = cache.find(nImageId);
    if (it == cache.end())
        it = cache.emplace(nImageId, ToolButtonLoadIcon(nImageId)).first;
    // Null icons stay in the cache too, so an id that failed to load is not looked up on disk at
    // every paint.
    if (it->second.isNull())
        return;
    // The mode is fixed to Normal because the image id already expresses the button's state.
    it->second.paint(painter, rect, Qt::AlignLeft, QIcon::Normal, QIcon::Off);
}

} // namespace qm
