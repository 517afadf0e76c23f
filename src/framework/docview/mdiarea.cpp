/*
 * Arranges the document windows of an MDI area as tabs, cascade, tiles, rows or columns, and sizes
 * and splits their content. The public arrangement calls check CanArrange, directly or through
 * ArrangeInLine, so they do nothing while the area is tabbed or holds no window. SetTabbed writes
 * its flag to the hidden settings, while the arrangement number is just read here, by
 * ApplySavedArrangement. The splitter helpers hold no state and look at the first two panes.
 */
#include "framework/docview/mdiarea.h"

#include "framework/windows/widgethelpers.h"
#include "settings/propertiesowner.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QSplitter>

#include <algorithm>

namespace qm {

namespace {

// The MDI area holding the widget's sub-window, or null.
QMdiArea* MdiAreaOfWidget(const QWidget* pWidget)
{
    // The walk starts at the widget itself, so a sub-window passed in directly finds its own area;
    // otherwise the nearest enclosing sub-window decides.
    for (const QWidget* w = pWidget; w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<const QMdiSubWindow*>(w))
            return sub->mdiArea();
    }
    return nullptr;
}

} // namespace

// --- QMQtMdiArea -------------------------------------------------------------------------------------

QMQtMdiArea::QMQtMdiArea(QWidget* pParent)
    : QMdiArea(pParent)
{
    MakeShortcut(
        QKeySequence(QKeySequence::NextChild), this, [this] { activateNextSubWindow(); },
        Qt::WidgetWithChildrenShortcut);
    MakeShortcut(
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this, [this] { activatePreviousSubWindow(); },
        Qt::WidgetWithChildrenShortcut);
}

void QMQtMdiArea::SetTabbed(bool bTabbed)
{
    // Without a settings owner the view still switches, but the choice is not stored.
    if (IPropertiesOwner* pOwner = GetSettingsApp())
        pOwner->SetHiddenBool(kMdiTabbedProperty, bTabbed);
    if (bTabbed) {
        setViewMode(QMdiArea::TabbedView);
        setTabsClosable(true);
    } else {
        setViewMode(QMdiArea::SubWindowView);
    }
}

bool QMQtMdiArea::IsTabbed() const
{
    return viewMode() == QMdiArea::TabbedView;
}

bool QMQtMdiArea::CanArrange() const
{
    return !subWindowList().isEmpty() && !IsTabbed();
}

void QMQtMdiArea::Cascade()
{
    if (CanArrange())
        cascadeSubWindows();
}

void QMQtMdiArea::Tile()
{
    if (CanArrange())
        tileSubWindows();
}

void QMQtMdiArea::TileStacked()
{
    ArrangeInLine(true);
}

void QMQtMdiArea::TileSideBySide()
{
    ArrangeInLine(false);
}

void QMQtMdiArea::ArrangeInLine(bool bStacked)
{
    if (!CanArrange())
        return;
    QList<QMdiSubWindow*> visible;
    // Creation order keeps each window's slot the same whichever window is active.
    for (QMdiSubWindow* sub : subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isVisible())
            visible.append(sub);
    }
    const int n = visible.size();
    if (n == 0)
        return;
    const QSize area = viewport()->size();
    // Integer division leaves up to n - 1 pixels unused: three windows side by side in 1000 pixels
    // get 333 each, at 0, 333 and 666, with one column left over.
    const int height = bStacked ? area.height() / n : area.height();
    const int width = bStacked ? area.width() : area.width() / n;
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = visible[i];
        // A maximized or minimized window has to return to its normal state first, or the geometry
        // set next would not be the one it shows.
        sub->showNormal();
        sub->setGeometry(bStacked ? 0 : i * width, bStacked ? i * height : 0, width, height);
    }
}

void QMQtMdiArea::ApplySavedArrangement()
{
    if (!CanArrange())
        return;
    IPropertiesOwner* pOwner = GetSettingsApp();
    // -1 matches no case below, so a missing settings owner leaves the windows where they are.
    const int nMode = pOwner ? pOwner->GetHiddenInt(kMdiArrangementProperty) : -1;
    switch (nMode) {
    case kMdiSideBySide:
        TileSideBySide();
        break;
    case kMdiStacked:
        TileStacked();
        break;
    case kMdiTiled:
        tileSubWindows();
        break;
    case kMdiCascaded:
        cascadeSubWindows();
        break;
    default:
        break;
    }
}

// --- QMQtMdiWidget -------------------------------------------------------------------------------------

QMQtMdiWidget::QMQtMdiWidget(QWidget* pParent)
    : QWidget(pParent)
{
}

QSize QMQtMdiWidget::sizeHint() const
{
    const QSize own = QWidget::sizeHint();
    QMdiArea* pArea = MdiAreaOfWidget(this);
    if (!pArea)
        return own;
    const QSize area = pArea->size();
    // With both factors at 0.8, an area of 1000 by 600 asks for at least 800 by 480; a larger own
    // hint wins in each direction separately.
    return QSize(std::max(own.width(), int(area.width() * m_fWidthFactor)),
        std::max(own.height(), int(area.height() * m_fHeightFactor)));
}

void QMQtMdiWidget::enterEvent(QEvent* pEvent)
{
    // Hovering moves the activation between windows of this program, but does not pull it to the
    // front while another program is in use.
    if (QApplication::activeWindow() || QApplication::focusWidget())
        activateWindow();
    QWidget::enterEvent(pEvent);
}

// --- Splitter helpers ----------------------------------------------------------------------------------

void SetSplitterOrientation(QSplitter* pSplitter, int nCode)
{
    if (!pSplitter || (nCode != 1 && nCode != 2))
        return;
    const Qt::Orientation orientation = nCode == 2 ? Qt::Horizontal : Qt::Vertical;
    if (pSplitter->orientation() == orientation)
        return;
    pSplitter->setOrientation(orientation);
    // The swap is defined for exactly two panes; with another count just the orientation changes.
    if (pSplitter->count() != 2)
        return;
    QWidget* first = pSplitter->widget(0);
    auto* placeholder = new QWidget;
    // The placeholder keeps slot 0 occupied while the first pane is out, so index 2 is the end of
    // the splitter. Deleting it leaves the second pane first. The pane loses its parent when
    // replaced, hence the show() after it is inserted again.
    pSplitter->replaceWidget(0, placeholder);
    pSplitter->insertWidget(2, first);
    first->show();
    delete placeholder;
}

float GetSplitterRatio(const QSplitter* pSplitter)
{
    if (!pSplitter || pSplitter->count() < 2)
        return 1.0f;
    const QList<int> sizes = pSplitter->sizes();
    const int sum = sizes[0] + sizes[1];
    if (sum == 0)
        return 1.0f;
    return float(sizes[0]) / float(sum);
}

void SetSplitterRatio(QSplitter* pSplitter, float fRatio)
{
    if (!pSplitter)
        return;
    // The total includes the splitter handle, so a ratio read back can differ slightly from the
    // one set. A width of 400 and a ratio of 0.25 ask for 100 and 300.
    const int total = pSplitter->orientation() == Qt::Horizontal ? pSplitter->width() : pSplitter->height();
    const int first = int(total * fRatio);
    pSplitter->setSizes({ first, total - first });
}

} // namespace qm
