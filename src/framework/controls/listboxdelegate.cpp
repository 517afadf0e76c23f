/*
 * Turns one paint request of Qt for a list row into a DrawItem call on the list box. A check box
 * is painted first and its width is taken off the rectangle that DrawItem receives. The painter
 * itself travels as hDC, so its state is saved before the call and restored after it.
 */
#include "framework/controls/listboxdelegate.h"

#include "framework/controls/listbox.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/windows/eventguard.h"

#include <QPainter>

namespace qm {

QMQtListBoxDelegate::QMQtListBoxDelegate(CListBox* pListBox, QObject* pParent)
    : QItemDelegate(pParent)
    , m_pListBox(pListBox)
{
}

void QMQtListBoxDelegate::paint(
    QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!pPainter || !m_pListBox)
        return;
    QRect itemRect = option.rect;
    const QVariant checkValue = index.data(Qt::CheckStateRole);
    if (checkValue.isValid()) {
        QRect checkRect = doCheck(option, option.rect, checkValue);
        checkRect.moveTopLeft(option.rect.topLeft());
        // Centres the box vertically: in a row with top 40 and height 20, a box 14 high starts at
        // 40 + (20 - 14) / 2 = 43.
        checkRect.moveTop(option.rect.top() + (option.rect.height() - checkRect.height()) / 2);
        drawCheck(pPainter, option, checkRect, Qt::CheckState(checkValue.toInt()));
        itemRect.setLeft(itemRect.left() + checkRect.width());
    }
    DRAWITEMSTRUCT record;
    record.CtlType = ODT_LISTBOX;
    record.CtlID = UINT(m_pListBox->GetDlgCtrlID());
    record.itemID = UINT(index.row());
    record.itemAction = ODA_DRAWENTIRE;
    record.itemState = (option.state & QStyle::State_Selected) ? UINT(ODS_SELECTED) : 0u;
    record.hwndItem = nullptr;
    record.hDC = pPainter;
    record.rcItem = CRect(itemRect);
    record.itemData = m_pListBox->GetItemData(index.row());
    pPainter->save();
    {
        // Read before the context is made, so that DrawItem starts with the painter's own pen and
        // brush colours.
        const COLORREF textColor = QColorToColorRef(pPainter->pen().color());
        const COLORREF bkColor = QColorToColorRef(pPainter->brush().color());
        // The context borrows the painter for the call and gives it back unended.
        CLentPainterDC dc(m_pListBox, pPainter);
        dc.SetTextColor(textColor);
        dc.SetBkColor(bkColor);
        RunGuarded(
            "list item paint", [&] { m_pListBox->DrawItem(&record); }, GuardReport::Log);
    }
    pPainter->restore();
}

} // namespace qm
