/*
 * Lets Qt's item view draw and measure through the combo box's MFC-style virtual methods. Both
 * calls fill a record from the model index and the item's data, then run the handler through
 * RunGuarded. Once Detach has cleared the wrapper pointer, both fall back to QItemDelegate.
 */
#include "framework/controls/comboboxdelegate.h"

#include "framework/controls/combobox.h"
#include "framework/gdi/dc.h"
#include "framework/windows/eventguard.h"

#include <QPainter>

namespace qm {

QMQtComboBoxDelegate::QMQtComboBoxDelegate(CComboBox* pComboBox, QObject* pParent)
    : QItemDelegate(pParent)
    , m_pComboBox(pComboBox)
{
}

void QMQtComboBoxDelegate::paint(
    QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_pComboBox) {
        QItemDelegate::paint(pPainter, option, index);
        return;
    }
    if (!pPainter)
        return;
    const bool bSelected = (option.state & QStyle::State_Selected) != 0;
    // The list's highlight lies under the item; the item draws its text on it.
    if (bSelected)
        pPainter->fillRect(option.rect, option.palette.highlight());
    DRAWITEMSTRUCT record;
    record.CtlType = ODT_COMBOBOX;
    record.CtlID = UINT(m_pComboBox->GetDlgCtrlID());
    record.itemID = UINT(index.row());
    record.itemAction = ODA_DRAWENTIRE;
    record.itemState = bSelected ? UINT(ODS_SELECTED | ODS_FOCUS) : 0u;
    record.hDC = pPainter;
    record.rcItem = CRect(option.rect);
    // Holds kItemDataError for an item without data, so DrawItem has to expect that value.
    record.itemData = m_pComboBox->GetItemData(index.row());
    // Saved and restored around the handler, so pens, fonts or clipping it sets do not carry over
    // to the next item. The inner block ends the borrowed context before the restore.
    pPainter->save();
    {
        // The context borrows the painter for the call and gives it back unended.
        CLentPainterDC dc(m_pComboBox, pPainter);
        RunGuarded(
            "combo item paint", [&] { m_pComboBox->DrawItem(&record); }, GuardReport::Log);
    }
    pPainter->restore();
}

QSize QMQtComboBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_pComboBox)
        return QItemDelegate::sizeHint(option, index);
    MEASUREITEMSTRUCT record;
    record.CtlType = ODT_COMBOBOX;
    record.CtlID = UINT(m_pComboBox->GetDlgCtrlID());
    record.itemID = UINT(index.row());
    record.itemData = m_pComboBox->GetItemData(index.row());
    RunGuarded(
        "combo item measure", [&] { m_pComboBox->MeasureItem(&record); }, GuardReport::Log);
    // A handler that leaves either size at 0 has not measured the item, and Qt's own size is used.
    if (record.itemWidth == 0 || record.itemHeight == 0)
        return QItemDelegate::sizeHint(option, index);
    return QSize(int(record.itemWidth), int(record.itemHeight));
}

} // namespace qm
