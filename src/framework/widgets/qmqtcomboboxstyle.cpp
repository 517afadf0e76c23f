/*
 * Draws a combo box as an arrow image and a centred label, with no frame or background of its own.
 * A paint request enters through drawComplexControl, which draws the arrow first and then passes
 * the label on to drawControl. Both steps take their rectangles from subControlRect, so a box
 * without its arrow gives its whole width to the text. The arrow pictures come from a cache shared
 * by all instances, keyed by the ids that the constructor read from the theme.
 */
#include "framework/widgets/qmqtcomboboxstyle.h"

#include "framework/gdi/bitmap.h"
#include "framework/widgets/qmqtstyledcombobox.h"
#include "resources/iconresources.h"
#include "resources/theme.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyleOptionComboBox>

#include <map>
#include <memory>

namespace qm {

namespace {

enum ComboStyleArrowState {
    kComboStyleArrowNormal = 0,
    kComboStyleArrowOver = 1,
    kComboStyleArrowPressed = 2,
    kComboStyleArrowDisabled = 3,
};

using ComboStyleImageCache = std::map<UINT, std::unique_ptr<CBitmap>>;

// One picture per image id, loaded when first drawn and kept for the run; released with the
// application object, since a pixmap must not outlive the GUI.
ComboStyleImageCache& ComboStyleImages()
{
    // The map is allocated and never deleted, so it still exists when the post routine empties it,
    // whatever the order in which statics are destroyed.
    static ComboStyleImageCache* cache = [] {
        auto* images = new ComboStyleImageCache();
        qAddPostRoutine([] { ComboStyleImages().clear(); });
        return images;
    }();
    return *cache;
}

// Returns null for id 0 and for a picture that did not load. Such a picture stays in the cache
// too, so later paints do not repeat the load.
const QPixmap* ComboStyleImage(UINT nImageId)
{
    if (nImageId == 0)
        return nullptr;
    ComboStyleImageCache& cache = ComboStyleImages();
    auto it = cache.find(nImageId);
    if (it == cache.end()) {
        EnsureIconResources();
        auto bitmap = std::make_unique<CBitmap>();
        bitmap->LoadBitmap(nImageId);
        it = cache.emplace(nImageId, std::move(bitmap)).first;
    }
    const QPixmap* pixmap = it->second->GetPixmap();
    return pixmap && !pixmap->isNull() ? pixmap : nullptr;
}

// Type and version are checked before the cast, because a plain QStyleOption has no combo box
// fields to read.
const QStyleOptionComboBox* ComboStyleOption(const QStyleOption* option)
{
    if (!option || option->version < 1 || option->type != QStyleOption::SO_ComboBox)
        return nullptr;
    return static_cast<const QStyleOptionComboBox*>(option);
}

// The box draws no arrow: the option leaves it out, or the box has its arrow turned off.
bool ComboStyleWithoutArrow(const QStyleOptionComplex* option, const QWidget* widget)
{
    if (option && !(option->subControls & QStyle::SC_ComboBoxArrow))
        return true;
    // The box's paintEvent strips the arrow from its option, but a request made with another
    // option may still carry it, so the box itself is asked too.
    const auto* box = qobject_cast<const QMQtStyledComboBox*>(widget);
    return box && !box->IsArrowShown();
}

} // namespace

// A null base makes QProxyStyle use the application's style; the cast picks that constructor over
// the one taking a style name.
QMQtComboBoxStyle::QMQtComboBoxStyle()
    : QProxyStyle(static_cast<QStyle*>(nullptr))
{
    if (const CTheme* theme = GetCurrentTheme()) {
        for (int state = 0; state < 4; ++state)
            m_arrowImages[state] = theme->GetIconId(kComboBoxArrowImage, state, 0, false);
    }
}

QMQtComboBoxStyle::~QMQtComboBoxStyle() = default;

QRect QMQtComboBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
    SubControl subControl, const QWidget* widget) const
{
    // Qt's own styles do not take requests without an option.
    if (!option)
        return QRect();
    if (control == CC_ComboBox && ComboStyleWithoutArrow(option, widget)) {
        switch (subControl) {
        case SC_ComboBoxEditField:
        case SC_ComboBoxListBoxPopup:
            return option->rect;
        case SC_ComboBoxArrow:
            return QRect();
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

void QMQtComboBoxStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    if (!option || !painter)
        return;
    if (control != CC_ComboBox) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (option->subControls & SC_ComboBoxArrow)
        DrawArrow(option, painter, widget);
    if (option->subControls & SC_ComboBoxEditField)
        drawControl(CE_ComboBoxLabel, option, painter, widget);
}

void QMQtComboBoxStyle::DrawArrow(
    const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const QRect arrowRect = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    if (!arrowRect.isValid())
        return;
    QRect imageRect(0, 0, kArrowWidth, kArrowHeight);
    // For an arrow rectangle of 20 by 20 at 0,0 the centre is 9,9, which puts the 8 by 6 image at
    // 6,7.
    imageRect.moveCenter(arrowRect.center());
    if (!imageRect.isValid())
        return;
    // Disabled wins over the mouse states, and pressed wins over mouse over: an enabled box that
    // is both hovered and sunken shows the pressed image.
    int state = kComboStyleArrowNormal;
    if (!(option->state & State_Enabled))
        state = kComboStyleArrowDisabled;
    else if ((option->state & State_MouseOver) && !(option->state & State_Sunken))
        state = kComboStyleArrowOver;
    else if (option->state & State_Sunken)
        state = kComboStyleArrowPressed;
    if (const QPixmap* pixmap = ComboStyleImage(m_arrowImages[state]))
        painter->drawPixmap(imageRect, *pixmap);
}

void QMQtComboBoxStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (!option || !painter)
        return;
    const QStyleOptionComboBox* combo = element == CE_ComboBoxLabel ? ComboStyleOption(option) : nullptr;
    // An editable box shows its text in a line edit, so its label is left to the base style.
    if (!combo || combo->editable) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect textRect
        = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget).adjusted(1, 0, -1, 0);
    drawItemText(painter, textRect, Qt::AlignCenter, combo->palette, combo->state & State_Enabled,
        combo->currentText, QPalette::ButtonText);
}

} // namespace qm
